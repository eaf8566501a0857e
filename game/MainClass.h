#pragma once

#include "AbstractMainClass.h"
#include "AppSetupInfos.h"
#include "BasicVector.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

class Sprite;
class Sound;

// Pipspire: turn the ring of sixteen dice until the selector frames the die shown in the middle.
// Seven right choices build a storey of the tower; seven storeys win.
class MainClass : public AbstractMainClass {
public:
    // Where and how large the words around the die to find are drawn: the verdict plate's top
    // above the die, the streak plate's top under the level marks, and the tray's words when a
    // storey swaps nothing.
    static constexpr int VERDICT_TOP = 454;
    static constexpr float VERDICT_TEXT_SIZE = 60;
    static constexpr int STREAK_TOP = 762;
    static constexpr float STREAK_TEXT_SIZE = 48;
    static constexpr const char* NO_SWAP_HEADING = "NO SWAP ON THIS STOREY";
    static constexpr float NO_SWAP_HEADING_SIZE = 56;
    static constexpr const char* NO_SWAP_RULE = "Every die counts as itself.";
    static constexpr float NO_SWAP_RULE_SIZE = 48;

    MainClass(const std::string& programName, const AppSetupInfos& infos);
    ~MainClass() override;

    // Every picture init loads, in its order: the engine decodes them ahead while it starts.
    static std::vector<std::string> picturesInLoadOrder();

    void init() override;
    void deinit() override;
    bool update() override;
    void render() override;
    void onPointerPressed(int button, int x, int y) override;
    void onKeyPressed(int key) override;

    void newMetaLevel(bool playNewLevelSound);
    void changeDie();
    void validateChoice();
    void resetSelectionTime();
    void keepAngleInBounds();

private:
    // Lets the tests put the game into a known state and read it back.
    friend struct MainClassProbe;

    Sprite* m_ringSprite = nullptr;
    Sprite* m_selectorSprite = nullptr;
    double m_angle;
    std::array<Sprite*, 7> m_towerSprites{};
    int32_t m_currentDie;
    int32_t m_level;
    int32_t m_metaLevel;
    int64_t m_feedbackEndTime;
    CoreUtils::BasicVector<4, unsigned char> m_feedbackColor;
    std::array<Sprite*, 13> m_dieSprites{};
    Sprite* m_flipSprite = nullptr;
    int32_t m_permutationFrom;
    int32_t m_permutationTo;
    int32_t m_selectionDuration;
    int32_t m_selectionDeadline;
    int32_t m_mode;
    double m_displayedAngle;
    int32_t m_rotationAnimationEnd;
    std::array<Sprite*, 3> m_modeSprites{};
    bool m_hasWon;
    Sprite* m_winSprite = nullptr;
    bool m_forgotPermutation;
    Sprite* m_forgotPermutationSprite = nullptr;
    std::array<Sound*, 10> m_sounds{};

    // What the last judged choice was, for the words drawn around the die to find. Drawing only:
    // no rule reads them.
    int64_t m_answerEndTime = -1;
    bool m_answerSuccess = false;
    int32_t m_answerPosition = 0;   // the ring position judged
    int32_t m_answerLostStreak = 0; // the streak a miss ended, 0 when there was none
    bool m_answerStoreyBuilt = false;

    // The ring angles of the last two frames drawn, oldest first, and how many were drawn (up to
    // two). A click handled in a frame was made while the older of the two was on the screen: the
    // newer one reaches it only as that frame begins.
    std::array<double, 2> m_drawnAngles{};
    int32_t m_framesDrawn = 0;

    void validateChoiceAt(double angle);
    void drawVerdict(int64_t now);
    void drawStreak(int64_t now);
    void drawSwap(int h);
};
