#include "MainThread.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <thread>

namespace {

// Built before the engine's statics (this file links first), so torn down after them at exit: while
// it waits, threads still posting meet whatever the queue left behind.
struct PauseAtExit {
    bool on = false;
    ~PauseAtExit() {
        if (on) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }
} s_pauseAtExit;

class MainThreadTest : public testing::Test {
protected:
    void SetUp() override {
        MainThread::open();
        MainThread::runPosted();
    }
    void TearDown() override {
        MainThread::open();
        MainThread::runPosted();
    }
};

// At teardown, what waits and what comes later is dropped: neither runs, and what the tasks held is
// given back at once.
TEST_F(MainThreadTest, ClosingDropsWhatWaitsAndWhatIsPostedLater) {
    auto held = std::make_shared<int>(0);
    EXPECT_TRUE(MainThread::post([held] { ++*held; }));
    EXPECT_EQ(held.use_count(), 2);
    MainThread::close();
    EXPECT_EQ(held.use_count(), 1) << "the waiting task was destroyed";

    bool ran = false;
    std::thread late([&] { EXPECT_FALSE(MainThread::post([held, &ran] { ran = true; })); });
    late.join();
    EXPECT_EQ(held.use_count(), 1) << "the late task was destroyed on its thread";
    EXPECT_EQ(MainThread::runPosted(), 0);
    EXPECT_FALSE(ran);
    EXPECT_EQ(*held, 0);

    MainThread::open();
    EXPECT_TRUE(MainThread::post([held] { ++*held; }));
    EXPECT_EQ(MainThread::runPosted(), 1);
    EXPECT_EQ(*held, 1);
}

// Threads nobody waits for go on posting while the process exits and its static objects are
// destroyed; the queue must still be there for them (AddressSanitizer reports any write into freed
// memory here, on a thread, so its report is looked for rather than the exit status).
TEST(MainThreadDeathTest, PostingDuringExitTouchesNoFreedMemory) {
    EXPECT_EXIT(
        {
            s_pauseAtExit.on = true;
            std::atomic<int> started{0};
            for (int t = 0; t < 4; ++t) {
                std::thread([&started] {
                    ++started;
                    for (;;) {
                        MainThread::post([] {});
                    }
                }).detach();
            }
            while (started < 4) {
                std::this_thread::yield();
            }
            std::exit(0);
        },
        testing::ExitedWithCode(0), testing::Not(testing::HasSubstr("AddressSanitizer")));
}

} // namespace
