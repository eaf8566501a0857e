// The game's frame read back from the framebuffer of a real window: with the game put into a
// known state, every item lands where the drawing rules put it. The window is 1088 x 612 over the
// game's 2176 x 1224 points, so a window pixel is two points.
#include "support/GLWindow.h"

#include "AppSetup.h"
#include "CoreUtils.h"
#include "Engine.h"
#include "Font.h"
#include "MainClass.h"
#include "MainClassProbe.h"
#include "MouseManager.h"
#include "OpenGLApp.h"
#include "Scene2D.h"
#include "TurnRules.h"
#include "Utils.h"
#include "support/PngFile.h"

#include <GL/gl.h>
#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

struct Rgb {
    int r, g, b;
};

bool black(const Rgb& c) {
    return c.r < 6 && c.g < 6 && c.b < 6;
}
bool grey(const Rgb& c) {
    return std::abs(c.r - 128) < 4 && std::abs(c.g - 128) < 4 && std::abs(c.b - 128) < 4;
}
bool gold(const Rgb& c) {
    return c.r > 220 && c.g > 170 && c.b < 170;
}
bool blueDie(const Rgb& c) {
    return c.b > 150 && c.r < 100 && c.g < 140;
}
bool redDie(const Rgb& c) {
    return c.r > 150 && c.g < 100 && c.b < 100;
}
bool greenDie(const Rgb& c) {
    return c.g > 110 && c.r < 100 && c.b < 120;
}

// A frame's pixel at window pixel (x, y), counted from the top.
Rgb framePixel(const std::vector<unsigned char>& frame, int x, int y) {
    const unsigned char* p = &frame[(static_cast<size_t>(611 - y) * 1088 + x) * 4];
    return {p[0], p[1], p[2]};
}

class GameDrawingTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_outputDir = std::filesystem::current_path();
        const char* source = std::getenv("PIPSPIRE_SOURCE_DIR");
        // The game reads data/ and default_font.png from its working directory.
        ASSERT_EQ(chdir(source ? source : PIPSPIRE_SOURCE_DIR_AT_BUILD), 0);
        s_game = static_cast<MainClass*>(createAbstractMainClass({"game_drawing"}));
        s_app = new OpenGLApp(s_game, "game_drawing");
        s_game->init();
        AppSetup::instance()->manageRender();
    }
    static void TearDownTestSuite() {
        // Runs the game's deinit and the engine's teardown, and deletes the game.
        delete s_app;
        s_app = nullptr;
        s_game = nullptr;
    }

    // Manual mode, meta level 0, level 3, die 5 (six blue pips) to find, dice 1 and 2 swapped, no
    // flash, the ring drawn at angle pi, half of a 10 s selection period left.
    MainClassProbe knownState() {
        MainClassProbe p{*s_game};
        p.mode() = 0;
        p.metaLevel() = 0;
        p.level() = 3;
        p.currentDie() = 5;
        p.permutationFrom() = 1;
        p.permutationTo() = 2;
        p.feedbackEndTime() = -1;
        p.answerEndTime() = -1;
        p.forgotPermutation() = false;
        p.hasWon() = false;
        p.angle() = p.displayedAngle() = TurnRules::PI;
        p.selectionDuration() = 10000;
        p.selectionDeadline() = TurnRules::clockPlus(Utils::getMillisecond(), 5000);
        return p;
    }

    // Only the game's own drawing runs between setting the clock-based fields and reading the
    // frame back, so the clock barely moves in between.
    void drawFrame() {
        s_game->render();
        glFinish();
        m_frame.assign(static_cast<size_t>(1088) * 612 * 4, 0);
        GLWindow::read(0, 0, 1088, 612, GL_RGBA, m_frame.data());
    }
    // The last frame's pixel under virtual point (x, y).
    Rgb at(int x, int y) const { return pixelOf(m_frame, x / 2, y / 2); }
    // A frame's pixel at window pixel (x, y), counted from the top.
    static Rgb pixelOf(const std::vector<unsigned char>& frame, int x, int y) {
        return framePixel(frame, x, y);
    }
    // Keeps the last frame beside the tests' output, top row first, for a person to look at.
    void keepFrame(const std::string& name) const {
        std::vector<unsigned char> rows(m_frame.size());
        for (int y = 0; y < 612; ++y) {
            std::copy_n(&m_frame[static_cast<size_t>(611 - y) * 1088 * 4], 1088 * 4,
                        &rows[static_cast<size_t>(y) * 1088 * 4]);
        }
        for (size_t i = 3; i < rows.size(); i += 4) {
            rows[i] = 255;
        }
        writePngFile((s_outputDir / name).string(), 1088, 612, rows);
    }

    static MainClass* s_game;
    static OpenGLApp* s_app;
    static std::filesystem::path s_outputDir;
    std::vector<unsigned char> m_frame;
};

