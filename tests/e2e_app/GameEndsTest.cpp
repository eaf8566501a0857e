// Every way a game ends, on real binaries in the X server: the window's close button as a window
// manager presses it, Alt+F4, Escape, SIGINT, SIGTERM, an EngineError and any other exception. The
// game's deinit runs (examples/standalone keeps its click count) and a recording is finished and
// replays; a killed run leaves a recording that replays up to its last moments.
#include "SessionFile.h"
#include "SimpleConfig.h"
#include "support/AppProcess.h"

#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

const char* STANDALONE_TITLE = "My first Pipspire game";

// A working folder with the game's data and a home of its own.
struct Folder {
    fs::path dir;
    Folder() {
        dir = fs::temp_directory_path() /
              ("game-ends-" + std::to_string(getpid()) + "-" + std::to_string(next++));
        fs::remove_all(dir);
        fs::create_directories(dir / "data");
        fs::create_directories(dir / "home");
        const fs::path source = ENGINE_SOURCE_DIR;
        fs::copy(source / "examples/standalone/data", dir / "data", fs::copy_options::recursive);
        fs::copy_file(source / "data/default_font.png", dir / "data/default_font.png");
        fs::copy(source / "shaders", dir / "shaders");
    }
    ~Folder() { fs::remove_all(dir); }
    AppProcess::Options options(std::vector<std::string> arguments) const {
        AppProcess::Options o;
        o.environment = {"HOME=" + (dir / "home").string(), "ALSOFT_DRIVERS=null"};
        o.arguments = std::move(arguments);
        o.errorsInLog = true;
        return o;
    }
    // The click count the standalone game saved in its per-user folder; -1 without a save.
    int savedClicks() const {
        for (const auto& entry : fs::recursive_directory_iterator(dir / "home")) {
            if (entry.path().filename() == "mygame.cfg") {
                SimpleConfig saved;
                saved.loadFile(entry.path().c_str(), false);
                return saved.getInt("clicks");
            }
        }
        return -1;
    }
    static inline int next = 0;
};

size_t count(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++n;
    }
    return n;
}

// Plays the standalone game with two clicks, recorded, and ends it the given way.
struct WayToEnd {
    const char* name;
    std::function<void(AppProcess&)> end;
};

void clickTwice(AppProcess& game) {
    ASSERT_TRUE(game.waitForLine("mygame: ready", 30s)) << game.describe();
    for (int i = 0; i < 2; ++i) {
        game.click(100 + 50 * i, 100, 1);
        ASSERT_TRUE(game.waitForLine("mygame: click at", 10s)) << game.describe();
    }
}

// The recording replays the two clicks without a window system's input and ends by itself.
void expectReplaysTwoClicks(const Folder& folder, const fs::path& recording) {
    AppProcess replay(STANDALONE_BINARY, "", folder.dir.string(),
                      folder.options({"--replay", recording.string()}));
    EXPECT_EQ(replay.waitForExit(120s), std::optional<int>(0)) << replay.describe();
    EXPECT_EQ(count(replay.log(), "mygame: click at"), 2u) << replay.log();
    EXPECT_EQ(replay.log().find("went another way"), std::string::npos) << replay.log();
}

TEST(GameEnds, EveryWayThePlayerEndsAGameSavesAndFinishesTheRecording) {
    const WayToEnd ways[] = {
        {"the close button", [](AppProcess& game) { game.closeAsWindowManager(); }},
        {"Alt+F4", [](AppProcess& game) { game.pressAltF4(); }},
        {"Escape", [](AppProcess& game) { game.tap(XK_Escape); }},
        {"SIGINT", [](AppProcess& game) { game.signal(SIGINT); }},
        {"SIGTERM", [](AppProcess& game) { game.signal(SIGTERM); }},
    };
    for (const WayToEnd& way : ways) {
        SCOPED_TRACE(way.name);
        Folder folder;
        const fs::path recording = folder.dir / "session.psr";
        {
            AppProcess game(STANDALONE_BINARY, STANDALONE_TITLE, folder.dir.string(),
                            folder.options({"--record", recording.string()}));
            ASSERT_TRUE(game.hasWindow()) << game.describe();
            clickTwice(game);
            way.end(game);
            EXPECT_EQ(game.waitForExit(30s), std::optional<int>(0)) << game.describe();
        }
        EXPECT_EQ(folder.savedClicks(), 2) << "deinit saves the count";
        EXPECT_FALSE(fs::exists(recording.string() + ".part"));
        ASSERT_TRUE(fs::exists(recording));
        expectReplaysTwoClicks(folder, recording);
    }
}

