#include "TurnRules.h"
#include "DiceTables.h"

#include <cmath>
#include <gtest/gtest.h>

using namespace TurnRules;

namespace {

constexpr double EIGHTH = PI / 8;

TEST(TurnRules, Round2SendsHalvesDown) {
    const struct {
        double x, expected;
    } cases[] = {{2.5, 2}, {-2.5, -3}, {2.51, 3},  {2.49, 2}, {1.0186, 1},
                 {0, 0},   {-0.2, 0},  {-0.7, -1}, {7, 7}};
    for (const auto& c : cases) {
        EXPECT_EQ(round2(c.x), c.expected) << c.x;
    }
}

TEST(TurnRules, AngleSelectsRingPosition) {
    const struct {
        double angle;
        int position;
    } cases[] = {
        {PI / 2, 0},
        {3 * PI / 2, 8},
        {0, 12},
        {TWO_PI, 12},
        {PI, 4},
        {PI / 2 + EIGHTH, 1},
        {TWO_PI - EIGHTH, 11},
        {PI / 2 + EIGHTH / 2 - 1e-6, 0},
        {PI / 2 + EIGHTH / 2 + 1e-6, 1},
        {PI / 2 - 0.3, 15},               // k = -1 wraps to the last position
        {0.1, 12},                        // k = -4 wraps
        {PI / 2 + 15 * EIGHTH, 15},       // k = 15 stays
        {PI / 2 + 16 * EIGHTH + 0.01, 0}, // k = 16 wraps back to 0
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ringPositionOfAngle(c.angle), c.position) << c.angle;
    }
}

TEST(TurnRules, AngleIsCorrectedOnceIntoTheCircle) {
    const struct {
        double angle, expected;
    } cases[] = {{TWO_PI + 0.1, 0.1}, {-0.1, TWO_PI - 0.1},      {3.0, 3.0}, {TWO_PI, TWO_PI}, {0.0, 0.0},
                 {-TWO_PI - 1, -1.0}, {-EIGHTH, TWO_PI - EIGHTH}};
    for (const auto& c : cases) {
        EXPECT_NEAR(keepAngleInBounds(c.angle), c.expected, 1e-12) << c.angle;
    }
}

TEST(TurnRules, NewMetaLevelSnapsToNearestDiePosition) {
    const struct {
        double angle, expected;
    } cases[] = {{0.4, EIGHTH},
                 {EIGHTH / 2, 0},
                 {3 * EIGHTH / 2, EIGHTH},
                 {TWO_PI - 0.01, 2 * PI},
                 {5 * EIGHTH + 0.1, 5 * EIGHTH},
                 {0, 0}};
    for (const auto& c : cases) {
        EXPECT_NEAR(snapToDiePosition(c.angle), c.expected, 1e-12) << c.angle;
    }
}

TEST(TurnRules, AutomaticModesTurnAtTheLevelsSpeed) {
    const struct {
        int mode, level, metaLevel;
        int64_t frame;
        double delta;
    } cases[] = {
        {1, 0, 0, 16, 0.008}, {2, 0, 0, 16, -0.008},       {1, 0, 0, 1000, 0.5},
        {1, 6, 6, 1000, 2.6}, {2, 3, 1, 1000, -0.5 * 1.9}, {1, 0, 0, 0, 0.0},
    };
    for (const auto& c : cases) {
        EXPECT_NEAR(automaticStep(1.0, c.frame, c.mode, c.level, c.metaLevel) - 1.0, c.delta, 1e-9)
            << "mode " << c.mode << " level " << c.level << " meta " << c.metaLevel;
    }
}

