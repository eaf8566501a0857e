#include "FetchPool.h"

#include "TlsChannel.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace FetchPool {

namespace {

// Shared with the threads, so that one still stuck in a lookup when the wait at the end runs out
// touches nothing freed.
struct State {
    std::mutex lock;
    std::condition_variable work;
    std::condition_variable settled;
    std::deque<Job> queue;
    std::map<std::uint64_t, std::function<void()>> running;
    std::uint64_t nextId = 0;
    int threads = 0;
    int idle = 0;
    bool ending = false;

    // Held while a result is handed on; once ended is set nothing is handed on any more.
    std::mutex gate;
    bool ended = false;

    void cancelEverything() {
        for (Job& job : queue)
            if (job.cancel)
                job.cancel();
        queue.clear();
        for (auto& [id, cancel] : running)
            if (cancel)
                cancel();
    }
};

// The pool's state as the thread running a job sees it, even after the pool itself is gone.
thread_local State* t_state = nullptr;

void serve(const std::shared_ptr<State>& state) {
    t_state = state.get();
    std::unique_lock<std::mutex> hold(state->lock);
    for (;;) {
        ++state->idle;
        state->work.wait(hold, [&] { return state->ending || !state->queue.empty(); });
        --state->idle;
        if (state->ending)
            break;
        Job job = std::move(state->queue.front());
        state->queue.pop_front();
        const std::uint64_t id = ++state->nextId;
        state->running[id] = job.cancel;
        hold.unlock();
        job.run();
        // The job's captures go here, outside the lock.
        job = Job();
        hold.lock();
        state->running.erase(id);
        state->settled.notify_all();
    }
    --state->threads;
    state->settled.notify_all();
}

// A function's own static: made at the first fetch, so it is destroyed before anything made
// earlier, the main thread's queue among them.
class Pool {
public:
    // The TLS library ends at exit after this pool, so the threads it joins free their TLS state.
    Pool() { TlsChannel::prepare(); }

    ~Pool() {
        {
            const std::lock_guard<std::mutex> gate(m_state->gate);
            m_state->ended = true;
        }
        std::unique_lock<std::mutex> hold(m_state->lock);
        m_state->ending = true;
        m_state->cancelEverything();
        m_state->work.notify_all();
        const bool allEnded = m_state->settled.wait_for(hold, std::chrono::milliseconds(END_WAIT_MS),
                                                        [&] { return m_state->threads == 0; });
        hold.unlock();
        for (std::thread& thread : m_threads) {
            if (allEnded)
                thread.join();
            else
                thread.detach();
        }
    }

    std::shared_ptr<State> m_state = std::make_shared<State>();
    std::vector<std::thread> m_threads;
};

Pool& pool() {
    static Pool instance;
    return instance;
}

} // namespace

void submit(Job job) {
    Pool& owner = pool();
    State& state = *owner.m_state;
    const std::lock_guard<std::mutex> hold(state.lock);
    state.queue.push_back(std::move(job));
    if (static_cast<int>(state.queue.size()) > state.idle && state.threads < THREADS) {
        ++state.threads;
        owner.m_threads.emplace_back(serve, owner.m_state);
    }
    state.work.notify_one();
}

void cancelAll(int waitMs) {
    State& state = *pool().m_state;
    std::unique_lock<std::mutex> hold(state.lock);
    state.cancelEverything();
    state.settled.wait_for(hold, std::chrono::milliseconds(waitMs), [&] { return state.running.empty(); });
}

bool handOver(const std::function<void()>& hand) {
    State& state = t_state != nullptr ? *t_state : *pool().m_state;
    const std::lock_guard<std::mutex> gate(state.gate);
    if (state.ended)
        return false;
    hand();
    return true;
}

int threadCount() {
    State& state = *pool().m_state;
    const std::lock_guard<std::mutex> hold(state.lock);
    return state.threads;
}

} // namespace FetchPool
