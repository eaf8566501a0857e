/*
 * Runs the game from start-up to the win picture: it loads pictures and sounds, advances the ring,
 * judges choices and draws each frame. init loads everything and opens the first storey, and
 * deinit releases what init loaded. In automatic modes update turns the ring and a click judges
 * the framed die; in mode 0 clicks turn the ring and update judges once the deadline has passed.
 * Both ways end in validateChoiceAt, which changes the streak, storey and die, and leaves the
 * timed answers that render draws. The TurnRules functions work out angles, judgements and
 * durations, while this class holds the state and passes it to them.
 */
#include "MainClass.h"

#include "CoreUtils.h"
#include "DiceTables.h"
#include "Engine.h"
#include "MouseManager.h"
#include "Scene2D.h"
#include "Sound.h"
#include "SoundManager.h"
#include "Sprite.h"
#include "TurnRules.h"
#include "Utils.h"

#include <algorithm>
#include <vector>

using CoreUtils::BasicVector;
using IntVec = BasicVector<2, int>;

namespace {
// The square on the left where the ring turns; the tower panel starts at its right edge.
constexpr int PLAY_AREA_SIZE = 1224;

using Colour = BasicVector<4, unsigned char>;
// The last component is opacity: 225 of 255 lets a little of the board show through the plate.
const Colour PLATE_COLOUR(14, 16, 28, 225);
const Colour TEXT_WHITE(240, 240, 245, 255);
const Colour TEXT_GREEN(110, 235, 110, 255);
const Colour TEXT_RED(255, 105, 90, 255);
const Colour TEXT_AMBER(255, 190, 60, 255);
const Colour TEXT_GOLD(255, 204, 41, 255);
// The flat grey of the tray under the tower pictures.
const Colour TRAY_COLOUR(51, 51, 61, 255);

// One line of text centred on x on a dark rounded plate whose top is at y, inside the board's
// light centre where neither the ring's dice nor the selector's frame ever pass.
void drawPlate(Scene2D* scene, const std::string& text, int x, int y, float textSize, const Colour& colour) {
    // The text is measured first because the plate grows with it: 14 pixels of margin on each
    // side, 5 above and 5 below. A text 200 wide centred on 612 starts at 512, on a plate from 498
    // to 726.
    const IntVec size = scene->getDrawnSizeText(nullptr, text.c_str(), textSize);
    const int left = x - size.x() / 2;
    scene->drawRoundedRectangle(IntVec(left - 14, y), IntVec(left + size.x() + 14, y + size.y() + 10),
                                PLATE_COLOUR, 12, 1, true);
    scene->drawText(nullptr, text.c_str(), IntVec(left, y + 5), textSize, colour, false, false, true, -1);
}
} // namespace

AbstractMainClass* createAbstractMainClass(const std::vector<std::string>& args) {
    AppSetupInfos infos;
    infos.windowSize = IntVec(1088, 612);
    // All drawing coordinates in this class are in this 2176 x 1224 space, twice the window in
    // each direction. The square play area takes the left 1224 columns and the tower panel the
    // other 952.
    infos.virtualScreenSize = IntVec(2176, 1224);
    infos.useVirtualScreen = true;
    infos.defaultFontFile = "default_font.png";
    infos.fullscreen = false;
    infos.windowTitle = "Pipspire - A Vellumjam entry by Orlenwick";
    infos.preloadFiles = MainClass::picturesInLoadOrder();
    // at() throws std::out_of_range when args is empty, so the program name must be the first
    // argument.
    return new MainClass(args.at(0), infos);
}

// The start values prepare the first newMetaLevel call in init: storey -1 becomes 0, and since
// neither mode nor die may repeat, the game can't open in mode 2 or with die 0. The end times of
// -1 keep the flash and the cards hidden until a choice is judged.
MainClass::MainClass(const std::string& programName, const AppSetupInfos& infos)
    : AbstractMainClass(programName.c_str(), infos), m_angle(0.0), m_currentDie(0), m_level(0),
      m_metaLevel(-1), m_feedbackEndTime(-1), m_permutationFrom(-1), m_permutationTo(-1),
      m_selectionDuration(-1), m_selectionDeadline(-1), m_mode(2), m_displayedAngle(0.0),
      m_rotationAnimationEnd(0), m_hasWon(false), m_forgotPermutation(false) {}