TEST(TurnRules, ManualTurnGlidesTheShortWayAcrossTheSeam) {
    // Half of a 128 ms turn is left: the drawn angle is half way between where it was drawn
    // (on the target's side of the seam) and the target.
    const struct {
        double displayed, target, halfWay;
    } cases[] = {
        {0, TWO_PI - EIGHTH, TWO_PI - EIGHTH / 2}, // left click at 0
        {TWO_PI - EIGHTH / 2, EIGHTH / 2, 0},      // right click just before the seam
        {PI, PI + EIGHTH, PI + EIGHTH / 2},        // far from the seam
        {EIGHTH, 0, EIGHTH / 2},                   // turning onto 0 itself
    };
    const int64_t end = 10'128;
    for (const auto& c : cases) {
        EXPECT_NEAR(animatedAngle(c.displayed, c.target, end - 64, 64, end), c.halfWay, 1e-9) << c.displayed;
    }
}

TEST(TurnRules, ManualTurnReachesItsTargetWhenTheTurnEnds) {
    // A left click at 0 as frames of 16 ms play it: from 2pi down to 2pi - pi/8, never the long
    // way round through pi.
    const double target = TWO_PI - EIGHTH;
    const int64_t start = 5000, end = start + MANUAL_TURN_MS;
    double drawn = 0;
    double previous = TWO_PI;
    for (int64_t now = start + 16; now < end; now += 16) {
        drawn = keepAngleInBounds(animatedAngle(drawn, target, now, 16, end));
        EXPECT_LT(drawn, previous) << now;
        EXPECT_GT(drawn, target) << now;
        previous = drawn;
    }
    EXPECT_NEAR(animatedAngle(drawn, target, end - 1, 16, end), target, EIGHTH / 16);
}

TEST(TurnRules, SelectionTimeShrinksWithProgress) {
    const struct {
        int level, metaLevel;
        int32_t duration;
    } cases[] = {{0, 0, 10000}, {1, 0, 9090}, {0, 2, 4545}, {6, 6, 1923}, {6, 0, 6250}, {0, 6, 2173}};
    for (const auto& c : cases) {
        EXPECT_EQ(selectionDuration(c.level, c.metaLevel), c.duration) << c.level << "/" << c.metaLevel;
    }
}

TEST(TurnRules, TimeFieldsKeepTheClocksLow32Bits) {
    EXPECT_EQ(clockPlus(1000, 128), 1128);
    EXPECT_EQ(clockPlus(0x1FFFFFF00LL, 0x200), 0x100);
    EXPECT_EQ(clockPlus(0x7FFFFFF0LL, 0x20), static_cast<int32_t>(0x80000010u));
}

// The ring positions of the dice used below: p0 is die 4, p9 die 2, p10 die 1.
TEST(TurnRules, ChoicesAreJudgedThroughTheSwap) {
    ASSERT_EQ(ringDie(0), die(4));
    ASSERT_EQ(ringDie(9), die(2));
    ASSERT_EQ(ringDie(10), die(1));
    const struct {
        const char* name;
        int position, currentDie, from, to;
        bool success, forgot;
    } cases[] = {
        {"right die, swap elsewhere", 0, 4, 1, 2, true, false},
        {"wrong die", 0, 5, 1, 2, false, false},
        {"first of the pair counts as the second", 10, 2, 1, 2, true, false},
        {"second of the pair counts as the first", 9, 1, 1, 2, true, false},
        {"right die but the swap was forgotten", 10, 1, 1, 2, false, true},
        {"a die swapped with itself is never exchanged", 10, 1, 1, 1, true, false},
        {"swapped die still wrong", 9, 3, 1, 2, false, false},
        {"a second ring copy of the die counts too", 7, 10, 0, 3, true, false},
    };
    for (const auto& c : cases) {
        const Judgement j = judgeChoice(c.position, c.currentDie, c.from, c.to);
        EXPECT_EQ(j.success, c.success) << c.name;
        EXPECT_EQ(j.forgotPermutation, c.forgot) << c.name;
    }
}