MainClass* GameDrawingTest::s_game = nullptr;
OpenGLApp* GameDrawingTest::s_app = nullptr;
std::filesystem::path GameDrawingTest::s_outputDir;

// A window-pixel rectangle, inclusive; empty while right < left.
struct Box {
    int left = 1 << 20, top = 1 << 20, right = -1, bottom = -1;
    void add(int x, int y) {
        left = std::min(left, x);
        right = std::max(right, x);
        top = std::min(top, y);
        bottom = std::max(bottom, y);
    }
    bool empty() const { return right < left; }
};

int difference(const Rgb& a, const Rgb& b) {
    return std::max({std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b)});
}

TEST_F(GameDrawingTest, PlayAreaAndPanelItems) {
    knownState();
    drawFrame();
    // At angle pi the selector sits at (1031, 612) and frames ring position 4, six green pips.
    EXPECT_TRUE(gold(at(1031 - 120, 612))) << "selector frame, left side";
    EXPECT_TRUE(gold(at(1031 + 120, 612))) << "selector frame, right side";
    EXPECT_TRUE(greenDie(at(1031, 612 - 30))) << "the ring's die under the selector";
    // The die to find on its black square, the board around it.
    EXPECT_TRUE(blueDie(at(612, 612)));
    EXPECT_TRUE(black(at(555, 555)));
    EXPECT_TRUE(black(at(668, 668)));
    EXPECT_FALSE(black(at(546, 546)));
    // Three level marks stacked upwards from y = 730, the fourth place empty.
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(black(at(770, 740 - 40 * i))) << "mark " << i;
        EXPECT_FALSE(black(at(770, 720 - 40 * i))) << "gap above mark " << i;
    }
    EXPECT_FALSE(black(at(770, 620)));
    // Half of the selection period left: the grey bar ends half way across the play area.
    EXPECT_TRUE(grey(at(20, 14)));
    EXPECT_TRUE(grey(at(560, 14)));
    EXPECT_FALSE(grey(at(640, 14)));
    EXPECT_FALSE(grey(at(20, 34)));
    // Separators: between play area and panel, and above the swap display (1224 - 2h - 60 .. -40).
    EXPECT_TRUE(black(at(1224, 400)));
    EXPECT_TRUE(black(at(1600, 1074)));
    EXPECT_FALSE(black(at(1600, 1050)));
    // The swap: die 1 (two blue pips), the arrow, die 2 (three red pips).
    EXPECT_TRUE(blueDie(at(1294, 1154)));
    EXPECT_TRUE(gold(at(1394, 1174 - 19)));
    EXPECT_TRUE(redDie(at(1494, 1154 - 16)));
    // The tower under the mode banner; the banner's gold edge at its bottom.
    EXPECT_FALSE(black(at(1800, 600)));
    EXPECT_TRUE(gold(at(1800, 136)));
}

// The ring is drawn clipped to the play area; whatever follows the frame (the next clear, the
// letterbox bars) must reach the whole window again.
TEST_F(GameDrawingTest, FrameLeavesNoClipBehind) {
    knownState();
    drawFrame();
    EXPECT_FALSE(glIsEnabled(GL_SCISSOR_TEST));
    Engine::instance()->clearScreen(CoreUtils::BasicVector<4, unsigned char>(255, 0, 0, 255));
    glFinish();
    for (const auto& [x, y] : {std::pair{1, 1}, {1086, 1}, {1086, 610}, {1, 610}, {700, 300}}) {
        unsigned char rgba[4] = {};
        GLWindow::read(x, y, 1, 1, GL_RGBA, rgba);
        EXPECT_EQ(rgba[0], 255) << x << "," << y;
        EXPECT_EQ(rgba[1], 0) << x << "," << y;
    }
}