// Everything the game loaded is released by deinit, while the engine's services still exist.
MainClass::~MainClass() = default;

namespace {

// The caller owns the returned sprite; here that is MainClass, which deletes it in deinit.
Sprite* centredSprite(const char* path) {
    auto* sprite = new Sprite(path);
    sprite->setHotSpotPointCenter();
    return sprite;
}

// The scale is set first because the centre hot spot is half of the scaled size.
Sprite* halfSizeCentredSprite(const char* path) {
    auto* sprite = new Sprite(path);
    sprite->setScale(BasicVector<2, float>(0.5f, 0.5f));
    sprite->setHotSpotPointCenter();
    return sprite;
}

} // namespace

// Lists 28 pictures: ring, selector, 7 towers, 13 dice, flip, 3 modes, win and forgotten swap. A
// picture added to init or moved there needs the same change here, or the two orders drift apart.
std::vector<std::string> MainClass::picturesInLoadOrder() {
    std::vector<std::string> files{DiceTables::RING_PICTURE, DiceTables::SELECTOR_PICTURE};
    files.insert(files.end(), DiceTables::TOWER_PICTURES.begin(), DiceTables::TOWER_PICTURES.end());
    files.insert(files.end(), DiceTables::DIE_PICTURES.begin(), DiceTables::DIE_PICTURES.end());
    files.push_back(DiceTables::FLIP_PICTURE);
    files.insert(files.end(), DiceTables::MODE_PICTURES.begin(), DiceTables::MODE_PICTURES.end());
    files.push_back(DiceTables::WIN_PICTURE);
    files.push_back(DiceTables::FORGOT_PERMUTATION_PICTURE);
    return files;
}

void MainClass::init() {
    m_ringSprite = centredSprite(DiceTables::RING_PICTURE);
    m_selectorSprite = centredSprite(DiceTables::SELECTOR_PICTURE);
    for (int i = 0; i < DiceTables::TOWER_COUNT; ++i) {
        m_towerSprites[i] = new Sprite(DiceTables::TOWER_PICTURES[i]);
    }
    for (int i = 0; i < DiceTables::DIE_COUNT; ++i) {
        m_dieSprites[i] = new Sprite(DiceTables::DIE_PICTURES[i]);
    }
    // As in halfSizeCentredSprite, the scale comes before the hot spot.
    for (Sprite* die : m_dieSprites) {
        die->setScale(BasicVector<2, float>(0.5f, 0.5f));
        die->setHotSpotPointCenter();
    }
    m_flipSprite = halfSizeCentredSprite(DiceTables::FLIP_PICTURE);
    for (int i = 0; i < 3; ++i) {
        m_modeSprites[i] = new Sprite(DiceTables::MODE_PICTURES[i]);
    }
    m_winSprite = centredSprite(DiceTables::WIN_PICTURE);
    m_forgotPermutationSprite = centredSprite(DiceTables::FORGOT_PERMUTATION_PICTURE);

    SoundManager* sounds = Engine::instance()->getSoundMgr();
    // The first seven sounds are the storey tunes, and a tune's index is its storey number, as
    // with the tower pictures.
    for (int i = 0; i < DiceTables::TOWER_COUNT; ++i) {
        m_sounds[i] = sounds->loadSound(DiceTables::SOUND_FILES[i], true);
        m_sounds[i]->stop();
        m_sounds[i]->setVolume(255);
    }
    for (int i = DiceTables::SOUND_SUCCESS; i < DiceTables::SOUND_COUNT; ++i) {
        m_sounds[i] = sounds->loadSound(DiceTables::SOUND_FILES[i], true);
    }

    // This needs the sounds loaded above, since it stops and starts tunes. The timer comes second
    // because its length depends on the level and storey set here; without it the deadline would
    // still be -1 and a manual first storey would be judged in the first update.
    newMetaLevel(false);
    resetSelectionTime();
}

