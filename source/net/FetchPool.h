#pragma once

#include <functional>

/// The threads that run background fetches: a few, started as the queue needs them and kept, so
/// that a burst of fetches costs a queue rather than a thread each. At the process's end every
/// fetch still queued or running is cancelled and the threads are awaited, briefly; from then on
/// nothing a fetch does reaches the main thread or the log.
namespace FetchPool {

constexpr int THREADS = 8;
/// How long the end of the process, or cancelAll, waits for running fetches to notice.
constexpr int END_WAIT_MS = 2000;

/// One fetch as the pool runs it.
struct Job {
    std::function<void()> run;
    /// Makes a running job return soon; may be called from any thread, more than once.
    std::function<void()> cancel;
};

/// Queues the job; jobs start in the order they came.
void submit(Job job);
/// Cancels every job, dropping the queued ones unrun, and waits at most waitMs for the running ones
/// to return. The pool takes new jobs afterwards.
void cancelAll(int waitMs = END_WAIT_MS);
/// Calls hand unless the process is ending (then false), holding off the end until it returns: a
/// job hands its result on through this, and never after the end has begun.
bool handOver(const std::function<void()>& hand);
/// Threads started so far (never more than THREADS).
int threadCount();

} // namespace FetchPool
