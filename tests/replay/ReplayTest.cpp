// A small program recorded in a window under the X server, with pictures of some frames, then
// replayed off-screen and in the window, with every frame drawn and with only the pictured ones:
// every way gives the window's pictures byte for byte and the same log. A program whose drawing
// changes what it does (it picks in 3D) is stopped where a frame left undrawn made it go another
// way, with the reason and the switch that draws every frame; with that switch it replays.
#include "PipspireTestKit.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

const std::vector<int64_t> FRAMES{1, 30, 61, 89};

std::string readWhole(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

struct ProbeReplay : testing::Test {
    fs::path dir = fs::temp_directory_path() / ("replay-probe-" + std::to_string(getpid()));
    // The probe's folder, as a game's: its font and the 3D scene's shaders.
    void SetUp() override {
        fs::create_directories(dir);
        const fs::path source = std::getenv("PIPSPIRE_SOURCE_DIR");
        fs::create_symlink(source / "default_font.png", dir / "default_font.png");
        fs::create_directory_symlink(source / "shaders", dir / "shaders");
    }
    void TearDown() override { fs::remove_all(dir); }

    // Plays the probe in a window, recording it and keeping the pictures of FRAMES; its log.
    std::string record(const std::string& arguments) {
        const std::string command =
            "cd '" + dir.string() + "' && '" PROBE_BINARY "' " + arguments + " --record '" +
            (dir / "probe.psr").string() + "' --screenshot-at 1,30,61,89 --screenshot-dir '" +
            (dir / "window").string() + "' >'" + (dir / "recorded.log").string() + "' 2>&1";
        EXPECT_EQ(std::system(command.c_str()), 0) << readWhole(dir / "recorded.log");
        return readWhole(dir / "recorded.log");
    }
    PipspireTestKit::ReplayOptions options(const std::string& name) const {
        PipspireTestKit::ReplayOptions o;
        o.program = PROBE_BINARY;
        o.recording = (dir / "probe.psr").string();
        o.workingDirectory = dir.string();
        o.frames = FRAMES;
        o.screenshotDir = (dir / name).string();
        o.timeout = std::chrono::seconds(60);
        return o;
    }
};

struct Way {
    bool headless, everyFrame;
};

TEST_F(ProbeReplay, EveryWayOfReplayingGivesTheWindowsPicturesByteForByte) {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "the recording is made in a window";
    const std::string log = record("");
    ASSERT_TRUE(fs::exists(PipspireTestKit::screenshotPath((dir / "window").string(), 89))) << log;
    for (const Way way : {Way{true, false}, Way{true, true}, Way{false, false}, Way{false, true}}) {
        const std::string name =
            std::string(way.headless ? "off-screen" : "window") + (way.everyFrame ? "-every" : "-pictured");
        SCOPED_TRACE(name);
        auto o = options(name);
        o.headless = way.headless;
        o.drawEveryFrame = way.everyFrame;
        if (way.headless) {
            o.environment = {"DISPLAY="};
        }
        const auto run = PipspireTestKit::replay(o);
        ASSERT_TRUE(run);
        EXPECT_EQ(run.log, log);
        EXPECT_EQ(run.framesReplayed, 91);
        EXPECT_EQ(run.framesDrawn, way.everyFrame ? 91 : static_cast<int64_t>(FRAMES.size())) << run;
        EXPECT_TRUE(PipspireTestKit::compareScreenshots(o.screenshotDir, (dir / "window").string(), FRAMES));
    }
}

TEST_F(ProbeReplay, AProgramWhoseDrawingChangesWhatItDoesReplaysOnlyWithEveryFrameDrawn) {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "the recording is made in a window";
    const std::string log = record("--picks");
    auto o = options("pictured");
    o.arguments = {"--picks"};
    const auto stopped = PipspireTestKit::replay(o);
    EXPECT_FALSE(stopped);
    EXPECT_EQ(stopped.exitStatus, 1);
    EXPECT_NE(stopped.log.find("ERROR: The replay of " + o.recording +
                               " went another way at frame 1: the program asked for the millisecond "
                               "clock more often than recorded (frames whose pictures are not saved were "
                               "not drawn;"),
              std::string::npos)
        << stopped.log;
    EXPECT_NE(stopped.log.find("--draw-every-frame or PIPSPIRE_DRAW_EVERY_FRAME=1)"), std::string::npos);

    o = options("every");
    o.arguments = {"--picks"};
    o.drawEveryFrame = true;
    const auto replayed = PipspireTestKit::replay(o);
    ASSERT_TRUE(replayed);
    EXPECT_EQ(replayed.log, log);
    EXPECT_TRUE(PipspireTestKit::compareScreenshots(o.screenshotDir, (dir / "window").string(), FRAMES));
}

} // namespace
