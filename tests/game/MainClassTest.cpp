// The game object's rules with its real sounds (OpenAL Soft's null backend) and no window: the
// state after start-up, judgements, level and meta-level progression, the win, and the input.
#include "MainClass.h"
#include "DiceTables.h"
#include "Engine.h"
#include "MainClassProbe.h"
#include "MouseManager.h"
#include "Sound.h"
#include "SoundManager.h"
#include "TurnRules.h"
#include "Utils.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace {

using TurnRules::PI;

// The environment variable wins over the path fixed at build time. The index is also the sound's
// slot in the game's array and its number in the expected lists below.
std::string soundPath(int index) {
    const char* dir = std::getenv("PIPSPIRE_SOURCE_DIR");
    return std::string(dir ? dir : PIPSPIRE_SOURCE_DIR_AT_BUILD) + "/" + DiceTables::SOUND_FILES[index];
}

// The logical angle that selects ring position p.
double angleOf(int position) {
    // Sixteen positions make a full turn, so one step is PI / 8 and position 0 lies at PI / 2.
    // Position 12 would come to a full turn, which is why the sum is brought into bounds.
    return TurnRules::keepAngleInBounds(PI / 2 + position * PI / 8);
}

class MainClassTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The factory returns a base class pointer. The cast relies on the object being a
        // MainClass, and m_game takes ownership of it.
        m_game.reset(static_cast<MainClass*>(createAbstractMainClass({"pipspire"})));
        m_soundManager = std::make_unique<SoundManager>("pipspire");
        for (int i = 0; i < DiceTables::SOUND_COUNT; ++i) {
            probe().sounds()[i] = m_soundManager->loadSound(soundPath(i).c_str(), true);
        }
    }
    void TearDown() override {
        // The order matters: the sounds are reached through the game's array and removed through
        // the manager, so both must still exist here, and the game goes last.
        for (Sound* sound : probe().sounds()) {
            m_soundManager->removeSound(sound);
        }
        m_soundManager.reset();
        m_game.reset();
    }

    MainClassProbe probe() { return MainClassProbe{*m_game}; }

    // What init does once its pictures and sounds are loaded.
    void startGame() {
        // With false only the tune is expected to start; with true the new-level sound is expected
        // as well.
        m_game->newMetaLevel(false);
        m_game->resetSelectionTime();
    }

    void stopAllSounds() {
        for (Sound* sound : probe().sounds()) {
            sound->stop();
        }
    }

    // Indices come out in ascending order, so expected lists must be sorted too. Tests call
    // stopAllSounds first to see only what the next step starts.
    std::vector<int> playingSounds() {
        std::vector<int> playing;
        for (int i = 0; i < DiceTables::SOUND_COUNT; ++i) {
            if (probe().sounds()[i]->isPlaying()) {
                playing.push_back(i);
            }
        }
        return playing;
    }

    std::unique_ptr<MainClass> m_game;
    std::unique_ptr<SoundManager> m_soundManager;
};

TEST_F(MainClassTest, StartsTheFirstMetaLevelWithItsTune) {
    for (unsigned seed = 1; seed <= 40; ++seed) {
        std::srand(seed);
        auto p = probe();
        p.metaLevel() = -1;
        // The expectations rest on these values: the new mode must differ from 2, leaving 0 or 1,
        // the new die must differ from 0, and meta level -1 is counted up to 0.
        p.mode() = 2;
        p.currentDie() = 0;
        p.angle() = 0;
        stopAllSounds();
        startGame();
        EXPECT_EQ(p.metaLevel(), 0);
        EXPECT_EQ(p.level(), 0);
        EXPECT_TRUE(p.mode() == 0 || p.mode() == 1) << p.mode();
        EXPECT_GE(p.currentDie(), 1);
        EXPECT_LE(p.currentDie(), 12);
        EXPECT_GE(p.permutationFrom(), 0);
        EXPECT_LT(p.permutationFrom(), 6);
        EXPECT_GE(p.permutationTo(), 0);
        EXPECT_LT(p.permutationTo(), 6);
        EXPECT_EQ(p.selectionDuration(), 10000);
        EXPECT_EQ(playingSounds(), std::vector<int>{0});
        EXPECT_EQ(p.sounds()[0]->getVolume(), 255);
    }
}

