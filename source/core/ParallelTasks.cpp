/*
 * Gives each borrowed task a Thread and offers two ways to part from it: waitForTermination joins
 * by deleting the Thread objects, while the destructor detaches them first so that deleting does
 * not wait.
 */
#include "ParallelTasks.h"

#include "Threading.h"

namespace Threading {

namespace {

void* runTask(void* task) {
    static_cast<ParamThreadInterface*>(task)->run();
    return nullptr;
}

} // namespace

ParallelTasks::ParallelTasks(std::vector<ParamThreadInterface*> tasks) : m_tasks(std::move(tasks)) {
    m_threads.reserve(m_tasks.size());
    try {
        for (ParamThreadInterface* task : m_tasks)
            m_threads.push_back(new Thread(runTask, task));
    } catch (...) {
        // The caller gets the error and no object, so nobody else could join what already started.
        waitForTermination();
        throw;
    }
}

ParallelTasks::~ParallelTasks() {
    for (Thread* thread : m_threads) {
        thread->detach();
        delete thread;
    }
}

// Asks the tasks' own flags, not the threads, so a thread may still be returning when this turns
// true; without tasks it is true at once.
bool ParallelTasks::isFinished() const {
    for (const ParamThreadInterface* task : m_tasks)
        if (!task->isFinished())
            return false;
    return true;
}

void ParallelTasks::waitForTermination() {
    for (Thread* thread : m_threads)
        delete thread;
    m_threads.clear();
}

} // namespace Threading
