/*
 * Polls a condition on the calling thread against a steady clock, so changes to the system time
 * don't stretch or cut the wait.
 */
#include "support/Wait.h"

#include <thread>

namespace testsupport {

testing::AssertionResult waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout,
                                   const std::function<std::string()>& lastSeen) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        // Checked once more after the deadline: a slow check must not lose the last chance.
        const bool late = std::chrono::steady_clock::now() >= deadline;
        if (condition()) {
            return testing::AssertionSuccess();
        }
        // The time was taken before the check, so a condition that holds succeeds even past the
        // deadline, and a zero timeout still checks exactly once.
        if (late) {
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    testing::AssertionResult failure = testing::AssertionFailure();
    failure << "still not so after " << timeout.count() << " ms";
    if (lastSeen) {
        failure << "; last seen: " << lastSeen();
    }
    return failure;
}

} // namespace testsupport