TEST_F(MainClassTest, EveryMetaLevelChangesModeSnapsTheRingAndPlaysItsTune) {
    std::srand(7);
    auto p = probe();
    startGame();
    // 0.4 lies just above PI / 8, about 0.393, so the nearest ring position is PI / 8. Later
    // rounds start on that position and must stay there.
    p.angle() = 0.4;
    for (int meta = 1; meta <= 6; ++meta) {
        const int previousMode = p.mode();
        // Level 6 is the last of a meta level, so the check for level 0 shows that the count
        // really starts again.
        p.level() = 6;
        stopAllSounds();
        m_game->newMetaLevel(true);
        EXPECT_EQ(p.metaLevel(), meta);
        EXPECT_EQ(p.level(), 0);
        EXPECT_NE(p.mode(), previousMode);
        EXPECT_EQ(playingSounds(), (std::vector<int>{meta, DiceTables::SOUND_NEW_LEVEL}));
        EXPECT_DOUBLE_EQ(p.angle(), PI / 8);
    }
}

TEST_F(MainClassTest, ChoicesMoveTheGameOn) {
    // Ring position 0 holds die 4, position 10 die 1, position 9 die 2.
    const struct {
        const char* name;
        // With dice 1 and 2 swapped, position 10, which holds die 1, counts as die 2. It is
        // therefore right when die 2 is asked for, and a forgotten swap when die 1 is.
        int position, currentDie, level, metaLevel, from, to;
        int levelAfter, metaLevelAfter;
        // The die stays the same after a failure and after the win; any other success draws a
        // different one.
        bool sameDie, won, forgot, green;
        // Sound 7 marks a success and 8 a failure. Ending meta level 2 adds tune 3 and the
        // new-level sound 9, while winning adds nothing to the 7.
        std::vector<int> sounds;
    } cases[] = {
        {"success climbs a level", 0, 4, 0, 0, 1, 2, 1, 0, false, false, false, true, {7}},
        {"success at level 5", 0, 4, 5, 3, 1, 2, 6, 3, false, false, false, true, {7}},
        {"failure starts the count again", 0, 5, 4, 2, 1, 2, 0, 2, true, false, false, false, {8}},
        {"the swap makes a choice right", 10, 2, 2, 1, 1, 2, 3, 1, false, false, false, true, {7}},
        {"a forgotten swap", 10, 1, 3, 1, 1, 2, 0, 1, true, false, true, false, {8}},
        {"the seventh success ends the meta level",
         0,
         4,
         6,
         2,
         1,
         2,
         0,
         3,
         false,
         false,
         false,
         true,
         {3, 7, 9}},
        {"the seventh success of the last meta level wins",
         0,
         4,
         6,
         6,
         1,
         2,
         6,
         6,
         true,
         true,
         false,
         true,
         {7}},
    };
    for (const auto& c : cases) {
        // Seeding for each case makes its draws independent of the cases before it.
        std::srand(11);
        auto p = probe();
        p.angle() = angleOf(c.position);
        p.currentDie() = c.currentDie;
        p.level() = c.level;
        p.metaLevel() = c.metaLevel;
        p.permutationFrom() = c.from;
        p.permutationTo() = c.to;
        p.mode() = 0;
        p.hasWon() = false;
        // Starts as the opposite of the expected value, so the check passes only if the judgement
        // really writes the flag.
        p.forgotPermutation() = !c.forgot;
        stopAllSounds();
        // The clock moves on during the call, so the end of the feedback is checked against a
        // range: 512 after the time before the call up to 512 after the time of the check.
        const int64_t before = Utils::getMillisecond();
        m_game->validateChoice();
        EXPECT_EQ(p.level(), c.levelAfter) << c.name;
        EXPECT_EQ(p.metaLevel(), c.metaLevelAfter) << c.name;
        EXPECT_EQ(p.currentDie() == c.currentDie, c.sameDie) << c.name;
        EXPECT_EQ(p.hasWon(), c.won) << c.name;
        EXPECT_EQ(p.forgotPermutation(), c.forgot) << c.name;
        const auto expectedColour = c.green ? CoreUtils::BasicVector<4, unsigned char>(0, 255, 0, 255)
                                            : CoreUtils::BasicVector<4, unsigned char>(255, 0, 0, 255);
        EXPECT_EQ(p.feedbackColor(), expectedColour) << c.name;
        EXPECT_GE(p.feedbackEndTime(), before + 512) << c.name;
        EXPECT_LE(p.feedbackEndTime(), Utils::getMillisecond() + 512) << c.name;
        // The new period is measured with the level and meta level before the judgement.
        EXPECT_EQ(p.selectionDuration(), TurnRules::selectionDuration(c.level, c.metaLevel)) << c.name;
        EXPECT_EQ(playingSounds(), c.sounds) << c.name;
    }
}