TEST_F(GameDrawingTest, AutomaticModesHaveNoTimeBar) {
    auto p = knownState();
    p.mode() = 1;
    drawFrame();
    EXPECT_FALSE(grey(at(20, 14)));
}

TEST_F(GameDrawingTest, FlashFadesOverTheDieToFind) {
    auto p = knownState();
    drawFrame();
    const Rgb die = at(612, 612);
    const struct {
        int64_t remaining;
        bool green;
        int alpha;
    } cases[] = {{256, true, 255}, {256, false, 255}, {412, false, 99}, {112, true, 112}};
    for (const auto& c : cases) {
        p.feedbackColor() = c.green ? CoreUtils::BasicVector<4, unsigned char>(0, 255, 0, 255)
                                    : CoreUtils::BasicVector<4, unsigned char>(255, 0, 0, 255);
        const int64_t set = Utils::getMillisecond();
        p.feedbackEndTime() = set + c.remaining;
        drawFrame();
        // The clock may tick while the frame is drawn: the alpha is that of some moment in between.
        const int64_t elapsed = Utils::getMillisecond() - set;
        int lowest = 255, highest = 0;
        for (int64_t r = c.remaining - elapsed; r <= c.remaining; ++r) {
            lowest = std::min(lowest, TurnRules::flashAlpha(r));
            highest = std::max(highest, TurnRules::flashAlpha(r));
        }
        EXPECT_GE(p.feedbackColor()[3], lowest) << c.remaining;
        EXPECT_LE(p.feedbackColor()[3], highest) << c.remaining;
        EXPECT_NEAR(lowest, c.alpha, elapsed) << c.remaining;
        const Rgb seen = at(612, 612);
        const double a = p.feedbackColor()[3] / 255.0;
        EXPECT_NEAR(seen.r, (c.green ? 0 : 255) * a + die.r * (1 - a), 4) << c.remaining;
        EXPECT_NEAR(seen.g, (c.green ? 255 : 0) * a + die.g * (1 - a), 4) << c.remaining;
        EXPECT_NEAR(seen.b, die.b * (1 - a), 4) << c.remaining;
        // The flash covers the die's own box only, not the black border around it.
        EXPECT_TRUE(black(at(556, 556))) << c.remaining;
    }
}

TEST_F(GameDrawingTest, ForgottenSwapCardShowsUntil1280msAfterTheFailure) {
    auto p = knownState();
    // As after the failure that shows the card: the level count starts again.
    p.level() = 0;
    p.forgotPermutation() = true;
    // The card's amber border: its left edge is 14 picture pixels into the 760-wide card.
    const int borderX = 612 - 380 + 16;
    p.feedbackEndTime() = Utils::getMillisecond() - 500;
    drawFrame();
    keepFrame("game_drawing-forgot-swap.png");
    const Rgb border = at(borderX, 612);
    EXPECT_TRUE(border.r > 220 && border.g > 140 && border.b < 90)
        << border.r << "," << border.g << "," << border.b;
    p.feedbackEndTime() = Utils::getMillisecond() - 900;
    drawFrame();
    const Rgb gone = at(borderX, 612);
    EXPECT_FALSE(gone.r > 220 && gone.g > 140 && gone.b < 90);
}

TEST_F(GameDrawingTest, WonGameShowsOnlyTheWinningPicture) {
    auto p = knownState();
    p.hasWon() = true;
    drawFrame();
    // The 1600 x 900 picture centred on (1088, 612): from (288, 162) to (1888, 1062).
    EXPECT_TRUE(black(at(200, 612)));
    EXPECT_TRUE(black(at(1950, 612)));
    EXPECT_TRUE(black(at(1088, 100)));
    EXPECT_TRUE(black(at(1088, 1120)));
    EXPECT_FALSE(black(at(300, 612)));
    EXPECT_FALSE(black(at(1870, 612)));
    // None of the playing screen: no time bar, no separator, no banner.
    EXPECT_FALSE(grey(at(20, 14)));
    EXPECT_FALSE(gold(at(1800, 136)));
}

