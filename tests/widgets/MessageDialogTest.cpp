// The message box's time window, on a clock the test sets second by second.

#include "MessageDialog.h"
#include "Utils.h"

#include <gtest/gtest.h>

#include <climits>

namespace {

// The clock it hands out reads now through this, so a change of now is seen at the next call. The
// object has to outlive the dialog and stay where it is, which is why the tests declare it first.
struct FakeSeconds {
    int64_t now = 1'700'000'000;
    MessageDialog::SecondClock clock() {
        return [this] { return now; };
    }
};

TEST(MessageDialog, showsDuringTheWholeSecondsOfItsDuration) {
    struct Case {
        const char* name;
        long long duration;
        bool shownAt[5]; // seconds -1 .. 3 relative to setMessage
    };
    // The window runs from the second of setMessage up to, but not including, that second plus the
    // duration. In the last row this sum would not fit into 64 bits, and the message must show all
    // the same.
    const Case cases[] = {
        {"three seconds: this one and the next two", 3, {false, true, true, true, false}},
        {"one second: only this one", 1, {false, true, false, false, false}},
        {"zero: never", 0, {false, false, false, false, false}},
        {"negative: never", -2, {false, false, false, false, false}},
        {"longest possible: from now on", LLONG_MAX, {false, true, true, true, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeSeconds time;
        MessageDialog dialog(time.clock());
        const int64_t start = time.now;
        dialog.setMessage("Hello", c.duration);
        for (int offset = -1; offset <= 3; ++offset) {
            time.now = start + offset;
            EXPECT_EQ(dialog.isShown(), c.shownAt[offset + 1]) << "second " << offset;
        }
    }
}

TEST(MessageDialog, nothingToShowBeforeAMessageOrWithAnEmptyOne) {
    FakeSeconds time;
    MessageDialog dialog(time.clock());
    EXPECT_FALSE(dialog.isShown());
    dialog.setMessage("", 5);
    EXPECT_FALSE(dialog.isShown());
}

TEST(MessageDialog, forceHideLastsUntilTheNextMessage) {
    FakeSeconds time;
    MessageDialog dialog(time.clock());
    dialog.setMessage("first", 10);
    ASSERT_TRUE(dialog.isShown());
    dialog.forceHideMessage();
    // The clock moves only 3 seconds into a window of 10, so it is the forced hiding that is seen
    // here and not the end of the window.
    for (int i = 0; i < 3; ++i, ++time.now)
        EXPECT_FALSE(dialog.isShown());
    dialog.setMessage("second", 2);
    EXPECT_TRUE(dialog.isShown());
    time.now += 2;
    EXPECT_FALSE(dialog.isShown());
}

TEST(MessageDialog, aNewMessageRestartsTheWindow) {
    FakeSeconds time;
    MessageDialog dialog(time.clock());
    // This window ends at second 2 and the clock then goes to 5, so the next message can only show
    // if its window counts from its own call.
    dialog.setMessage("first", 2);
    time.now += 5;
    EXPECT_FALSE(dialog.isShown()) << "an expired message stays hidden";
    dialog.setMessage("again", 2);
    EXPECT_TRUE(dialog.isShown());
}

TEST(MessageDialog, defaultClockIsTheWallClock) {
    MessageDialog dialog;
    const int64_t before = Utils::getSecond();
    dialog.setMessage("now", 2);
    // Two whole seconds cover the second boundary the call may have crossed.
    EXPECT_TRUE(dialog.isShown());
    EXPECT_LE(Utils::getSecond() - before, 1);
}

} // namespace
