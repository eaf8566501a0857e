// A game built outside the tree tests itself with the engine's test kit: the engine installed
// into a prefix, examples/standalone configured with its test, built, and its own ctest run, which
// replays the game's committed session and compares the frames with its reference pictures, with no
// X server.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <sys/wait.h>

namespace fs = std::filesystem;

namespace {

const fs::path WORK = WORK_DIR;

// Runs a shell command; its exit status and everything it printed.
std::pair<int, std::string> shell(const std::string& command) {
    std::string output;
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (pipe == nullptr) {
        return {-1, "cannot run " + command};
    }
    char buffer[4096];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) {
        output += buffer;
    }
    const int status = pclose(pipe);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, "$ " + command + "\n" + output};
}

TEST(StandaloneReplay, theGameReplaysItsRecordedSessionInItsOwnTest) {
    std::error_code ignored;
    fs::remove_all(WORK, ignored);
    const std::string cmake = "'" CMAKE_COMMAND_PATH "'";
    const fs::path prefix = WORK / "prefix", build = WORK / "build";
    std::string configure = cmake + " -S '" EXAMPLE_SOURCE_DIR "' -B '" + build.string() +
                            "' -G '" BUILD_GENERATOR "' -DMYGAME_TESTS=ON -DCMAKE_PREFIX_PATH='" +
                            prefix.string() + "' -DCMAKE_CXX_COMPILER='" CXX_COMPILER "'";
    if (std::string(CXX_LAUNCHER).size() > 0) {
        configure += " -DCMAKE_CXX_COMPILER_LAUNCHER='" CXX_LAUNCHER "'";
    }
    for (const std::string& step :
         {cmake + " --install '" ENGINE_BINARY_DIR "' --prefix '" + prefix.string() + "'", configure,
          cmake + " --build '" + build.string() + "'"}) {
        const auto [status, output] = shell(step);
        ASSERT_EQ(status, 0) << output;
    }
    // The game's test replays off-screen: it passes on a machine with no X server, as in a CI
    // container.
    const auto [status, output] =
        shell("cd '" + build.string() + "' && env -u DISPLAY ctest --output-on-failure");
    EXPECT_EQ(status, 0) << output;
    EXPECT_NE(output.find("100% tests passed, 0 tests failed out of 1"), std::string::npos) << output;
    // The pictures the replay drew are there to look at.
    EXPECT_TRUE(fs::exists(build / "replayed" / "frame-000120.png")) << output;
}

} // namespace
