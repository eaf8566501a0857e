/*
 * Wraps POSIX threads and one process-wide semaphore used as a lock. Both ways of starting a
 * thread share one routine; a thread is either joined by its owner's destructor or detached, never
 * both. initSemaphore must run before the first claim, and deinitSemaphore after the last release.
 */
#include "Threading.h"

#include "Utils.h"

#include <cerrno>
#include <pthread.h>

namespace Threading {

sem_t mutex;

struct ThreadRecord {
    pthread_attr_t attributes;
    pthread_t id;
    // True while the thread still has to be joined or detached, which may happen only once.
    bool joinable = false;
};

namespace {

void startThread(ThreadRecord& record, void* (*function)(void*), void* argument, bool detached) {
    if (pthread_attr_init(&record.attributes) != 0)
        Utils::dieErrorMessageToUser("error during arguments initialisation (pthread_attr).");
    if (detached)
        pthread_attr_setdetachstate(&record.attributes, PTHREAD_CREATE_DETACHED);
    const int created = pthread_create(&record.id, &record.attributes, function, argument);
    if (created != 0) {
        // When this throws from the constructor, ~Thread does not run, so the attributes are
        // released here.
        pthread_attr_destroy(&record.attributes);
        Utils::dieErrorMessageToUser("error during the creation of the new thread.");
    }
    record.joinable = !detached;
}

} // namespace

Thread::Thread(void* (*function)(void*), void* argument) : m_record(std::make_unique<ThreadRecord>()) {
    startThread(*m_record, function, argument, false);
}

Thread::~Thread() {
    if (m_record->joinable)
        pthread_join(m_record->id, nullptr);
    pthread_attr_destroy(&m_record->attributes);
}

void Thread::detach() {
    if (m_record->joinable)
        pthread_detach(m_record->id);
    m_record->joinable = false;
}

void Thread::createThread(void* (*function)(void*), void* argument) {
    // A local record is enough: pthread_create has finished with the attributes and id when it
    // returns.
    ThreadRecord record;
    startThread(record, function, argument, true);
    pthread_attr_destroy(&record.attributes);
}

int Thread::initSemaphore() {
    // The count starts at 1, so one claim passes and the next waits for a release.
    return sem_init(&mutex, 0, 1);
}

int Thread::claimSemaphore() {
    // A signal landing on the waiting thread must not pass for a granted lock.
    int result;
    do {
        result = sem_wait(&mutex);
    } while (result != 0 && errno == EINTR);
    return result;
}

int Thread::releaseSemaphore() {
    return sem_post(&mutex);
}

int Thread::deinitSemaphore() {
    return sem_destroy(&mutex);
}

void Thread::sleepCurrentThread(int milliseconds) {
    // A negative wait would wrap into a sleep of weeks.
    Utils::sleepMs(milliseconds > 0 ? static_cast<unsigned>(milliseconds) : 0u);
}

} // namespace Threading