TEST(TurnRules, SuccessesClimbLevelsThenMetaLevelsThenWin) {
    const struct {
        int level, metaLevel;
        SuccessStep step;
    } cases[] = {{0, 0, SuccessStep::NextLevel},     {5, 3, SuccessStep::NextLevel},
                 {5, 6, SuccessStep::NextLevel},     {6, 0, SuccessStep::NextMetaLevel},
                 {6, 5, SuccessStep::NextMetaLevel}, {6, 6, SuccessStep::Win}};
    for (const auto& c : cases) {
        EXPECT_EQ(stepAfterSuccess(c.level, c.metaLevel), c.step) << c.level << "/" << c.metaLevel;
    }
}

TEST(TurnRules, FlashFadesInAndOut) {
    const struct {
        int64_t remaining;
        int alpha;
    } cases[] = {{512, 0}, {412, 99}, {300, 211}, {257, 254}, {256, 255}, {112, 112}, {1, 1}, {0, 0}};
    for (const auto& c : cases) {
        EXPECT_EQ(flashAlpha(c.remaining), c.alpha) << c.remaining;
    }
}

TEST(TurnRules, TimeBarSpansThePlayAreaAndShrinks) {
    const struct {
        int64_t remaining;
        int32_t duration;
        int64_t width;
    } cases[] = {
        {10000, 10000, 1224}, {5000, 10000, 612}, {1923, 1923, 1224}, {0, 10000, 0}, {-100, 10000, -12}};
    for (const auto& c : cases) {
        EXPECT_EQ(timeBarWidth(c.remaining, c.duration), c.width) << c.remaining;
    }
}

TEST(TurnRules, RingAndSelectorSitOnOppositeSidesOfTheCentre) {
    const struct {
        double angle;
        int ringX, ringY, selectorX, selectorY;
    } cases[] = {
        {0, 1224, 612, 192, 612},
        {PI, 0, 611, 1031, 612},       // single-precision pi is a hair beyond a half turn
        {PI / 2, 611, 1223, 612, 192}, // and a quarter turn lands one point short
    };
    for (const auto& c : cases) {
        const auto ring = ringCentre(c.angle);
        const auto selector = selectorCentre(c.angle);
        EXPECT_EQ(ring.x(), c.ringX) << c.angle;
        EXPECT_EQ(ring.y(), c.ringY) << c.angle;
        EXPECT_EQ(selector.x(), c.selectorX) << c.angle;
        EXPECT_EQ(selector.y(), c.selectorY) << c.angle;
    }
}

TEST(TurnRules, SelectorFramesTheDieItsAngleSelects) {
    // The ring picture carries die p at 1032 (sin 22.5p, -cos 22.5p) from its centre; the selector
    // must land there, within the truncation of both positions, for the angle that selects p.
    for (int p = 0; p < DiceTables::RING_POSITIONS; ++p) {
        const double angle = keepAngleInBounds(PI / 2 + p * EIGHTH);
        ASSERT_EQ(ringPositionOfAngle(angle), p);
        const auto offset = selectorCentre(angle) - ringCentre(angle);
        const double degrees = 22.5 * p * M_PI / 180;
        EXPECT_NEAR(offset.x(), 1032 * std::sin(degrees), 2.0) << p;
        EXPECT_NEAR(offset.y(), -1032 * std::cos(degrees), 2.0) << p;
    }
}

// The words a player reads after a judgement name the ring die as the tables have it.
TEST(TurnRules, AnswersNameTheJudgedDieAndTheStreak) {
    EXPECT_EQ(verdictText(true, ringDie(13)), "RIGHT: 6 blue");
    EXPECT_EQ(verdictText(false, ringDie(3)), "MISS: 2 green");
    EXPECT_EQ(verdictText(false, ringDie(2)), "MISS: 1 black");
    EXPECT_EQ(verdictText(true, ringDie(0)), "RIGHT: 5 red");
    EXPECT_EQ(streakText(0), "0 of 7 in a row");
    EXPECT_EQ(streakText(6), "6 of 7 in a row");
    EXPECT_EQ(lostStreakText(3), "Streak of 3 lost");
}

} // namespace
