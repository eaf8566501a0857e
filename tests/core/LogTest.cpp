/*
 * Checks the engine's log through the text that reaches standard output: a test sets an
 * indentation level, starts a capture, logs through Utils and compares what was captured with the
 * exact expected text. The indentation level and the log level are shared by the whole process, so
 * they have to be back at 0 and DEBUG for the next test. A fatal error is both logged and thrown
 * as an EngineError, and the tests look at both sides. Paths that end the process run in a child
 * started by EXPECT_EXIT, which checks the exit status.
 */
#include "EngineError.h"
#include "StackWalker.h"
#include "Utils.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>
#include <unistd.h>
#include <vector>

using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

namespace {

// Every log test starts and ends at level 0 so a failing one cannot shift the others' output.
class LogTest : public testing::Test {
protected:
    void SetUp() override { Utils::resetIndentation(); }
    void TearDown() override { Utils::resetIndentation(); }
};

// A file that cannot be opened gives an empty string, so a missing trace shows up as failed checks
// on its text and not as an exception.
std::string readWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    return content.str();
}

// The process id keeps test programs running side by side from writing over each other's file.
std::string tempPath(const char* stem) {
    return testing::TempDir() + stem + "-" + std::to_string(getpid()) + ".txt";
}

} // namespace

TEST_F(LogTest, IndentationPrecedesEveryPieceButNotInnerLines) {
    struct Case {
        int level;
        const char* text;
        const char* expected;
    };
    const Case cases[] = {
        {0, "abc", "abc"},
        {2, "abc", "    abc"},
        {1, "a\nb\n", "  a\nb\n"},
        {-1, "abc", "abc"},
    };
    // At most one of the two loops runs: level 2 indents twice and gives four spaces, two a level,
    // while level -1 unindents once from 0 and must still print without indentation.
    for (const Case& c : cases) {
        Utils::resetIndentation();
        for (int i = 0; i < c.level; ++i) {
            Utils::indentLog();
        }
        for (int i = 0; i > c.level; --i) {
            Utils::unindentLog();
        }
        CaptureStdout();
        Utils::print(c.text);
        EXPECT_EQ(GetCapturedStdout(), c.expected) << "level " << c.level;
    }
}

TEST_F(LogTest, OtherPrintFormsGoThroughTheSameIndentation) {
    Utils::indentLog();
    CaptureStdout();
    Utils::print(-42);
    // The expected text has this piece as "wx": the character outside ASCII does not reach the
    // log.
    Utils::print(L"w\u00e9x");
    Utils::print(std::string("s"));
    EXPECT_EQ(GetCapturedStdout(), "  -42  wx  s");
}

// A label is printed before indentLog goes deeper and after unindentLog has come back, so a pair
// lines up: "inner" and "end inner" stand at level one, the "y" between them at level two.
TEST_F(LogTest, LabelsOpenAndCloseAtTheSameDepth) {
    CaptureStdout();
    Utils::indentLog("A");
    Utils::print("x\n");
    Utils::indentLog("inner");
    Utils::print("y\n");
    Utils::unindentLog("end inner");
    Utils::unindentLog("B");
    // The label and its newline are two pieces, so a nested label carries the indentation twice.
    EXPECT_EQ(GetCapturedStdout(), "A\n  x\n  inner  \n    y\n  end inner  \nB\n");
    EXPECT_EQ(Utils::getLogIndentation(), 0);
}

TEST_F(LogTest, WarningIsThreeIndentedPieces) {
    Utils::indentLog();
    CaptureStdout();
    Utils::warningMessageToUser("x");
    // The pieces are "WARNING: ", "x" and the newline, each with two spaces in front, which gives
    // three spaces before the x and two before the end of the line.
    EXPECT_EQ(GetCapturedStdout(), "  WARNING:   x  \n");
}

// Warnings and errors are written whole, so lines logged by several threads at once never
// share a line of the log.
TEST_F(LogTest, LinesFromSeveralThreadsStayWhole) {
    // At level 1 the pieces inside a warning carry indentation too, and the pattern below counts
    // on it. The level set here also holds for the threads started later.
    Utils::indentLog();
    CaptureStdout();
    constexpr int THREADS = 4, LINES = 2000;
    std::vector<std::thread> threads;
    for (int t = 0; t < THREADS; ++t) {
        threads.emplace_back([t] {
            const std::string name = "thread" + std::to_string(t);
            for (int i = 0; i < LINES; ++i) {
                if (i % 3 == 0) {
                    Utils::warningMessageToUser(name);
                } else if (i % 3 == 1) {
                    // An exception that leaves a thread's function ends the whole program, so each
                    // error is caught where it is raised.
                    try {
                        Utils::dieErrorMessageToUser(name);
                    } catch (const EngineError&) {
                    }
                } else {
                    // The newline goes in the same call as the name: in a call of its own it would
                    // be a separate piece, and another thread's line could come between.
                    Utils::print(name + "\n");
                }
            }
        });
    }
    // The threads have to be done before the capture is read, or their last lines would be missing
    // from it.
    for (std::thread& thread : threads) {
        thread.join();
    }
    std::istringstream log(GetCapturedStdout());
    // The {3} is the one space after the colon plus the two that indent the next piece. Warnings
    // and errors end in the two spaces before their newline, plain prints do not. \d takes one
    // digit, so THREADS may not exceed 10.
    const std::regex whole(R"(  (WARNING|ERROR): {3}thread\d  |  thread\d)");
    std::string line;
    int lines = 0, broken = 0;
    while (std::getline(log, line)) {
        ++lines;
        broken += std::regex_match(line, whole) ? 0 : 1;
    }
    EXPECT_EQ(lines, THREADS * LINES);
    EXPECT_EQ(broken, 0);
}

