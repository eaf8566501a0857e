// The test kit as a game's test uses it: pictures compared exactly or within a tolerance, with a
// difference picture on failure; a program run on a recording and judged by its exit status.
#include "Image.h"
#include "PipspireTestKit.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <iterator>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// GoogleTest builds a new fixture object for each test but the process id stays the same, so all
// tests here share one folder path in turn. TearDown must therefore empty it, or a test would find
// its predecessor's pictures and scripts. The process id keeps test programs running side by side
// apart.
struct TestKit : testing::Test {
    fs::path dir = fs::temp_directory_path() / ("testkit-" + std::to_string(getpid()));
    void SetUp() override { fs::create_directories(dir); }
    void TearDown() override { fs::remove_all(dir); }

    // A 4 x 3 grey picture, one pixel of it changed by delta in its red channel.
    fs::path picture(const std::string& name, int delta, int width = 4) const {
        // Three rows of three channels, every byte 100. The changed byte is 100 + delta, so delta
        // has to stay within -100 to 155 or the cast wraps it round to another difference.
        std::vector<unsigned char> rgb(static_cast<size_t>(width) * 3 * 3, 100);
        // The red byte of the pixel at x = 2, y = 1: with a width of 4 that is byte (4 + 2) * 3 =
        // 18. The width has to be at least 3 for the pixel to lie in that row.
        rgb[(1 * width + 2) * 3] = static_cast<unsigned char>(100 + delta);
        const fs::path path = dir / name;
        // An EXPECT, since the ASSERT macros return without a value and cannot be used in a
        // function that returns a path.
        EXPECT_TRUE(Image::writePng(path.string(), rgb.data(), width, 3, 3));
        return path;
    }
    // Each call overwrites the same game.sh, so only the latest body can be run, also through a
    // path returned earlier.
    fs::path script(const std::string& body) const {
        const fs::path path = dir / "game.sh";
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement. Linux refuses to execute a file that is still open for writing.
        std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
        fs::permissions(path, fs::perms::owner_all);
        return path;
    }
};

// One comparison: it passes when the size of delta, whatever its sign, is at most the tolerance.
struct Case {
    int delta;
    int tolerance;
    bool passes;
};

