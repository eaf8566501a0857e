#include "MainThread.h"

#include <mutex>
#include <utility>
#include <vector>

namespace MainThread {

namespace {

struct Queue {
    std::mutex lock;
    std::vector<std::function<void()>> posted;
    bool closed = false;
};

// Never destroyed: a detached thread may post while static objects are torn down at exit.
Queue& queue() {
    static Queue* q = new Queue;
    return *q;
}

} // namespace

bool post(std::function<void()> task) {
    Queue& q = queue();
    {
        const std::lock_guard<std::mutex> hold(q.lock);
        if (!q.closed) {
            q.posted.push_back(std::move(task));
            return true;
        }
    }
    // Destroyed here, outside the lock: what it holds may post or log in its destructor.
    task = nullptr;
    return false;
}

int runPosted() {
    Queue& q = queue();
    std::vector<std::function<void()>> ready;
    {
        const std::lock_guard<std::mutex> hold(q.lock);
        ready.swap(q.posted);
    }
    // Outside the lock: a task may post again, and that one waits for the next frame.
    for (std::function<void()>& task : ready)
        task();
    return static_cast<int>(ready.size());
}

void close() {
    Queue& q = queue();
    std::vector<std::function<void()>> dropped;
    {
        const std::lock_guard<std::mutex> hold(q.lock);
        q.closed = true;
        dropped.swap(q.posted);
    }
}

void open() {
    Queue& q = queue();
    const std::lock_guard<std::mutex> hold(q.lock);
    q.closed = false;
}

} // namespace MainThread