void MainClass::deinit() {
    delete m_ringSprite;
    delete m_selectorSprite;
    for (Sprite* tower : m_towerSprites) {
        delete tower;
    }
    for (Sprite* die : m_dieSprites) {
        delete die;
    }
    delete m_flipSprite;
    for (Sprite* banner : m_modeSprites) {
        delete banner;
    }
    SoundManager* sounds = Engine::instance()->getSoundMgr();
    // Sounds go back through the manager that loaded them instead of being deleted, so the manager
    // must still exist at this point.
    for (int i = 0; i < DiceTables::TOWER_COUNT; ++i) {
        sounds->removeSound(m_sounds[i]);
    }
    delete m_winSprite;
    delete m_forgotPermutationSprite;
    for (int i = DiceTables::SOUND_SUCCESS; i < DiceTables::SOUND_COUNT; ++i) {
        sounds->removeSound(m_sounds[i]);
    }
    m_ringSprite = m_selectorSprite = m_flipSprite = m_winSprite = m_forgotPermutationSprite = nullptr;
    m_towerSprites.fill(nullptr);
    m_dieSprites.fill(nullptr);
    m_modeSprites.fill(nullptr);
    m_sounds.fill(nullptr);
}

// Opens the next storey with an empty streak, a new swap, another mode and another die. It does
// not restart the selection timer; callers do that. The storey number indexes the seven towers and
// tunes, so this must not be called on the last storey, which ends in Win instead.
void MainClass::newMetaLevel(bool playNewLevelSound) {
    m_metaLevel += 1;
    m_level = 0;
    if (playNewLevelSound) {
        m_sounds[DiceTables::SOUND_NEW_LEVEL]->play(false);
    }
    // The two draws are independent and may be equal, which means that this storey swaps nothing;
    // drawSwap handles that case.
    m_permutationFrom = Utils::random(DiceTables::SWAPPABLE_DICE);
    m_permutationTo = Utils::random(DiceTables::SWAPPABLE_DICE);
    const int32_t previousMode = m_mode;
    // Draws until the mode differs, so two storeys in a row never play the same way.
    do {
        m_mode = Utils::random(3);
    } while (m_mode == previousMode);
    changeDie();
    // An automatic storey can leave the ring between two dice. Manual clicks only add whole steps
    // of one position, so without this snap a manual storey would stay off centre throughout.
    m_angle = TurnRules::snapToDiePosition(m_angle);
    for (int i = 0; i < DiceTables::TOWER_COUNT; ++i) {
        m_sounds[i]->stop();
        m_sounds[i]->setVolume(255);
    }
    m_sounds[m_metaLevel]->play(false);
}

// Draws until the die index differs from the last one. Another index can still carry the same pips
// in another colour, or the same colour with other pips.
void MainClass::changeDie() {
    const int32_t previous = m_currentDie;
    do {
        m_currentDie = Utils::random(DiceTables::DIE_COUNT);
    } while (m_currentDie == previous);
}

bool MainClass::update() {
    // After the win the state is frozen: no tune restarts, no turn and no deadline.
    if (m_hasWon) {
        return true;
    }
    Sound* tune = m_sounds[m_metaLevel];
    // The tune is started again here whenever it is found to have ended, which keeps it going for
    // the whole storey.
    if (!tune->isPlaying()) {
        tune->play(false);
    }
    const int64_t now = Utils::getMillisecond();
    const int64_t frameDuration = Engine::instance()->getFrameDuration();
    if (m_mode != 0) {
        m_angle = TurnRules::automaticStep(m_angle, frameDuration, m_mode, m_level, m_metaLevel);
        m_displayedAngle = m_angle;
    } else {
        // m_angle already holds the turn's target, and only the displayed angle trails behind it
        // until the animation ends.
        const int64_t turnEnd = m_rotationAnimationEnd;
        if (turnEnd > now) {
            m_displayedAngle =
                TurnRules::animatedAngle(m_displayedAngle, m_angle, now, frameDuration, turnEnd);
        } else {
            m_displayedAngle = m_angle;
        }
        // Running out of time is how a manual choice is made: the die at the ring's target angle
        // is judged and may well be right. Judging also sets a new deadline, so this does not fire
        // again on the next frame.
        if (Utils::getMillisecond() > static_cast<int64_t>(m_selectionDeadline)) {
            validateChoice();
        }
    }
    keepAngleInBounds();
    m_displayedAngle = TurnRules::keepAngleInBounds(m_displayedAngle);
    return true;
}