// The tray under the tower explains the swap drawn in it, at every meta level: a caption beside
// the dice and arrow, never under them, legible in the window at its start-up size.
TEST_F(GameDrawingTest, SwapTrayCaptionStandsBesideTheSwappedDice) {
    // The tray in window pixels: right of the separator, under the black line that ends at
    // y = 1084 above the swap, down to the window's edge.
    constexpr int trayLeft = 1234 / 2, trayTop = 1088 / 2, trayRight = 1087, trayBottom = 611;
    for (int metaLevel = 0; metaLevel < 7; ++metaLevel) {
        SCOPED_TRACE(metaLevel);
        auto p = knownState();
        p.metaLevel() = metaLevel;
        // Manual first, then a different mode at every meta level, as the game changes them.
        p.mode() = metaLevel * 2 % 3;
        drawFrame();
        if (metaLevel == 0) {
            keepFrame("game_drawing-first-level.png");
        } else if (metaLevel == 2) {
            keepFrame("game_drawing-swap-level.png");
        }
        const std::vector<unsigned char> withSwap = m_frame;
        p.permutationFrom() = p.permutationTo() = -1;
        drawFrame();
        const std::vector<unsigned char> withoutSwap = m_frame;

        // The tray's own colour is the one most of it has.
        std::map<int, int> counts;
        for (int y = trayTop; y <= trayBottom; ++y) {
            for (int x = trayLeft; x <= trayRight; ++x) {
                const Rgb c = pixelOf(withoutSwap, x, y);
                ++counts[(c.r << 16) | (c.g << 8) | c.b];
            }
        }
        const int trayKey = std::max_element(counts.begin(), counts.end(), [](const auto& a, const auto& b) {
                                return a.second < b.second;
                            })->first;
        const Rgb tray{trayKey >> 16, (trayKey >> 8) & 255, trayKey & 255};

        // The caption is what the tower picture draws on the tray with no swap over it; the swap
        // is what drawing the dice and the arrow changes.
        Box caption, dice;
        int whiteInk = 0, goldInk = 0;
        std::array<bool, 612> inkRow{};
        for (int y = trayTop; y <= trayBottom; ++y) {
            for (int x = trayLeft; x <= trayRight; ++x) {
                const Rgb c = pixelOf(withoutSwap, x, y);
                if (difference(c, tray) > 40) {
                    caption.add(x, y);
                    inkRow[y] = true;
                    whiteInk += c.r > 200 && c.g > 200 && c.b > 200;
                    goldInk += gold(c);
                }
                if (difference(pixelOf(withSwap, x, y), c) > 40) {
                    dice.add(x, y);
                }
            }
        }
        ASSERT_FALSE(dice.empty()) << "no swap drawn";
        ASSERT_FALSE(caption.empty()) << "no caption in the tray";
        // White words under a gold heading.
        EXPECT_GT(whiteInk, 800);
        EXPECT_GT(goldInk, 80);
        // Clear of the swap by at least 8 window pixels, and whole inside the window.
        EXPECT_GE(caption.left, dice.right + 8) << caption.left << " vs " << dice.right;
        EXPECT_LT(caption.right, trayRight);
        EXPECT_LT(caption.bottom, trayBottom);
        EXPECT_GT(caption.top, trayTop);
        // Its lines, as runs of rows with ink: a heading, then the rule in two lines whose letters
        // reach from ascender to descender over at least 13 window pixels, as text of 26 points
        // or more in the picture does.
        std::vector<int> lineHeights;
        for (int y = trayTop; y <= trayBottom; ++y) {
            if (inkRow[y] && !inkRow[y - 1]) {
                lineHeights.push_back(0);
            }
            if (inkRow[y]) {
                ++lineHeights.back();
            }
        }
        ASSERT_EQ(lineHeights.size(), 3u);
        EXPECT_GE(lineHeights[0], 10);
        EXPECT_GE(lineHeights[1], 13);
        EXPECT_GE(lineHeights[2], 13);
    }
}

bool greenText(const Rgb& c) {
    return c.g > 150 && c.r < 170 && c.b < 170;
}
bool redText(const Rgb& c) {
    return c.r > 180 && c.g < 130 && c.b < 130;
}
bool amberText(const Rgb& c) {
    return c.r > 200 && c.g > 140 && c.g < 215 && c.b < 110;
}
// Neutral, unlike the cream board.
bool whiteText(const Rgb& c) {
    return c.r > 190 && c.g > 190 && c.b > 190 && std::max({c.r, c.g, c.b}) - std::min({c.r, c.g, c.b}) < 18;
}
bool goldText(const Rgb& c) {
    return c.r > 200 && c.g > 160 && c.g < 225 && c.b < 110;
}

