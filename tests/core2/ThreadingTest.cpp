#include "Threading.h"
#include "EngineError.h"
#include "ParallelTasks.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <pthread.h>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>

using namespace Threading;

namespace {

// Waits for a condition another thread makes true, without letting a broken build hang the suite.
bool waitUntil(const std::function<bool()>& condition) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// A task that finishes only when the test lets it, recording the thread it ran on.
class GatedTask : public ParamThreadInterface {
public:
    void run() override {
        m_started = true;
        m_thread = std::this_thread::get_id();
        waitUntil([this] { return m_go.load(); });
        m_finished = true;
    }
    std::atomic<bool> m_go{false};
    std::atomic<bool> m_started{false};
    std::thread::id m_thread;
};

// Each task holds on until all of them have started: only truly parallel threads get through.
class RendezvousTask : public ParamThreadInterface {
public:
    RendezvousTask(std::atomic<int>& arrived, int expected) : m_arrived(arrived), m_expected(expected) {}
    void run() override {
        ++m_arrived;
        m_metAll = waitUntil([this] { return m_arrived.load() == m_expected; });
        m_finished = true;
    }
    std::atomic<int>& m_arrived;
    int m_expected;
    bool m_metAll = false;
};

struct Signal {
    std::atomic<bool> go{false};
    std::atomic<bool> done{false};
};

void* waitThenSignal(void* argument) {
    auto* signal = static_cast<Signal*>(argument);
    waitUntil([signal] { return signal->go.load(); });
    signal->done = true;
    return nullptr;
}

void* sleepThenSignal(void* argument) {
    Thread::sleepCurrentThread(30);
    static_cast<Signal*>(argument)->done = true;
    return nullptr;
}

} // namespace

TEST(ParallelTasks, EmptyListIsFinishedAtOnce) {
    ParallelTasks tasks({});
    EXPECT_TRUE(tasks.isFinished());
    tasks.waitForTermination();
    EXPECT_TRUE(tasks.isFinished());
}

TEST(ParallelTasks, FinishedOnlyWhenEveryTaskSaysSo) {
    GatedTask first, second;
    ParallelTasks tasks({&first, &second});
    first.m_go = true;
    ASSERT_TRUE(waitUntil([&] { return first.isFinished(); }));
    ASSERT_TRUE(waitUntil([&] { return second.m_started.load(); }));
    EXPECT_FALSE(second.isFinished());
    EXPECT_FALSE(tasks.isFinished());

    second.m_go = true;
    tasks.waitForTermination();
    EXPECT_TRUE(tasks.isFinished());
    EXPECT_NE(first.m_thread, std::this_thread::get_id());
    EXPECT_NE(first.m_thread, second.m_thread);
}

TEST(ParallelTasks, AllTasksRunAtOnceAndAreJoined) {
    constexpr int count = 4;
    std::atomic<int> arrived{0};
    std::vector<std::unique_ptr<RendezvousTask>> storage;
    std::vector<ParamThreadInterface*> list;
    for (int i = 0; i < count; ++i) {
        storage.push_back(std::make_unique<RendezvousTask>(arrived, count));
        list.push_back(storage.back().get());
    }

    ParallelTasks tasks(list);
    tasks.waitForTermination();
    // Joined threads have written everything they will write, without any flag being polled.
    for (const auto& task : storage) {
        EXPECT_TRUE(task->m_metAll);
        EXPECT_TRUE(task->isFinished());
    }
    tasks.waitForTermination();
}

TEST(ParallelTasks, DestroyingWithoutWaitingLeavesTasksRunning) {
    GatedTask task;
    {
        ParallelTasks tasks({&task});
        ASSERT_TRUE(waitUntil([&] { return task.m_started.load(); }));
    }
    EXPECT_FALSE(task.isFinished());
    task.m_go = true;
    EXPECT_TRUE(waitUntil([&] { return task.isFinished(); }));
}

