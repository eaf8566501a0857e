// The game's regression test: a committed session of play (a failure, a storey built, the mode
// changed) replayed with the engine's test kit draws the committed pictures; recordings that do not
// fit the game are refused before its window opens.
#include "GamePlay.h"
#include "Image.h"
#include "PipspireTestKit.h"
#include "support/AppProcess.h"

#include <X11/keysym.h>

using namespace std::chrono_literals;
using GamePlay::fromEnvironment;
using GamePlay::GameFolder;
namespace fs = std::filesystem;

namespace {

const fs::path SESSION =
    fs::path(fromEnvironment("PIPSPIRE_SOURCE_DIR", PIPSPIRE_SOURCE_DIR_AT_BUILD)) / "tests/game/session";

std::string gameBinary() {
    return fromEnvironment("PIPSPIRE_BINARY_DIR", PIPSPIRE_BINARY_DIR_AT_BUILD) + "/pipspire";
}

std::vector<int64_t> referenceFrames() {
    std::vector<int64_t> frames;
    for (const auto& entry : fs::directory_iterator(SESSION / "reference")) {
        frames.push_back(std::stoll(entry.path().filename().string().substr(6, 6)));
    }
    std::sort(frames.begin(), frames.end());
    return frames;
}

TEST(PipspireRegression, TheCommittedSessionDrawsTheCommittedPictures) {
    // The replay draws off-screen: it needs no X server, which this test proves by having none.
    unsetenv("DISPLAY");
    GameFolder folder;
    const auto frames = referenceFrames();
    ASSERT_GE(frames.size(), 3u);
    PipspireTestKit::ReplayOptions options;
    options.program = gameBinary();
    options.recording = (SESSION / "pipspire.psr").string();
    options.workingDirectory = folder.dir.string();
    options.frames = frames;
    options.screenshotDir = (folder.dir / "replayed").string();
    const auto run = PipspireTestKit::replay(options);
    ASSERT_TRUE(run);
    std::cout << run << "\n";
    // Only the frames whose pictures are kept are drawn.
    EXPECT_EQ(run.framesDrawn, static_cast<int64_t>(frames.size()));
    // When the game's pictures change on purpose, replay the session with --screenshot-at and
    // --screenshot-dir tests/game/session/reference to make these pictures again.
    const auto same =
        PipspireTestKit::compareScreenshots(options.screenshotDir, (SESSION / "reference").string(), frames);
    EXPECT_TRUE(same);
}

struct Misfit {
    const char* what;
    std::function<std::string(const std::string&)> make;
    const char* reason;
};

TEST(PipspireRegression, ARecordingThatDoesNotFitIsRefusedBeforeTheWindowOpens) {
    std::ifstream in(SESSION / "pipspire.psr", std::ios::binary);
    const std::string good((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const fs::path source = fromEnvironment("PIPSPIRE_SOURCE_DIR", PIPSPIRE_SOURCE_DIR_AT_BUILD);
    std::ifstream otherIn(source / "examples/standalone/tests/session.psr", std::ios::binary);
    const std::string other((std::istreambuf_iterator<char>(otherIn)), std::istreambuf_iterator<char>());
    const Misfit cases[] = {
        {"another game's", [&](const std::string&) { return other; },
         "recorded by \"My first Pipspire game\", not by \"Pipspire - A Vellumjam entry by Orlenwick\""},
        {"another version's",
         [](std::string b) {
             b[8] = 7;
             return b;
         },
         "recorded in format version 7"},
        {"a truncated", [](const std::string& b) { return b.substr(0, 40); }, "truncated"},
        {"an empty", [](const std::string&) { return std::string(); }, "not a recorded session"},
    };
    for (const Misfit& misfit : cases) {
        SCOPED_TRACE(std::string(misfit.what) + " recording");
        GameFolder folder;
        const fs::path recording = folder.dir / "misfit.psr";
        std::ofstream(recording, std::ios::binary) << misfit.make(good);
        AppProcess::Options options;
        options.environment = folder.environment();
        options.errorsInLog = true;
        options.arguments = {"--replay", recording.string()};
        AppProcess game(gameBinary(), "", folder.dir.string(), options);
        EXPECT_EQ(game.waitForExit(20s), std::optional<int>(1)) << game.describe();
        const std::string log = game.log();
        EXPECT_EQ(log.rfind("ERROR: Cannot replay " + recording.string() + ": ", 0), 0u) << log;
        EXPECT_NE(log.find(misfit.reason), std::string::npos) << log;
        // Refused before the engine starts: nothing was loaded, no window opened.
        EXPECT_EQ(log.find("Init Engine"), std::string::npos) << log;
    }
}

// F12 keeps the window's picture in the per-user folder, numbered, and the log names the file.
TEST(PipspireRegression, F12SavesNumberedPicturesOfTheWindow) {
    GameFolder folder;
    const fs::path home = folder.dir / "home";
    fs::create_directories(home / "DefaultFolder");
    std::ofstream(home / "DefaultFolder" / "screenshot-0001.png") << "a picture kept from before";
    AppProcess::Options options;
    options.environment = folder.environment();
    options.environment.push_back("HOME=" + home.string());
    AppProcess game(gameBinary(), "Pipspire - A Vellumjam entry by Orlenwick", folder.dir.string(), options);
    ASSERT_TRUE(game.waitForLine("Init Engine done.", 30s)) << game.describe();
    const fs::path expected = home / "DefaultFolder" / "screenshot-0002.png";
    // The tower panel's colour, which stays put while the ring turns.
    ASSERT_TRUE(game.waitForPixel(
        700, 300, [](auto c) { return c.b > c.r + 20; }, 20s));
    const auto panel = game.pixel(700, 300);
    game.tap(XK_F12);
    ASSERT_TRUE(game.waitForLine("Saved screenshot: " + expected.string(), 20s)) << game.describe();
    std::ifstream in(expected, std::ios::binary);
    const std::string png((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const Image::Decoded picture =
        Image::decode(reinterpret_cast<const unsigned char*>(png.data()), png.size());
    ASSERT_EQ(picture.error, 0);
    EXPECT_EQ(picture.size, (CoreUtils::BasicVector<2, int>(1088, 612)));
    const unsigned char* p = &picture.pixels[(300 * 1088 + 700) * 4];
    EXPECT_EQ((AppProcess::Rgb{p[0], p[1], p[2]}), panel);
    game.tap(XK_F12);
    EXPECT_TRUE(game.waitForLine(
        "Saved screenshot: " + (home / "DefaultFolder" / "screenshot-0003.png").string(), 20s));
    game.pressAltF4();
    EXPECT_EQ(game.waitForExit(20s), std::optional<int>(0));
}

} // namespace