// The pointer's place is ignored, so a click anywhere counts. In automatic modes any button
// judges; in mode 0 only left and right do something, and they turn the ring without judging.
void MainClass::onPointerPressed(int button, int, int) {
    if (m_hasWon) {
        return;
    }
    if (m_mode != 0) {
        // The die judged is the one framed on the screen the player clicked at. The ring has turned
        // on since that picture was drawn, by a frame's turn or two, which on a slow renderer is
        // most of a ring position.
        validateChoiceAt(m_framesDrawn == 2 ? m_drawnAngles[0] : m_angle);
        return;
    }
    if (button == MouseManager::MOUSE_LEFT_BUTTON || button == MouseManager::MOUSE_RIGHT_BUTTON) {
        // PI / 8 is 22.5 degrees, one of the 16 ring positions. Quick clicks add up: three left
        // clicks move the target by 67.5 degrees, and each restarts the animation time.
        m_angle += button == MouseManager::MOUSE_LEFT_BUTTON ? -TurnRules::PI / 8 : TurnRules::PI / 8;
        m_rotationAnimationEnd = TurnRules::clockPlus(Utils::getMillisecond(), TurnRules::MANUAL_TURN_MS);
    }
    keepAngleInBounds();
}

void MainClass::onKeyPressed(int) {}

void MainClass::validateChoice() {
    validateChoiceAt(m_angle);
}

// Judges the die at the given angle against the current die and swap, then moves the game on. The
// judgement is taken before anything changes, because newMetaLevel draws a new die and a new swap.
void MainClass::validateChoiceAt(double angle) {
    const int position = TurnRules::ringPositionOfAngle(angle);
    // Kept because both a miss and a finished storey set m_level to 0 before the answer's words
    // are drawn.
    const int32_t streakBefore = m_level;
    resetSelectionTime();
    const TurnRules::Judgement judgement =
        TurnRules::judgeChoice(position, m_currentDie, m_permutationFrom, m_permutationTo);
    m_forgotPermutation = false;
    const int64_t now = Utils::getMillisecond();
    if (judgement.success) {
        m_feedbackColor = BasicVector<4, unsigned char>(0, 255, 0, 255);
        m_feedbackEndTime = now + TurnRules::FLASH_MS;
        m_answerEndTime = now + TurnRules::ANSWER_MS;
        m_answerSuccess = true;
        m_answerPosition = position;
        m_answerLostStreak = 0;
        // The success that completes a storey is judged while the streak is still one short of
        // full: with seven levels, at m_level 6.
        m_answerStoreyBuilt = streakBefore == TurnRules::LEVELS_PER_META_LEVEL - 1;
        switch (TurnRules::stepAfterSuccess(m_level, m_metaLevel)) {
        case TurnRules::SuccessStep::NextLevel:
            m_level += 1;
            changeDie();
            break;
        case TurnRules::SuccessStep::Win:
            m_hasWon = true;
            break;
        case TurnRules::SuccessStep::NextMetaLevel:
            newMetaLevel(true);
            break;
        }
        m_sounds[DiceTables::SOUND_SUCCESS]->play(false);
        return;
    }
    m_forgotPermutation = judgement.forgotPermutation;
    m_feedbackColor = BasicVector<4, unsigned char>(255, 0, 0, 255);
    m_feedbackEndTime = now + TurnRules::FLASH_MS;
    m_answerEndTime = now + TurnRules::ANSWER_MS;
    m_answerSuccess = false;
    m_answerPosition = position;
    m_answerLostStreak = streakBefore;
    m_answerStoreyBuilt = false;
    // A miss costs the streak only. Storey, mode, swap and the die to find stay, so the player
    // looks for the same die again.
    m_level = 0;
    m_sounds[DiceTables::SOUND_FAILURE]->play(false);
}