TEST_F(MainClassTest, ManualClicksTurnTheRingByOnePosition) {
    auto p = probe();
    startGame();
    p.mode() = 0;
    p.angle() = 0;
    const struct {
        int button;
        // Each click starts from the angle the last one left. From 0, a left click wraps to TWO_PI
        // - PI / 8, a right click reaches TWO_PI, which is kept and not turned into 0, and the
        // next one wraps to PI / 8.
        double angleAfter;
        bool turns;
    } clicks[] = {
        {MouseManager::MOUSE_LEFT_BUTTON, TurnRules::TWO_PI - PI / 8, true},
        {MouseManager::MOUSE_RIGHT_BUTTON, TurnRules::TWO_PI, true},
        {MouseManager::MOUSE_RIGHT_BUTTON, PI / 8, true},
        {MouseManager::MOUSE_MIDDLE_BUTTON, PI / 8, false},
    };
    for (const auto& click : clicks) {
        // Cleared for each click, so that a changed value can only come from this one; the middle
        // button has to leave it at 0.
        p.rotationAnimationEnd() = 0;
        const int64_t before = Utils::getMillisecond();
        m_game->onPointerPressed(click.button, 100, 100);
        EXPECT_NEAR(p.angle(), click.angleAfter, 1e-9) << click.button;
        if (click.turns) {
            EXPECT_GE(p.rotationAnimationEnd(), before + 128);
            EXPECT_LE(p.rotationAnimationEnd(), Utils::getMillisecond() + 128);
        } else {
            EXPECT_EQ(p.rotationAnimationEnd(), 0);
        }
    }
    // Clicks never judge in manual mode.
    EXPECT_EQ(p.feedbackEndTime(), -1);
}

TEST_F(MainClassTest, ManualModeJudgesWhenTheSelectionTimeRunsOut) {
    auto p = probe();
    startGame();
    p.mode() = 0;
    p.rotationAnimationEnd() = 0;
    m_game->update();
    EXPECT_EQ(p.feedbackEndTime(), -1) << "judged before the time ran out";
    // Puts the deadline just into the past, so the next update has to judge without the test
    // waiting out a whole period.
    p.selectionDeadline() = TurnRules::clockPlus(Utils::getMillisecond(), -5);
    stopAllSounds();
    m_game->update();
    EXPECT_NE(p.feedbackEndTime(), -1);
    // A judgement must move the deadline on, or the following update would judge again.
    EXPECT_GT(static_cast<int64_t>(p.selectionDeadline()), Utils::getMillisecond());
    // The die is random here, so the verdict may go either way and only the number of sounds is
    // checked. At level 0 a success cannot end the meta level, which would add a third sound.
    EXPECT_EQ(playingSounds().size(), 2u) << "the tune and the verdict's sound";
}

TEST_F(MainClassTest, AutomaticModesTurnByThemselvesAndAnyClickJudges) {
    auto p = probe();
    startGame();
    Engine::instance()->setFrameDuration(16);
    for (int mode : {1, 2}) {
        // The click that ends the first round judges and may change the level, the mode or the
        // feedback time, so each round sets its whole state again.
        p.mode() = mode;
        p.level() = 0;
        p.metaLevel() = 0;
        p.angle() = 1.0;
        p.feedbackEndTime() = -1;
        // This deadline has already passed; in manual mode it would bring a judgement, here update
        // must ignore it.
        p.selectionDeadline() = TurnRules::clockPlus(Utils::getMillisecond(), -5);
        m_game->update();
        // A frame duration of 16 turns the ring by 0.008, forwards in mode 1 and backwards in mode
        // 2.
        EXPECT_NEAR(p.angle(), mode == 1 ? 1.008 : 0.992, 1e-12);
        EXPECT_DOUBLE_EQ(p.displayedAngle(), p.angle());
        EXPECT_EQ(p.feedbackEndTime(), -1) << "automatic modes have no time limit";
        // The middle button does nothing in manual mode, which makes it the strictest choice for
        // showing that any button judges here.
        m_game->onPointerPressed(MouseManager::MOUSE_MIDDLE_BUTTON, 0, 0);
        EXPECT_NE(p.feedbackEndTime(), -1) << "mode " << mode;
    }
}

TEST_F(MainClassTest, AWonGameIgnoresEverything) {
    auto p = probe();
    startGame();
    p.hasWon() = true;
    p.mode() = 1;
    // Without the win, mode 1 would turn the ring to 1.008 in this frame and the click would
    // judge. An unchanged angle and feedback time show that both were ignored, while update still
    // returns true.
    p.angle() = 1.0;
    Engine::instance()->setFrameDuration(16);
    EXPECT_TRUE(m_game->update());
    m_game->onPointerPressed(MouseManager::MOUSE_LEFT_BUTTON, 0, 0);
    EXPECT_DOUBLE_EQ(p.angle(), 1.0);
    EXPECT_EQ(p.feedbackEndTime(), -1);
}

} // namespace