// SIGKILL gives the engine no chance: the old recording stays, and what the run wrote beside it
// replays up to its last moments, with a warning that says so.
TEST(GameEnds, AKilledRunKeepsAllButItsLastMoments) {
    Folder folder;
    const fs::path recording = folder.dir / "session.psr";
    std::ofstream(recording) << "an older recording";
    {
        AppProcess game(STANDALONE_BINARY, STANDALONE_TITLE, folder.dir.string(),
                        folder.options({"--record", recording.string()}));
        ASSERT_TRUE(game.hasWindow()) << game.describe();
        clickTwice(game);
        std::this_thread::sleep_for(1s); // the last moments are a tenth of a second
        game.signal(SIGKILL);
        game.waitForExit(10s);
    }
    std::ifstream in(recording);
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()),
              "an older recording");
    const fs::path part = recording.string() + ".part";
    ASSERT_TRUE(fs::exists(part));
    expectReplaysTwoClicks(folder, part);
    AppProcess replay(STANDALONE_BINARY, "", folder.dir.string(),
                      folder.options({"--replay", part.string()}));
    ASSERT_TRUE(replay.waitForExit(120s)) << replay.describe();
    EXPECT_NE(replay.log().find("WARNING: The recording " + part.string() + " was cut short"),
              std::string::npos)
        << replay.log();
}

// A recording that cannot be made is known at once, before the window opens, and an older one is
// left as it was when the run fails to start.
TEST(GameEnds, ARecordingThatCannotBeMadeStopsTheRunAtOnce) {
    Folder folder;
    {
        AppProcess game(STANDALONE_BINARY, "", folder.dir.string(),
                        folder.options({"--record", "/dev/full"}));
        EXPECT_EQ(game.waitForExit(20s), std::optional<int>(1)) << game.describe();
        EXPECT_NE(game.log().find("ERROR: Cannot record into /dev/full: "), std::string::npos) << game.log();
        EXPECT_NE(game.log().find("No space left on device"), std::string::npos) << game.log();
        EXPECT_EQ(game.log().find("Init Engine"), std::string::npos) << game.log();
    }
    const fs::path recording = folder.dir / "session.psr";
    std::ofstream(recording) << "an older recording";
    AppProcess::Options noDisplay = folder.options({"--record", recording.string()});
    noDisplay.environment.push_back("DISPLAY=:9999");
    AppProcess game(STANDALONE_BINARY, "", folder.dir.string(), noDisplay);
    EXPECT_NE(game.waitForExit(20s).value_or(0), 0) << game.describe();
    std::ifstream in(recording);
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()),
              "an older recording");
    EXPECT_FALSE(fs::exists(recording.string() + ".part"));
}

// A failing game shows its error until the player closes the window; its deinit then runs, the
// process ends with status 1, the error is logged once and the recording is finished.
TEST(GameEnds, AGameThatFailsShowsItsErrorThenEndsWhenClosed) {
    struct Failure {
        unsigned long key;
        const char* logged;
    };
    const Failure failures[] = {
        {XK_e, "ERROR: failing: asked to fail\n"},
        {XK_x, "ERROR: failing: a plain exception\n"},
    };
    for (const Failure& failure : failures) {
        SCOPED_TRACE(failure.logged);
        Folder folder;
        const fs::path recording = folder.dir / "session.psr";
        AppProcess game(FAILING_BINARY, "Failing game", folder.dir.string(),
                        folder.options({"--record", recording.string()}));
        ASSERT_TRUE(game.hasWindow()) << game.describe();
        ASSERT_TRUE(game.waitForLine("failing: init", 30s)) << game.describe();
        game.tap(failure.key);
        ASSERT_TRUE(game.waitForLine("Caught EngineError", 10s)) << game.describe();
        // The error screen stays: white text on black where the game drew blue.
        EXPECT_TRUE(game.waitForPixel(5, 5, [](AppProcess::Rgb c) { return c.hex() == 0x000000; }))
            << game.describe();
        EXPECT_TRUE(game.isRunning());
        game.closeAsWindowManager();
        EXPECT_EQ(game.waitForExit(30s), std::optional<int>(1)) << game.describe();
        const std::string log = game.log();
        EXPECT_EQ(count(log, failure.logged), 1u) << log;
        EXPECT_EQ(count(log, "failing: deinit"), 1u) << log;
        const SessionFile::Recording finished = SessionFile::read(recording.string(), "Failing game");
        EXPECT_FALSE(finished.cutShort);
        // The recording ends with the frame that failed: its replay fails there too, and SIGTERM
        // then ends the error screen.
        AppProcess replay(FAILING_BINARY, "", folder.dir.string(),
                          folder.options({"--replay", recording.string()}));
        EXPECT_TRUE(replay.waitForLine("Caught EngineError", 60s)) << replay.describe();
        replay.signal(SIGTERM);
        EXPECT_EQ(replay.waitForExit(30s), std::optional<int>(1)) << replay.describe();
        EXPECT_EQ(count(replay.log(), failure.logged), 1u) << replay.log();
        EXPECT_EQ(replay.log().find("went another way"), std::string::npos) << replay.log();
    }
}

} // namespace
