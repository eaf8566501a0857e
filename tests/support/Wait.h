#pragma once

#include <chrono>
#include <functional>
#include <string>

#include <gtest/gtest.h>

namespace testsupport {

// Polls the condition until it holds or the timeout passes. A wait that runs out fails with what
// lastSeen reports at that moment, so a failure tells what the test saw instead of only "false".
testing::AssertionResult waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout,
                                   const std::function<std::string()>& lastSeen = {});

} // namespace testsupport