TEST_F(LogTest, FatalErrorLogsOnceAndThrowsWithFullText) {
    CaptureStdout();
    try {
        Utils::dieErrorMessageToUser("m");
        ADD_FAILURE() << "dieErrorMessageToUser returned";
    } catch (const EngineError& error) {
        // getMessage gives the bare text and getFullText the same text behind a fixed
        // introduction; the log gets only the bare one.
        EXPECT_EQ(error.getMessage(), "m");
        EXPECT_EQ(error.getFullText(),
                  "FATAL ERROR - Could not continue, please provide the message below to "
                  "the developer(s) for diagnosis: \nm");
    }
    EXPECT_EQ(GetCapturedStdout(), "ERROR: m\n") << "the error is one line, however it is caught";
}

TEST_F(LogTest, FatalErrorAtDepthIndentsEachPiece) {
    Utils::indentLog();
    CaptureStdout();
    EXPECT_THROW(Utils::dieErrorMessageToUser("m"), EngineError);
    EXPECT_EQ(GetCapturedStdout(), "  ERROR:   m  \n");
}

TEST_F(LogTest, EngineErrorCopiesKeepTheMessage) {
    CaptureStdout();
    EngineError original("first");
    EngineError copy(original);
    EngineError assigned("second");
    assigned = original;
    // The capture only keeps anything logged while the errors were built out of the test's output,
    // so its text is dropped.
    GetCapturedStdout();
    EXPECT_EQ(copy.getMessage(), "first");
    EXPECT_EQ(assigned.getFullText(), original.getFullText());
}

TEST_F(LogTest, ReportingAssertionRaisesWithLineAndFile) {
    CaptureStdout();
    // The form with line and file throws where the one with only a condition ends the process, so
    // it can be tested without a child.
    EXPECT_NO_THROW(Utils::assertion(12, "here.cpp", true));
    try {
        Utils::assertion(12, "here.cpp", false);
        ADD_FAILURE() << "assertion returned";
    } catch (const EngineError& error) {
        EXPECT_EQ(error.getMessage(), "Assertion failed at line 12 of file here.cpp");
    }
    GetCapturedStdout();
}

TEST_F(LogTest, TrueAssertionDoesNothing) {
    CaptureStdout();
    Utils::assertion(true);
    EXPECT_EQ(GetCapturedStdout(), "");
}

// The child sends its standard output to a file so the parent can read the trace it printed.
TEST(AssertionDeathTest, FalseAssertionPrintsTheStackAndExitsWithOne) {
    const std::string path = tempPath("assertion-trace");
    EXPECT_EXIT(
        {
            if (!std::freopen(path.c_str(), "w", stdout)) {
                // Status 7 tells a redirect that failed from the status 1 that the assertion has
                // to give.
                std::_Exit(7);
            }
            Utils::print("before\n");
            Utils::assertion(false);
        },
        testing::ExitedWithCode(1), "");
    const std::string trace = readWholeFile(path);
    std::remove(path.c_str());

    // rfind from position 0 can match only at the start, so this asks whether the trace begins
    // with the text.
    EXPECT_EQ(trace.rfind("before\nCall stack from ", 0), 0u) << trace;
    EXPECT_TRUE(std::regex_search(trace, std::regex("Call stack from [^\n]*StackWalker\\.cpp:[0-9]+:\n")))
        << trace;
    // -rdynamic gives the frames their names; the trace routine's own frame is left out.
    EXPECT_NE(trace.find("\n    "), std::string::npos) << trace;
    // The frames carry mangled names: _ZN5Utils begins those of functions inside Utils, and
    // _Z10printTracev is printTrace() itself.
    EXPECT_NE(trace.find("_ZN5Utils"), std::string::npos) << trace;
    EXPECT_EQ(trace.find("_Z10printTracev"), std::string::npos) << trace;
    // Drops everything up to the newline that ends the "Call stack" line, so that only frame lines
    // are left.
    std::istringstream lines(trace.substr(trace.find('\n', trace.find("Call stack")) + 1));
    std::string line;
    int frames = 0;
    while (std::getline(lines, line)) {
        EXPECT_EQ(line.rfind("    ", 0), 0u) << line;
        ++frames;
    }
    EXPECT_GE(frames, 3);
}

