/*
 * Checks the process clock and the random helpers of Utils. The death tests run their body in a
 * re-executed child, because starting the clock cannot be undone; the child judges the readings
 * itself and passes its verdict back as an exit code. The other clock tests compare successive
 * readings inside the test process, so they don't depend on where the clock started. The random
 * tests seed std::rand first, which makes their draws repeatable on a given C library.
 */
#include "Utils.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>

// The clock's state is process-wide, so the tests that need a clock nobody has started yet run in
// a freshly executed child ("threadsafe" death tests start the program anew).
class ClockDeathTest : public testing::Test {
protected:
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
    // Back to gtest's default style, so that later death tests don't pay for a full restart of the
    // program.
    void TearDown() override { GTEST_FLAG_SET(death_test_style, "fast"); }
};

// A failed expectation in the child would not reach the parent, so the condition is folded into
// the exit code: 0 for a good reading, 3 for a bad one.
TEST_F(ClockDeathTest, InitClockStartsNearZero) {
    EXPECT_EXIT(
        {
            Utils::initClock();
            const int64_t now = Utils::getMillisecond();
            std::exit(now >= 0 && now < 1000 ? 0 : 3);
        },
        testing::ExitedWithCode(0), "");
}

// The exit(0) is reached only if the second initClock returns, and code 0 then fails the test.
TEST_F(ClockDeathTest, SecondInitClockEndsTheProcess) {
    EXPECT_EXIT(
        {
            std::fclose(stdout);
            Utils::initClock();
            Utils::initClock();
            std::exit(0);
        },
        testing::ExitedWithCode(1), "");
}

// Reading the clock already starts it, and a later initClock must keep that origin. If it reset to
// zero, after would be near 0 instead of at least before + 15.
TEST_F(ClockDeathTest, ClockReadBeforeInitDoesNotGoBack) {
    EXPECT_EXIT(
        {
            const int64_t before = Utils::getMillisecond();
            Utils::sleepMs(15);
            Utils::initClock();
            const int64_t after = Utils::getMillisecond();
            std::exit(before >= 0 && after >= before + 15 ? 0 : 3);
        },
        testing::ExitedWithCode(0), "");
}

// No initClock here: the first reading has to start the clock by itself. The 2 ms sleep must show
// up as at least 2000 units, which pins the unit to microseconds.
TEST_F(ClockDeathTest, FirstMicrosecondReadingIsWithinOneSecond) {
    EXPECT_EXIT(
        {
            const int64_t first = Utils::getMicrosecondTime();
            Utils::sleepMs(2);
            const int64_t second = Utils::getMicrosecondTime();
            std::exit(first >= 0 && first < 1000000 && second >= first + 2000 ? 0 : 3);
        },
        testing::ExitedWithCode(0), "");
}

// A clock that counted processor time would barely move while the process sleeps.
TEST(ClockTest, AdvancesByTheTimeSlept) {
    const int64_t before = Utils::getMillisecond();
    Utils::sleepMs(40);
    const int64_t after = Utils::getMillisecond();
    EXPECT_GE(after - before, 40);
    // The wide limit tolerates a busy machine, yet a microsecond clock would show at least 40000
    // and fail.
    EXPECT_LT(after - before, 5000) << "the clock is not in milliseconds";
}

TEST(ClockTest, NeverGoesBackwards) {
    int64_t previous = Utils::getMillisecond();
    for (int i = 0; i < 200000; ++i) {
        const int64_t now = Utils::getMillisecond();
        ASSERT_GE(now, previous);
        previous = now;
    }
}

// One second of slack covers a tick between the two reads.
TEST(ClockTest, SecondsFollowTheWallClock) {
    const int64_t before = static_cast<int64_t>(std::time(nullptr));
    const int64_t seconds = Utils::getSecond();
    EXPECT_GE(seconds, before);
    EXPECT_LE(seconds, before + 1);
}

// Reseeding with 42 replays the sequence, so rand() still returns its first value only if
// random(0) took none from it.
TEST(RandomTest, ZeroRangeGivesZeroWithoutDrawing) {
    std::srand(42);
    const int expected = std::rand();
    std::srand(42);
    EXPECT_EQ(Utils::random(0), 0);
    EXPECT_EQ(std::rand(), expected);
}

TEST(RandomTest, IntegerDrawsCoverExactlyTheRange) {
    std::srand(7);
    std::set<int> seen;
    for (int i = 0; i < 6000; ++i) {
        const int value = Utils::random(6);
        ASSERT_GE(value, 0);
        ASSERT_LE(value, 5);
        seen.insert(value);
        // The bound itself is excluded, so a bound of 1 leaves just 0.
        ASSERT_EQ(Utils::random(1), 0);
    }
    EXPECT_EQ(seen.size(), 6u);
}

// The literal's type picks the overload: 1.0f and -3.0f take the float one, whose bound is
// excluded, while 2.5 takes the double one, which may return 2.5 itself. A negative bound mirrors
// the range to (-3, 0].
TEST(RandomTest, FloatDrawsStayBelowTheBoundAndDoubleDrawsReachIt) {
    std::srand(11);
    float smallest = 1.0f, largest = 0.0f;
    for (int i = 0; i < 100000; ++i) {
        const float value = Utils::random(1.0f);
        ASSERT_GE(value, 0.0f);
        ASSERT_LT(value, 1.0f);
        smallest = std::min(smallest, value);
        largest = std::max(largest, value);
        const float negative = Utils::random(-3.0f);
        ASSERT_LE(negative, 0.0f);
        ASSERT_GT(negative, -3.0f);
        const double wide = Utils::random(2.5);
        ASSERT_GE(wide, 0.0);
        ASSERT_LE(wide, 2.5);
    }
    // The draws spread over the range rather than collapsing to one end.
    EXPECT_LT(smallest, 0.01f);
    EXPECT_GT(largest, 0.99f);
}
