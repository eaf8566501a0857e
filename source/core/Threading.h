#pragma once

#include <memory>
#include <semaphore.h>

namespace Threading {

/// The one process-wide lock offered by the engine; a binary semaphore, so it is not re-entrant.
extern sem_t mutex;

struct ThreadRecord;

/// A POSIX thread that runs from construction and is joined when the object is deleted.
class Thread {
public:
    /// Raises EngineError on the calling thread when the thread cannot be started.
    Thread(void* (*function)(void*), void* argument);
    ~Thread();

    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;

    /// Lets the thread finish on its own: the destructor then returns without waiting for it.
    void detach();

    /// Starts a thread that nobody waits for; the system releases it when its function returns.
    static void createThread(void* (*function)(void*), void* argument);

    static int initSemaphore();
    static int claimSemaphore();
    static int releaseSemaphore();
    static int deinitSemaphore();

    static void sleepCurrentThread(int milliseconds);

private:
    std::unique_ptr<ThreadRecord> m_record;
};

} // namespace Threading