TEST(Thread, DeletingWaitsForTheFunction) {
    Signal signal;
    auto* thread = new Thread(sleepThenSignal, &signal);
    delete thread;
    EXPECT_TRUE(signal.done.load());
}

TEST(Thread, CreatedThreadKeepsRunningAfterTheCall) {
    Signal signal;
    Thread::createThread(waitThenSignal, &signal);
    EXPECT_FALSE(signal.done.load());
    signal.go = true;
    EXPECT_TRUE(waitUntil([&] { return signal.done.load(); }));
}

TEST(Thread, SemaphoreBlocksSecondClaimUntilReleased) {
    ASSERT_EQ(Thread::initSemaphore(), 0);
    ASSERT_EQ(Thread::claimSemaphore(), 0);

    Signal signal;
    auto claimAndRelease = [](void* argument) -> void* {
        Thread::claimSemaphore();
        static_cast<Signal*>(argument)->done = true;
        Thread::releaseSemaphore();
        return nullptr;
    };
    Thread other(claimAndRelease, &signal);
    Thread::sleepCurrentThread(30);
    EXPECT_FALSE(signal.done.load());

    EXPECT_EQ(Thread::releaseSemaphore(), 0);
    EXPECT_TRUE(waitUntil([&] { return signal.done.load(); }));
    EXPECT_EQ(Thread::claimSemaphore(), 0);
    EXPECT_EQ(Thread::releaseSemaphore(), 0);
    EXPECT_EQ(Thread::deinitSemaphore(), 0);
}

#if !defined(__SANITIZE_ADDRESS__)
namespace {

// Caps the address space at what the process uses plus headroom, so that a new thread's stack
// cannot be mapped once the headroom is spent.
void capAddressSpace(rlim_t headroom) {
    long pages = 0;
    FILE* statm = std::fopen("/proc/self/statm", "r");
    if (statm == nullptr || std::fscanf(statm, "%ld", &pages) != 1)
        _exit(3);
    std::fclose(statm);
    const rlim_t limit = pages * sysconf(_SC_PAGESIZE) + headroom;
    rlimit cap{limit, limit};
    setrlimit(RLIMIT_AS, &cap);
}

// Slow enough that only a join makes it finished by the time the error arrives.
class SlowTask : public ParamThreadInterface {
public:
    void run() override {
        Thread::sleepCurrentThread(50);
        m_finished = true;
    }
};

} // namespace

TEST(ThreadDeathTest, FailedStartRaisesEngineError) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto starts = [](bool detached) {
        capAddressSpace(1 << 20);
        Signal signal;
        signal.go = true;
        try {
            if (detached)
                Thread::createThread(waitThenSignal, &signal);
            else
                Thread thread(waitThenSignal, &signal);
        } catch (const EngineError& error) {
            _exit(error.getMessage() == "error during the creation of the new thread." ? 0 : 4);
        }
        _exit(5);
    };
    EXPECT_EXIT(starts(false), testing::ExitedWithCode(0), "");
    EXPECT_EXIT(starts(true), testing::ExitedWithCode(0), "");
}

// Room for one thread but not two: the tasks object is never made, and the first thread is joined
// before the error reaches the caller, so its task has run to the end.
TEST(ThreadDeathTest, FailedTaskStartJoinsTheThreadsAlreadyStarted) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto starts = [] {
        SlowTask first, second;
        pthread_attr_t attributes;
        size_t stack = 0;
        pthread_attr_init(&attributes);
        pthread_attr_getstacksize(&attributes, &stack);
        pthread_attr_destroy(&attributes);
        capAddressSpace(stack + stack / 2);
        try {
            ParallelTasks tasks({&first, &second});
        } catch (const EngineError&) {
            _exit(first.isFinished() && !second.isFinished() ? 0 : 4);
        }
        _exit(5);
    };
    EXPECT_EXIT(starts(), testing::ExitedWithCode(0), "");
}
#endif
