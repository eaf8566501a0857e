// Built with ThreadSanitizer: a race on the log's state ends the program with a report.

#include "Utils.h"

#include <gtest/gtest.h>

#include <sstream>
#include <thread>

namespace {

// The HTTP server's threads log while the main thread opens and closes sections of the log.
TEST(LogThreads, printingWhileTheMainThreadIndents) {
    constexpr int LINES = 2000;
    Utils::resetIndentation();
    testing::internal::CaptureStdout();
    std::thread server([] {
        for (int i = 0; i < LINES; ++i) {
            Utils::print("served\n");
        }
    });
    for (int i = 0; i < LINES; ++i) {
        Utils::indentLog();
        Utils::unindentLog();
    }
    server.join();
    std::istringstream log(testing::internal::GetCapturedStdout());
    // Each line is whole, at one of the two levels the main thread went through.
    int count = 0;
    for (std::string line; std::getline(log, line); ++count) {
        ASSERT_TRUE(line == "served" || line == "  served") << '"' << line << '"';
    }
    EXPECT_EQ(count, LINES);
    EXPECT_EQ(Utils::getLogIndentation(), 0);
}

} // namespace