// The window pixels of one colour of ink in a band of the game's points.
Box inkBox(const std::vector<unsigned char>& frame, int left, int top, int right, int bottom,
           bool (*ink)(const Rgb&)) {
    Box box;
    for (int y = std::max(0, top / 2); y <= std::min(611, bottom / 2); ++y) {
        for (int x = std::max(0, left / 2); x <= std::min(1087, right / 2); ++x) {
            if (ink(framePixel(frame, x, y))) {
                box.add(x, y);
            }
        }
    }
    return box;
}

// The faint edges of thin glyphs fall below a colour test: a few window pixels.
constexpr int INK_WIDTH_TOLERANCE = 6;

// A line of text is on screen when ink of its colour covers as wide a box as the engine's font
// draws the text, centred where it is meant to be: another text would be another width.
void expectText(const std::vector<unsigned char>& frame, int top, bool (*ink)(const Rgb&),
                const std::string& text, float size, int centreX) {
    SCOPED_TRACE(text);
    const int width =
        Engine::instance()->getScene2DMgr()->getDrawnSizeText(nullptr, text.c_str(), size).x() / 2;
    // The plate's width: the ring's dice and edges around it carry white and gold of their own.
    const Box box = inkBox(frame, centreX - width - 10, top + 5, centreX + width + 10,
                           top + static_cast<int>(size) + 5, ink);
    ASSERT_FALSE(box.empty()) << "no ink of the text's colour";
    EXPECT_NEAR(box.right - box.left + 1, width, INK_WIDTH_TOLERANCE);
    EXPECT_NEAR((box.left + box.right + 1) / 2, centreX / 2, 3);
}

