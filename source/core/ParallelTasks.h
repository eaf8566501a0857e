#pragma once

#include <atomic>
#include <vector>

namespace Threading {

class Thread;

/// A unit of work run on its own thread by ParallelTasks. The task sets m_finished itself when its
/// work is done; the flag is atomic because another thread polls it.
class ParamThreadInterface {
public:
    virtual void run() = 0;
    virtual ~ParamThreadInterface() = default;

    bool isFinished() const { return m_finished.load(std::memory_order_acquire); }

protected:
    std::atomic<bool> m_finished{false};
};

/// Runs each task on a thread of its own, all started at once.
class ParallelTasks {
public:
    /// The tasks are borrowed, not owned, and must outlive their threads.
    explicit ParallelTasks(std::vector<ParamThreadInterface*> tasks);
    /// Does not wait: threads still running are left to finish on their own.
    ~ParallelTasks();

    ParallelTasks(const ParallelTasks&) = delete;
    ParallelTasks& operator=(const ParallelTasks&) = delete;

    bool isFinished() const;
    /// Joins every thread; a second call has nothing left to join.
    void waitForTermination();

private:
    std::vector<ParamThreadInterface*> m_tasks;
    std::vector<Thread*> m_threads;
};

} // namespace Threading
