#pragma once

#include <chrono>
#include <cstdint>
#include <ostream>
#include <string>
#include <type_traits>
#include <vector>

/// Regression tests for a game on the engine: run the game on a recorded session and compare the
/// frames it draws with reference pictures. Works with any test framework; with GoogleTest:
///
///     const auto run = PipspireTestKit::replay({.program = "./mygame", .recording = "session.psr",
///                                               .frames = {60, 120}, .screenshotDir = "shots"});
///     ASSERT_TRUE(run);
///     EXPECT_TRUE(PipspireTestKit::compareScreenshots("shots", "reference", {60, 120}));
///
/// A failing expectation prints the reason: the replay's log, or for each frame that differs the
/// number of pixels, the largest difference and the picture that shows them. The game draws
/// off-screen and needs no X server; each replay gets a fresh HOME of its own.
namespace testing {
class AssertionResult;
}

namespace PipspireTestKit {

/// What a check found: true when it passed, with the reason when it did not. Streams into a
/// failure message (`EXPECT_TRUE(o) << o`), and GoogleTest's EXPECT_TRUE and ASSERT_TRUE print
/// the reason by themselves.
struct Outcome {
    bool passed = false;
    std::string message;
    explicit operator bool() const { return passed; }
    friend std::ostream& operator<<(std::ostream& out, const Outcome& o) { return out << o.message; }
    /// GoogleTest's result with the reason in it; only instantiated by a test that uses GoogleTest.
    template <typename Result>
    requires std::is_same_v<Result, ::testing::AssertionResult>
    operator Result() const {
        Result result(passed);
        result << message;
        return result;
    }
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
    /// "NAME=value" pairs added to the game's environment. Unless the test's own environment or
    /// these name ALSOFT_DRIVERS or ALSOFT_CONF, the game plays its sound into OpenAL Soft's null device: a replay
    /// checks which sounds start, not what they sound like, and a CI container has no sound card.
    std::vector<std::string> environment;
    /// More arguments for the game, after the replay's own.
    std::vector<std::string> arguments;
    /// A replay that runs longer is ended and fails.
    std::chrono::milliseconds timeout = std::chrono::seconds(300);
    /// Off-screen, with no X server (the engine's --headless): the same pixels as a window with
    /// Mesa's renderers. false: in a window on DISPLAY.
    bool headless = true;
    /// The replay draws only the frames whose pictures are saved, and runs every frame's update as
    /// recorded. A game whose drawing changes what it does (it reads the clock or draws random
    /// numbers while drawing, or reads back pixels) needs every frame drawn (--draw-every-frame):
    /// its replay otherwise stops with "went another way at frame N".
    bool drawEveryFrame = false;
    /// The game runs with HOME set to a new empty folder, removed afterwards, so that what it saves
    /// and reads there (best scores, settings) is never the player's. false: the test's own HOME. A
    /// HOME given in environment is used as it is.
    bool freshHome = true;
};

/// What replay() saw of the run.
struct ReplayRun : Outcome {
    /// The exit status, or -1 when the game was ended by a signal or the timeout.
    int exitStatus = -1;
    /// Everything the game wrote on its standard output and error.
    std::string log;
    /// How long the replay took.
    std::chrono::milliseconds duration{0};
    /// The frames of the recording and those the replay drew; -1 when the game did not say (it
    /// ended early, or its engine is older than the report).
    int64_t framesReplayed = -1;
    int64_t framesDrawn = -1;
};

/// Runs the game on the recording and waits for it to end. Passes when it ended with status 0,
/// which a replay does at the end of its recording. Its message says how it went: "replayed N
/// frames, drew M, in T ms", and on a failure the exit status and the game's log.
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
/// differs goes beside the actual one, as frame-NNNNNN.diff.png. Difference pictures left in
/// actualDir by an earlier run are removed first. The message names each frame that differs.
Outcome compareScreenshots(const std::string& actualDir, const std::string& referenceDir,
                           const std::vector<int64_t>& frames, int tolerance = 0);

} // namespace PipspireTestKit