// The plates above and below the die to find after each kind of judgement: the die judged, right
// or wrong, and how far the streak is; a miss that ends a streak says it is lost.
TEST_F(GameDrawingTest, EachJudgementIsAnsweredInWordsAroundTheDieToFind) {
    // Die 5 (six blue pips) to find: ring position 13 has it, position 0 holds five red pips.
    const struct {
        const char* what;
        int level, position;
        bool (*verdictInk)(const Rgb&);
        const char* verdict;
        bool (*streakInk)(const Rgb&);
        const char* streak;
    } cases[] = {
        {"success", 3, 13, greenText, "RIGHT: 6 blue", whiteText, "4 of 7 in a row"},
        {"miss ending a streak", 3, 0, redText, "MISS: 5 red", amberText, "Streak of 3 lost"},
        {"miss without a streak", 0, 0, redText, "MISS: 5 red", whiteText, "0 of 7 in a row"},
        {"success building the storey", 6, 13, greenText, "RIGHT: 6 blue", amberText, "Storey built!"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto p = knownState();
        p.level() = c.level;
        p.angle() = p.displayedAngle() = (90 + 22.5 * c.position) * TurnRules::DEGREE;
        s_game->validateChoice();
        // Past the flash, whose colour would mix into the words.
        p.feedbackEndTime() = Utils::getMillisecond() - 1;
        drawFrame();
        keepFrame(std::string("game_drawing-answer-") + c.what + ".png");
        expectText(m_frame, MainClass::VERDICT_TOP, c.verdictInk, c.verdict, MainClass::VERDICT_TEXT_SIZE,
                   612);
        expectText(m_frame, MainClass::STREAK_TOP, c.streakInk, c.streak, MainClass::STREAK_TEXT_SIZE, 612);
    }
    // Two seconds on, the verdict is gone and the streak reads as the marks count it.
    auto p = knownState();
    p.level() = 2;
    p.answerEndTime() = Utils::getMillisecond() - 1;
    drawFrame();
    EXPECT_TRUE(inkBox(m_frame, 400, MainClass::VERDICT_TOP, 840, 550, greenText).empty());
    EXPECT_TRUE(inkBox(m_frame, 400, MainClass::VERDICT_TOP, 840, 550, redText).empty());
    expectText(m_frame, MainClass::STREAK_TOP, whiteText, "2 of 7 in a row", MainClass::STREAK_TEXT_SIZE,
               612);
}

// A click in an automatic mode judges the die that the frame showed on the screen when it was
// made: the picture drawn two frames before the one that handles it, not the ring's newer angle.
TEST_F(GameDrawingTest, AnAutomaticClickJudgesTheDieFramedOnTheScreenItWasMadeAt) {
    const auto angleOf = [](int position) {
        return TurnRules::keepAngleInBounds((90 + 22.5 * position) * TurnRules::DEGREE);
    };
    // Die 5 (six blue pips) to find, at ring position 13; positions 14 and 15 hold other dice.
    const struct {
        int onScreen, drawnLast, turnedTo;
        bool success;
    } cases[] = {{13, 14, 15, true}, {12, 13, 13, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.onScreen);
        auto p = knownState();
        p.mode() = 1;
        p.level() = 2;
        p.angle() = p.displayedAngle() = angleOf(c.onScreen);
        drawFrame();
        p.angle() = p.displayedAngle() = angleOf(c.drawnLast);
        drawFrame();
        p.angle() = angleOf(c.turnedTo);
        s_game->onPointerPressed(MouseManager::MOUSE_LEFT_BUTTON, 0, 0);
        EXPECT_EQ(p.level(), c.success ? 3 : 0);
        // The ring itself is not moved by the judgement.
        EXPECT_DOUBLE_EQ(p.angle(), angleOf(c.turnedTo));
    }
}

// Two equal swap draws swap nothing: the tray says so, with no dice, no arrow and not the caption
// about swapped dice.
TEST_F(GameDrawingTest, AStoreyWithoutASwapSaysSoInTheTray) {
    auto p = knownState();
    p.permutationFrom() = p.permutationTo() = 3;
    drawFrame();
    keepFrame("game_drawing-no-swap.png");
    Scene2D* scene = Engine::instance()->getScene2DMgr();
    const Box heading = inkBox(m_frame, 1234, 1084, 2174, 1224, goldText);
    ASSERT_FALSE(heading.empty());
    EXPECT_NEAR(
        heading.right - heading.left + 1,
        scene->getDrawnSizeText(nullptr, MainClass::NO_SWAP_HEADING, MainClass::NO_SWAP_HEADING_SIZE).x() / 2,
        INK_WIDTH_TOLERANCE);
    EXPECT_NEAR(heading.left, 1264 / 2, 3);
    const Box rule = inkBox(m_frame, 1234, 1084, 2174, 1224, whiteText);
    ASSERT_FALSE(rule.empty());
    EXPECT_NEAR(rule.right - rule.left + 1,
                scene->getDrawnSizeText(nullptr, MainClass::NO_SWAP_RULE, MainClass::NO_SWAP_RULE_SIZE).x() /
                    2,
                INK_WIDTH_TOLERANCE);
    EXPECT_GT(rule.top, heading.bottom);
    // Nothing else in the tray: no die, no arrow, no caption.
    for (int y = 1088 / 2; y < 612; ++y) {
        for (int x = 1236 / 2; x < 1088; ++x) {
            // The words' own rows, with their anti-aliased edges.
            if (x >= heading.left - 3 && x <= std::max(heading.right, rule.right) + 3 &&
                y >= heading.top - 4 && y <= rule.bottom + 4) {
                continue;
            }
            const Rgb c = framePixel(m_frame, x, y);
            ASSERT_LT(difference(c, {51, 51, 61}), 12) << x << "," << y;
        }
    }
}

TEST_F(GameDrawingTest, FontSheetYieldsEveryGlyph) {
    // Loaded as the engine loads its default font, through the engine's own glyph scan.
    const auto font = std::make_unique<Font>("default_font.png", 1.0f, 12, 2);
    for (char c = '!'; c <= '~'; ++c) {
        const char text[2] = {c, 0};
        EXPECT_TRUE(font->isSupported(c)) << c;
        // Measuring counts a glyph's width plus its four cell columns, less one.
        EXPECT_GT(font->getWidth(text, 1, 1.0f), 4) << c;
    }
    EXPECT_GT(font->getWidth("W", 1, 1.0f), font->getWidth("i", 1, 1.0f));
    // A glyph of separate strokes stays one glyph: the double quote does not swallow the next one.
    EXPECT_LT(font->getWidth("\"", 1, 1.0f), font->getWidth("W", 1, 1.0f));
}

} // namespace
