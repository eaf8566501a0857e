#include "MainThread.h"

#include <mutex>
#include <utility>
#include <vector>

namespace MainThread {

namespace {

std::mutex s_lock;
std::vector<std::function<void()>> s_posted;

} // namespace

void post(std::function<void()> task) {
    const std::lock_guard<std::mutex> hold(s_lock);
    s_posted.push_back(std::move(task));
}

int runPosted() {
    std::vector<std::function<void()>> ready;
    {
        const std::lock_guard<std::mutex> hold(s_lock);
        ready.swap(s_posted);
    }
    // Outside the lock: a task may post again, and that one waits for the next frame.
    for (std::function<void()>& task : ready)
        task();
    return static_cast<int>(ready.size());
}

} // namespace MainThread
