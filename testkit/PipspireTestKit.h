#pragma once

#include <chrono>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

/// Regression tests for a game on the engine: run the game on a recorded session and compare the
/// frames it draws with reference pictures. Works with any test framework; with GoogleTest:
///
///     const auto run = PipspireTestKit::replay({.program = "./mygame", .recording = "session.psr",
///                                               .frames = {60, 120}, .screenshotDir = "shots"});
///     ASSERT_TRUE(run) << run;
///     EXPECT_TRUE(PipspireTestKit::compareScreenshots("shots", "reference", {60, 120})) << ...;
///
/// The game needs an X display (DISPLAY), as it does to be played.
namespace PipspireTestKit {

/// What a check found: true when it passed, with the reason when it did not. Streams into a
/// GoogleTest failure message.
struct Outcome {
    bool passed = false;
    std::string message;
    explicit operator bool() const { return passed; }
    friend std::ostream& operator<<(std::ostream& out, const Outcome& o) { return out << o.message; }
};

/// How to run the game for replay().
struct ReplayOptions {
    /// The game's executable.
    std::string program;
    /// The recorded session (made with the game's --record).
    std::string recording;
    /// Where the game runs: the folder that holds its data. Empty: the current folder.
    std::string workingDirectory;
    /// The frames to save, as frame-NNNNNN.png in screenshotDir (created when missing).
    std::vector<int64_t> frames;
    std::string screenshotDir;
    /// "NAME=value" pairs added to the game's environment.
    std::vector<std::string> environment;
    /// More arguments for the game, after the replay's own.
    std::vector<std::string> arguments;
    /// A replay that runs longer is ended and fails.
    std::chrono::milliseconds timeout = std::chrono::seconds(300);
};

/// What replay() saw of the run.
struct ReplayRun : Outcome {
    /// The exit status, or -1 when the game was ended by a signal or the timeout.
    int exitStatus = -1;
    /// Everything the game wrote on its standard output and error.
    std::string log;
    /// How long the replay took.
    std::chrono::milliseconds duration{0};
};

/// Runs the game on the recording and waits for it to end. Passes when it ended with status 0,
/// which a replay does at the end of its recording.
ReplayRun replay(const ReplayOptions& options);

/// The path of the picture of a frame in a folder, as the engine names it.
std::string screenshotPath(const std::string& dir, int64_t frame);

/// Compares two PNG files pixel by pixel: they pass when they have the same size and no colour
/// channel differs by more than tolerance (0: identical). On a failure a picture of the
/// differences is written to differencePath, if given: the reference dimmed, the differing
/// pixels in red.
Outcome comparePng(const std::string& actual, const std::string& reference, int tolerance = 0,
                   const std::string& differencePath = "");

/// comparePng for each frame's picture in the two folders; a difference picture for a frame that
/// differs goes beside the actual one, as frame-NNNNNN.diff.png.
Outcome compareScreenshots(const std::string& actualDir, const std::string& referenceDir,
                           const std::vector<int64_t>& frames, int tolerance = 0);

} // namespace PipspireTestKit