void MainClass::resetSelectionTime() {
    m_selectionDuration = TurnRules::selectionDuration(m_level, m_metaLevel);
    m_selectionDeadline = TurnRules::clockPlus(Utils::getMillisecond(), m_selectionDuration);
}

void MainClass::keepAngleInBounds() {
    m_angle = TurnRules::keepAngleInBounds(m_angle);
}

void MainClass::render() {
    Engine* engine = Engine::instance();
    Scene2D* scene = engine->getScene2DMgr();
    const auto black = CoreUtils::colorBlack;
    engine->clearScreen(black);
    const IntVec screen = scene->getWindowSize();
    if (m_hasWon) {
        m_winSprite->setPosition(
            IntVec(static_cast<int>(screen.x() * 0.5), static_cast<int>(screen.y() * 0.5)));
        m_winSprite->draw();
        return;
    }
    // Half the drawn width of a die, the unit for the centre square, the flash and the tray.
    const int h = static_cast<int>(0.5 * m_dieSprites[0]->getScaledSize().x());
    const double theta = m_displayedAngle;
    const int64_t now = Utils::getMillisecond();
    // Shifts the newer angle into the older slot. After one frame the older slot still holds its
    // initial 0, which is why onPointerPressed uses it only once m_framesDrawn is 2.
    m_drawnAngles = {m_drawnAngles[1], theta};
    m_framesDrawn = std::min(m_framesDrawn + 1, 2);

    // The ring picture is four times the play area; the opaque panel covers what spills right of
    // it and the window ends below it, so only the play area is worth the fill.
    m_ringSprite->setPosition(TurnRules::ringCentre(theta));
    scene->setClipRectangle(IntVec(0, 0), IntVec(PLAY_AREA_SIZE, PLAY_AREA_SIZE));
    m_ringSprite->draw();
    scene->resetClipRectangle();
    m_selectorSprite->setPosition(TurnRules::selectorCentre(theta));
    m_selectorSprite->draw();
    // The black square reaches 10 pixels beyond the die on each side: with h at 50 it spans 552 to
    // 672, and the later flash 562 to 662.
    scene->drawRectangle(IntVec(602 - h, 602 - h), IntVec(622 + h, 622 + h), black, true);
    // The tray may show this same sprite again in this frame, so each use sets the position right
    // before drawing.
    m_dieSprites[m_currentDie]->setPosition(IntVec(612, 612));
    m_dieSprites[m_currentDie]->draw();
    m_towerSprites[m_metaLevel]->setPosition(IntVec(1224, 0));
    m_towerSprites[m_metaLevel]->draw();
    scene->drawRectangle(IntVec(0, 1224), IntVec(screen.x(), screen.y() + 10), black, true);

    if (m_feedbackEndTime > now) {
        m_feedbackColor[3] = static_cast<unsigned char>(TurnRules::flashAlpha(m_feedbackEndTime - now));
        scene->drawRectangle(IntVec(612 - h, 612 - h), IntVec(612 + h, 612 + h), m_feedbackColor, true);
    }
    drawVerdict(now);
    // The card outlasts the flash by FORGOT_SWAP_EXTRA_MS. A later judgement clears or renews the
    // flag.
    if (m_forgotPermutation && m_feedbackEndTime + TurnRules::FORGOT_SWAP_EXTRA_MS > now) {
        m_forgotPermutationSprite->setPosition(IntVec(612, 612));
        m_forgotPermutationSprite->draw();
    }
    // One mark per right choice, stacked upwards: the first spans y 730 to 750, the second 690 to
    // 710.
    for (int i = 0; i < m_level; ++i) {
        scene->drawRectangle(IntVec(760, 730 - 40 * i), IntVec(780, 750 - 40 * i), black, true);
    }
    drawStreak(now);
    if (m_permutationFrom != -1) {
        drawSwap(h);
    }
    // Only in mode 0 does update act on the deadline, so only there is the remaining time shown.
    if (m_mode == 0) {
        const int64_t remaining = static_cast<int64_t>(m_selectionDeadline) - now;
        const int w = static_cast<int>(TurnRules::timeBarWidth(remaining, m_selectionDuration));
        scene->drawRectangle(IntVec(0, 0), IntVec(w, 30), CoreUtils::colorGrey, true);
    }
    scene->drawRectangle(IntVec(1214, 0), IntVec(1234, 1224), black, true);
    // The lower edge of this bar is the top of the tray, at 1224 - 2h - 40, where drawSwap starts
    // its fill.
    scene->drawRectangle(IntVec(1214, 1224 - 2 * h - 60), IntVec(screen.x(), 1224 - 2 * h - 40), black, true);
    m_modeSprites[m_mode]->setPosition(IntVec(1224, 0));
    m_modeSprites[m_mode]->draw();
}

