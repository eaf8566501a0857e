#include "MainThread.h"

#include "Session.h"

#include <chrono>
#include <condition_variable>
#include <iterator>
#include <mutex>
#include <utility>
#include <vector>

namespace MainThread {

namespace {

// How long a replay waits for a result that its recording handed over in this frame.
constexpr auto LATE_RESULT_WAIT = std::chrono::seconds(30);

struct Queue {
    std::mutex lock;
    std::condition_variable arrived;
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
            q.arrived.notify_all();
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
        std::unique_lock<std::mutex> hold(q.lock);
        size_t take = q.posted.size();
        // A replay hands results over in the frames its recording did, waiting for late ones.
        if (const std::optional<size_t> recorded =
                Session::isActive() ? Session::recordedHandover(q.posted.size()) : std::nullopt) {
            if (!q.arrived.wait_for(hold, LATE_RESULT_WAIT, [&] { return q.posted.size() >= *recorded; })) {
                const size_t waiting = q.posted.size();
                hold.unlock();
                Session::handoverLate(*recorded, waiting);
            }
            take = *recorded;
        }
        ready.assign(std::make_move_iterator(q.posted.begin()),
                     std::make_move_iterator(q.posted.begin() + static_cast<std::ptrdiff_t>(take)));
        q.posted.erase(q.posted.begin(), q.posted.begin() + static_cast<std::ptrdiff_t>(take));
    }
    if (Session::isActive() && !ready.empty()) {
        Session::handedOver(ready.size());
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
