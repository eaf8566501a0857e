/*
 * Runs a group's simplify with standard output captured and turns the text into one LogLine per
 * stage line plus the summary's numbers. A line that fits neither form fails the calling test.
 */
#pragma once

#include <gtest/gtest.h>

#include <regex>
#include <sstream>
#include <string>
#include <vector>

// The lines GroupOfQuads::simplify logs, read back into their stages, counts and summary.
namespace MeshTestLog {

struct LogLine {
    std::string address;
    int stage;
    long long value; // -1 when the stage carries none
};

struct SimplifyLog {
    std::vector<LogLine> stages;
    std::string summaryAddress;
    // They stay at -1 when no summary was logged, which keeps that apart from a summary reporting
    // 0.
    int removed = -1, initial = -1, passes = -1;
};

inline SimplifyLog parseLog(const std::string& text) {
    SimplifyLog log;
    const std::regex stageLine(R"(=> (\S+) ([0-7]) \d+(?: (\d+))?)");
    const std::regex summaryLine(R"(Removed for (\S+): (\d+) / (\d+) \(looped (\d+) times, took \d+ ms\))");
    std::istringstream lines(text);
    std::string line;
    std::smatch m;
    while (std::getline(lines, line)) {
        // The whole line must match. "=> 0x1 3 12 40" gives stage 3 and value 40; the 12 is
        // matched but dropped.
        if (std::regex_match(line, m, stageLine)) {
            log.stages.push_back({m[1], std::stoi(m[2]), m[3].matched ? std::stoll(m[3]) : -1});
        } else if (std::regex_match(line, m, summaryLine)) {
            log.summaryAddress = m[1];
            log.removed = std::stoi(m[2]);
            log.initial = std::stoi(m[3]);
            log.passes = std::stoi(m[4]);
        } else {
            ADD_FAILURE() << "unexpected log line: " << line;
        }
    }
    // getline accepts an unfinished last line, so its line end is checked here.
    EXPECT_TRUE(text.empty() || text.back() == '\n');
    return log;
}

template <typename Group> SimplifyLog simplifyLogged(Group& group, bool secondDirection) {
    testing::internal::CaptureStdout();
    group.simplify(secondDirection);
    return parseLog(testing::internal::GetCapturedStdout());
}

} // namespace MeshTestLog