// Above the die to find, for a while after each judgement: the ring die judged, right or wrong.
// The forgotten-swap card covers it while it shows.
void MainClass::drawVerdict(int64_t now) {
    // Names the ring die that was judged, looked up from the stored position, and not the die to
    // find, which has already changed after a success.
    if (m_answerEndTime > now) {
        drawPlate(Engine::instance()->getScene2DMgr(),
                  TurnRules::verdictText(m_answerSuccess, TurnRules::ringDie(m_answerPosition)), 612,
                  VERDICT_TOP, VERDICT_TEXT_SIZE, m_answerSuccess ? TEXT_GREEN : TEXT_RED);
    }
}

// Under the die to find and the level marks, always: how far the streak is, as the marks count
// it. While a judgement's answer shows, a miss that ended a streak and a success that built the
// storey say so there instead.
void MainClass::drawStreak(int64_t now) {
    Scene2D* scene = Engine::instance()->getScene2DMgr();
    const bool fresh = m_answerEndTime > now;
    // A success stores a lost streak of 0, so the two special texts never compete. A miss at
    // streak 4 reports the 4 although m_level is already 0; a miss with no streak falls through to
    // the plain count.
    if (fresh && m_answerStoreyBuilt) {
        drawPlate(scene, TurnRules::storeyBuiltText(), 612, STREAK_TOP, STREAK_TEXT_SIZE, TEXT_AMBER);
    } else if (fresh && m_answerLostStreak > 0) {
        drawPlate(scene, TurnRules::lostStreakText(m_answerLostStreak), 612, STREAK_TOP, STREAK_TEXT_SIZE,
                  TEXT_AMBER);
    } else {
        drawPlate(scene, TurnRules::streakText(m_level), 612, STREAK_TOP, STREAK_TEXT_SIZE, TEXT_WHITE);
    }
}

// The swap of the storey in the tray. Two equal draws swap nothing: then the tray says so in
// place of the tower picture's caption about swapped dice, with no dice and no arrow.
void MainClass::drawSwap(int h) {
    // newMetaLevel sets both ends of the swap together, so one without the other means broken
    // state.
    Utils::assertion(m_permutationTo != -1);
    Scene2D* scene = Engine::instance()->getScene2DMgr();
    if (m_permutationFrom == m_permutationTo) {
        const IntVec screen = scene->getWindowSize();
        scene->drawRectangle(IntVec(1234, 1224 - 2 * h - 40), IntVec(screen.x(), 1224), TRAY_COLOUR, true);
        scene->drawText(nullptr, NO_SWAP_HEADING, IntVec(1264, 1224 - 2 * h + 8), NO_SWAP_HEADING_SIZE,
                        TEXT_GOLD, false, false, true, -1);
        scene->drawText(nullptr, NO_SWAP_RULE, IntVec(1264, 1224 - 2 * h + 66), NO_SWAP_RULE_SIZE, TEXT_WHITE,
                        false, false, true, -1);
        return;
    }
    // The centres lie 2h apart, one die width: with h at 50 they are at x 1294, 1394 and 1494, so
    // the two dice leave one die's width for the flip picture.
    m_dieSprites[m_permutationFrom]->setPosition(IntVec(1244 + h, 1224 - h - 20));
    m_dieSprites[m_permutationFrom]->draw();
    m_flipSprite->setPosition(IntVec(1244 + 3 * h, 1224 - h));
    m_flipSprite->draw();
    m_dieSprites[m_permutationTo]->setPosition(IntVec(1244 + 5 * h, 1224 - h - 20));
    m_dieSprites[m_permutationTo]->draw();
}