TEST(AssertionDeathTest, DieExitsWithOneEvenOutsideAnAssertion) {
    // The child closes its own standard output first, so the exit status may not depend on being
    // able to log.
    EXPECT_EXIT(
        {
            std::fclose(stdout);
            Utils::die();
        },
        testing::ExitedWithCode(1), "");
}

TEST(StackWalkerTest, TraceLinesCarryNoLogIndentation) {
    // There is no LogTest fixture here, so the test sets the level to 0 itself, before and after.
    Utils::resetIndentation();
    Utils::indentLog();
    Utils::indentLog();
    CaptureStdout();
    printTrace();
    const std::string trace = GetCapturedStdout();
    Utils::resetIndentation();
    EXPECT_EQ(trace.rfind("Call stack from ", 0), 0u) << trace;
    // The caller's frame is listed by name, and TEST builds that name from the test's own.
    EXPECT_NE(trace.find("TraceLinesCarryNoLogIndentation"), std::string::npos) << trace;
}

// A game's own handler for standard exceptions sees the engine's too, with its message.
TEST_F(LogTest, EngineErrorIsAStandardExceptionWhoseWhatIsTheMessage) {
    CaptureStdout();
    try {
        Utils::dieErrorMessageToUser("the save file is corrupt");
        ADD_FAILURE() << "dieErrorMessageToUser returned";
    } catch (const std::exception& error) {
        EXPECT_STREQ(error.what(), "the save file is corrupt");
    }
    GetCapturedStdout();
    const EngineError copy(EngineError("kept"));
    // Read through the base class, so that it is the virtual what() that answers.
    const std::exception& asStandard = copy;
    EXPECT_STREQ(asStandard.what(), "kept");
}

// Which pieces each level lets through. The ctest environment sets no PIPSPIRE_LOG, so the game's
// choice is the one in force.
TEST_F(LogTest, LevelsLeaveOutTheDetailButNeverWarningsOrErrors) {
    ASSERT_EQ(std::getenv("PIPSPIRE_LOG"), nullptr);
    ASSERT_EQ(Utils::getLogLevel(), Utils::LogLevel::DEBUG) << "the whole log is the default";
    // The indents and unindents balance, so each run starts and ends at depth 0 and the results
    // differ only by what the level lets through.
    const auto logAll = [] {
        CaptureStdout();
        Utils::print("Init Engine...\n");
        Utils::indentLog();
        Utils::print("Loading image: data/x.png\n");
        Utils::indentLog("Loading sprite...");
        Utils::unindentLog("Loading sprite done.");
        Utils::print("Unloading texture: data/x.png (shared)\n");
        Utils::print(Utils::LogLevel::DEBUG, "Supported extensions: GL_A GL_B\n");
        // This plain print passes at WARNING where the other plain prints do not, so its text
        // decides its level.
        Utils::print("WARNING: written by hand\n");
        Utils::warningMessageToUser("w");
        Utils::unindentLog();
        try {
            Utils::dieErrorMessageToUser("Loading failed");
        } catch (const EngineError&) {
        }
        Utils::indentLog("Init ObjCuboid...");
        Utils::unindentLog("Init ObjCuboid done.");
        return GetCapturedStdout();
    };
    // The error passes although its text begins with "Loading", like lines that INFO holds back.
    const std::string warnings = "  WARNING: written by hand\n  WARNING:   w  \nERROR: Loading failed\n";
    const std::string info = "Init Engine...\n" + warnings + "Init ObjCuboid...\nInit ObjCuboid done.\n";
    struct Case {
        Utils::LogLevel level;
        std::string expected;
    };
    const Case cases[] = {
        {Utils::LogLevel::DEBUG,
         "Init Engine...\n  Loading image: data/x.png\n  Loading sprite...  \n  Loading sprite done.  \n"
         "  Unloading texture: data/x.png (shared)\n  Supported extensions: GL_A GL_B\n" +
             warnings + "Init ObjCuboid...\nInit ObjCuboid done.\n"},
        {Utils::LogLevel::INFO, info},
        {Utils::LogLevel::WARNING, warnings},
    };
    for (const Case& c : cases) {
        Utils::setLogLevel(c.level);
        EXPECT_EQ(Utils::getLogLevel(), c.level);
        EXPECT_EQ(logAll(), c.expected) << "level " << static_cast<int>(c.level);
        // A label that the level hides still has to move the depth, or later lines would be
        // indented wrongly.
        EXPECT_EQ(Utils::getLogIndentation(), 0);
    }
    // The fixture resets only the indentation, so the log level has to be put back here; the check
    // of the default above needs it too when the test is repeated.
    Utils::setLogLevel(Utils::LogLevel::DEBUG);
}