TEST_F(TestKit, PicturesPassWithinTheToleranceAndAFailureShowsWhere) {
    const fs::path reference = picture("reference.png", 0);
    // The rows sit on both sides of the limit: 5 passes at 5 and 6 does not. The row with -40
    // against 39 catches a comparison that forgets the sign, as -40 is less than 39 but 40 is not.
    const Case cases[] = {{0, 0, true}, {1, 0, false}, {5, 5, true}, {6, 5, false}, {-40, 39, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE("difference " + std::to_string(c.delta) + ", tolerance " + std::to_string(c.tolerance));
        const fs::path diff = dir / "diff.png";
        // The picture left by a failing row would otherwise still be there for the next passing
        // one: {1, 0} writes it and {5, 5} expects none.
        fs::remove(diff);
        const auto outcome = PipspireTestKit::comparePng(picture("actual.png", c.delta).string(),
                                                         reference.string(), c.tolerance, diff.string());
        EXPECT_EQ(static_cast<bool>(outcome), c.passes) << outcome;
        EXPECT_EQ(fs::exists(diff), !c.passes);
        if (!c.passes) {
            EXPECT_NE(outcome.message.find("in 1 of 12 pixels"), std::string::npos) << outcome;
            std::ifstream in(diff, std::ios::binary);
            const std::string png((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            const Image::Decoded shown =
                Image::decode(reinterpret_cast<const unsigned char*>(png.data()), png.size());
            ASSERT_EQ(shown.error, 0);
            // The decoded picture has four bytes a pixel and four pixels a row, so (2, 1) starts
            // at byte (4 + 2) * 4 = 24.
            const auto at = [&](int x, int y) {
                const unsigned char* p = &shown.pixels[(y * 4 + x) * 4];
                return std::vector<int>{p[0], p[1], p[2], p[3]};
            };
            // The differing channel is shown at full strength whether the difference was 1, 6 or
            // 40. All else is the picture darkened to a quarter, 100 becoming 25, so that the mark
            // stands out.
            EXPECT_EQ(at(2, 1), (std::vector<int>{255, 25, 25, 255}));
            EXPECT_EQ(at(0, 0), (std::vector<int>{25, 25, 25, 255}));
        }
    }
}

TEST_F(TestKit, PicturesOfAnotherSizeOrNoneAtAllFail) {
    const fs::path reference = picture("reference.png", 0);
    // No two channel values differ by more than 255, so with this tolerance only the size can make
    // the comparison fail.
    const auto wider =
        PipspireTestKit::comparePng(picture("wide.png", 0, 5).string(), reference.string(), 255);
    EXPECT_FALSE(wider);
    EXPECT_NE(wider.message.find("5x3 against 4x3"), std::string::npos) << wider;
    EXPECT_FALSE(PipspireTestKit::comparePng((dir / "missing.png").string(), reference.string()));
    // Six of the eight bytes of a PNG signature and nothing after them: the file exists but cannot
    // be decoded. It stands on the reference side, while the missing file above stood on the
    // actual side.
    std::ofstream(dir / "broken.png") << "\x89PNG\r\n";
    EXPECT_FALSE(PipspireTestKit::comparePng(reference.string(), (dir / "broken.png").string()));
}

TEST_F(TestKit, ScreenshotFoldersAreComparedFrameByFrame) {
    fs::create_directories(dir / "actual");
    fs::create_directories(dir / "reference");
    for (int64_t frame : {10, 20}) {
        // The picture is written in the test's folder and then moved to its frame's name, so a.png
        // is free again for the next round. Only frame 20 differs, by 9.
        fs::rename(picture("a.png", frame == 20 ? 9 : 0),
                   PipspireTestKit::screenshotPath((dir / "actual").string(), frame));
        fs::rename(picture("r.png", 0), PipspireTestKit::screenshotPath((dir / "reference").string(), frame));
    }
    // Frame 20 differs in the same folders, yet this passes because only the listed frames are
    // compared.
    EXPECT_TRUE(
        PipspireTestKit::compareScreenshots((dir / "actual").string(), (dir / "reference").string(), {10}));
    const auto both = PipspireTestKit::compareScreenshots((dir / "actual").string(),
                                                          (dir / "reference").string(), {10, 20});
    EXPECT_FALSE(both);
    EXPECT_NE(both.message.find("frame-000020.png"), std::string::npos) << both;
    // The difference picture lies beside the actual screenshot, and only for the frame that
    // failed.
    EXPECT_TRUE(fs::exists(dir / "actual" / "frame-000020.diff.png"));
    EXPECT_FALSE(fs::exists(dir / "actual" / "frame-000010.diff.png"));
}

// A failing expectation on a result prints its reason without being asked to, as a game's test
// writes it; a passing one prints nothing.
TEST_F(TestKit, AFailedComparisonSaysWhyInAPlainExpectation) {
    fs::create_directories(dir / "actual");
    fs::create_directories(dir / "reference");
    fs::rename(picture("a.png", 7), PipspireTestKit::screenshotPath((dir / "actual").string(), 5));
    fs::rename(picture("r.png", 0), PipspireTestKit::screenshotPath((dir / "reference").string(), 5));
    const auto outcome =
        PipspireTestKit::compareScreenshots((dir / "actual").string(), (dir / "reference").string(), {5});
    const std::string diff = (dir / "actual" / "frame-000005.diff.png").string();
    // The macro catches the failure raised inside it and passes only if there was exactly one,
    // non-fatal, whose message contains the text. The same outcome is checked three times, once
    // for each part of the message.
    EXPECT_NONFATAL_FAILURE(EXPECT_TRUE(outcome), "frame 5: ");
    EXPECT_NONFATAL_FAILURE(EXPECT_TRUE(outcome), "in 1 of 12 pixels (largest channel difference 7");
    EXPECT_NONFATAL_FAILURE(EXPECT_TRUE(outcome), "the differences are shown in " + diff);
    // The result also converts to GoogleTest's own type without a cast, and keeps its verdict.
    const testing::AssertionResult result = outcome;
    EXPECT_FALSE(result);
    EXPECT_TRUE(PipspireTestKit::comparePng(picture("same.png", 0).string(), picture("r.png", 0).string()));
}

// Difference pictures of an earlier run are gone once a comparison ran, whichever frames it
// compares, so that a passing run leaves none behind.
TEST_F(TestKit, StaleDifferencePicturesAreClearedBeforeComparing) {
    fs::create_directories(dir / "actual");
    fs::create_directories(dir / "reference");
    fs::rename(picture("a.png", 0), PipspireTestKit::screenshotPath((dir / "actual").string(), 10));
    fs::rename(picture("r.png", 0), PipspireTestKit::screenshotPath((dir / "reference").string(), 10));
    // Frame 10 is compared below and frame 20 is not, so the second file shows that clearing goes
    // by the name and not by the list of frames.
    for (const char* stale : {"frame-000010.diff.png", "frame-000020.diff.png"}) {
        std::ofstream(dir / "actual" / stale) << "an earlier failure";
    }
    // Also a .png in the same folder, but without the .diff part in its name, so it has to
    // survive.
    std::ofstream(dir / "actual" / "notes.png") << "not a difference picture";
    EXPECT_TRUE(
        PipspireTestKit::compareScreenshots((dir / "actual").string(), (dir / "reference").string(), {10}));
    EXPECT_FALSE(fs::exists(dir / "actual" / "frame-000010.diff.png"));
    EXPECT_FALSE(fs::exists(dir / "actual" / "frame-000020.diff.png"));
    EXPECT_TRUE(fs::exists(dir / "actual" / "notes.png"));
}

// Each replay runs under a fresh HOME of its own, removed afterwards, unless the test says
// otherwise; the game is asked to draw off-screen and only the frames looked at, unless told.
TEST_F(TestKit, AReplayGetsAFreshHomeAndItsFlags) {
    PipspireTestKit::ReplayOptions options;
    options.recording = (dir / "session.psr").string();
    options.workingDirectory = dir.string();
    // Prints HOME, the number of entries in it and the arguments, parted by bars, and then leaves
    // a file there. A later run in the same HOME would count at least 1 instead of 0.
    options.program =
        script("echo \"$HOME|$(ls -A \"$HOME\" | wc -l)|$*\"; touch \"$HOME/best-score\"").string();
    const auto fresh = PipspireTestKit::replay(options);
    ASSERT_TRUE(fresh);
    const std::string home = fresh.log.substr(0, fresh.log.find('|'));
    EXPECT_NE(home, std::getenv("HOME"));
    EXPECT_EQ(fresh.log.substr(home.size()), "|0|--replay " + options.recording + " --headless\n");
    EXPECT_FALSE(fs::exists(home)) << home;
    // A second replay does not see what the first saved.
    const auto again = PipspireTestKit::replay(options);
    EXPECT_NE(again.log.find("|0|"), std::string::npos) << again.log;

    options.freshHome = false;
    options.headless = false;
    options.drawEveryFrame = true;
    const auto own = PipspireTestKit::replay(options);
    // How many entries the real HOME holds is unknown, so everything after the first bar is taken
    // from the log itself and only the part before it is really compared.
    EXPECT_EQ(own.log, std::string(std::getenv("HOME")) + "|" + own.log.substr(own.log.find('|') + 1));
    EXPECT_NE(own.log.find("--replay " + options.recording + " --draw-every-frame\n"), std::string::npos)
        << own.log;
    fs::remove(fs::path(std::getenv("HOME")) / "best-score");

    options.freshHome = true;
    // A HOME named in the environment wins over the fresh one, even with freshHome set.
    options.environment = {"HOME=" + dir.string()};
    const auto given = PipspireTestKit::replay(options);
    EXPECT_EQ(given.log.rfind(dir.string() + "|", 0), 0u) << given.log;
}

// The engine's report at the end of a replay becomes the run's frame counts and its message.
TEST_F(TestKit, AReplaySaysHowManyFramesItReplayedAndDrew) {
    PipspireTestKit::ReplayOptions options;
    options.recording = (dir / "session.psr").string();
    // The script plays the engine's part and writes the report to the path it finds in the
    // variable. The doubled backslashes leave \n for the shell's printf to turn into line ends.
    options.program = script("printf 'frames 1291\\ndrawn 3\\n' > \"$PIPSPIRE_REPLAY_REPORT\"").string();
    const auto run = PipspireTestKit::replay(options);
    ASSERT_TRUE(run) << run;
    EXPECT_EQ(run.framesReplayed, 1291);
    EXPECT_EQ(run.framesDrawn, 3);
    // The time the run took follows this text and differs from run to run, so only the beginning
    // is compared.
    EXPECT_EQ(run.message.rfind("replayed 1291 frames, drew 3, in ", 0), 0u) << run;

    options.program = script("echo went another way >&2; exit 1").string();
    const auto failed = PipspireTestKit::replay(options);
    // Without a report the count is -1, which keeps it apart from a replay of 0 frames.
    EXPECT_EQ(failed.framesReplayed, -1);
    EXPECT_NONFATAL_FAILURE(EXPECT_TRUE(failed), "went another way");
}

TEST_F(TestKit, AReplayPassesOnlyWhenTheProgramEndsWell) {
    PipspireTestKit::ReplayOptions options;
    options.recording = (dir / "session.psr").string();
    options.workingDirectory = dir.string();
    options.environment = {"GREETING=hello"};
    options.program = script("echo \"$GREETING $1 $(basename $2) $(pwd)\"").string();
    const auto good = PipspireTestKit::replay(options);
    EXPECT_TRUE(good) << good;
    // The temporary folder may be reached through a symbolic link while pwd prints the resolved
    // path, hence canonical.
    EXPECT_EQ(good.log, "hello --replay session.psr " + fs::canonical(dir).string() + "\n");

    // With no sound card the game's sound goes nowhere rather than failing the replay, unless the
    // test chose a device.
    options.program = script("echo \"$ALSOFT_DRIVERS\"").string();
    const char* const ownDrivers = std::getenv("ALSOFT_DRIVERS");
    // Copied now, because the pointer from getenv may no longer be valid once the variable is
    // changed. Afterwards ownDrivers only tells whether there was a value.
    const std::string kept = ownDrivers != nullptr ? ownDrivers : "";
    unsetenv("ALSOFT_DRIVERS");
    EXPECT_EQ(PipspireTestKit::replay(options).log, "null\n");
    options.environment = {"ALSOFT_DRIVERS=wave"};
    EXPECT_EQ(PipspireTestKit::replay(options).log, "wave\n");
    // A configuration file names the device as well.
    options.environment = {"ALSOFT_CONF=/dev/null"};
    // Naming a configuration file is enough to keep the null default away: the variable stays
    // unset and echo prints an empty line.
    EXPECT_EQ(PipspireTestKit::replay(options).log, "\n");
    // Set in the test's own process this time, to show that an inherited choice is kept as well.
    setenv("ALSOFT_DRIVERS", "pulse", 1);
    options.environment = {};
    EXPECT_EQ(PipspireTestKit::replay(options).log, "pulse\n");
    // The environment belongs to the whole process, so later tests need it back as it was, set or
    // unset.
    if (ownDrivers != nullptr) {
        setenv("ALSOFT_DRIVERS", kept.c_str(), 1);
    } else {
        unsetenv("ALSOFT_DRIVERS");
    }

    options.program = script("echo the recording does not fit >&2; exit 1").string();
    const auto refused = PipspireTestKit::replay(options);
    EXPECT_FALSE(refused);
    EXPECT_EQ(refused.exitStatus, 1);
    EXPECT_NE(refused.message.find("the recording does not fit"), std::string::npos) << refused;

    // With exec the sleep takes the place of the shell, so the process started is the one that
    // hangs and no child of it is left behind when it is stopped.
    options.program = script("exec sleep 30").string();
    options.timeout = std::chrono::milliseconds(200);
    const auto hung = PipspireTestKit::replay(options);
    EXPECT_FALSE(hung);
    EXPECT_NE(hung.message.find("did not end within 200 ms"), std::string::npos) << hung;
}

} // namespace
