// The newcomer's path: the engine installed into a prefix, examples/standalone configured and built
// against it out of the tree, and the game run from its own build folder, clicked with XTest, its
// window read back, its log and its recorded sound checked.

#include "AppProcess.h"
#include "SoundFixtures.h"

#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sys/wait.h>
#include <thread>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

const fs::path WORK = WORK_DIR;
const fs::path PREFIX = WORK / "prefix";
const fs::path GAME_BUILD = WORK / "build";
const char* TITLE = "My first Pipspire game";

struct CommandResult {
    int status = -1;
    std::string output;
};

CommandResult run(const std::string& command) {
    CommandResult result;
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (pipe == nullptr) {
        return result;
    }
    char buffer[4096];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) {
        result.output += buffer;
    }
    const int status = pclose(pipe);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

std::string quoted(const fs::path& path) {
    return "'" + path.string() + "'";
}

// Installs into a fresh prefix and builds the example there; every test needs it, and the second
// time round only the install and the up-to-date check of the build remain.
const CommandResult& installAndBuild() {
    static const CommandResult result = [] {
        std::error_code ignored;
        fs::remove_all(PREFIX, ignored);
        fs::create_directories(WORK);
        const std::string cmake = quoted(CMAKE_COMMAND_PATH);
        std::string configure = cmake + " -S " + quoted(EXAMPLE_SOURCE_DIR) + " -B " + quoted(GAME_BUILD) +
                                " -G '" BUILD_GENERATOR "' -DCMAKE_PREFIX_PATH=" + quoted(PREFIX) +
                                " -DCMAKE_CXX_COMPILER=" + quoted(CXX_COMPILER);
        if (std::string(CXX_LAUNCHER).size() > 0) {
            configure += " -DCMAKE_CXX_COMPILER_LAUNCHER=" + quoted(CXX_LAUNCHER);
        }
        CommandResult all;
        for (const std::string& step :
             {cmake + " --install " + quoted(ENGINE_BINARY_DIR) + " --prefix " + quoted(PREFIX), configure,
              cmake + " --build " + quoted(GAME_BUILD)}) {
            const CommandResult one = run(step);
            all.output += "$ " + step + "\n" + one.output;
            all.status = one.status;
            if (one.status != 0) {
                break;
            }
        }
        return all;
    }();
    return result;
}

class StandaloneGame : public testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(installAndBuild().status, 0) << installAndBuild().output; }
};

TEST_F(StandaloneGame, theInstalledPackageHoldsWhatAGameNeeds) {
    for (const char* file :
         {"include/pipspire/Sprite.h", "include/pipspire/AbstractMainClass.h", "include/pipspire/CameraBasic.h",
          "lib/libpipspire_engine.a", "lib/libpipspire_main.a", "share/pipspire/data/default_font.png",
          "share/pipspire/shaders/vertexshader.glsl", "share/pipspire/shaders/fragmentshader.glsl",
          "lib/cmake/Pipspire/PipspireConfig.cmake", "lib/cmake/Pipspire/PipspireConfigVersion.cmake",
          "lib/pkgconfig/pipspire.pc"}) {
        EXPECT_TRUE(fs::is_regular_file(PREFIX / file)) << file;
    }
    // The engine's back ends stay inside it: nothing installed names GL, GLUT, AL or vorbis.
    for (const auto& entry : fs::directory_iterator(PREFIX / "include/pipspire")) {
        EXPECT_EQ(entry.path().filename().string().find("OpenGL"), std::string::npos) << entry.path();
    }
    const CommandResult includes = run("grep -lE '#include <(GL|AL|vorbis)/' " + quoted(PREFIX / "include/pipspire") + "/*");
    EXPECT_EQ(includes.output, "") << "public headers include the graphics or sound stack";
    // The package finds the engine's libraries again on the user's machine: it names no path of
    // this one, neither the engine's trees nor a system library folder.
    const CommandResult paths = run("grep -rlE '/usr/|" + std::string(ENGINE_BINARY_DIR) + "|" ENGINE_SOURCE_DIR "' " +
                                    quoted(PREFIX / "lib/cmake") + " " + quoted(PREFIX / "lib/pkgconfig"));
    EXPECT_EQ(paths.output, "") << "the package names paths of the machine it was built on";
    // The build folder is a place to run the game from.
    for (const char* file : {"mygame", "data/default_font.png", "data/die.png", "data/click.wav",
                             "shaders/vertexshader.glsl", "shaders/fragmentshader.glsl"}) {
        EXPECT_TRUE(fs::is_regular_file(GAME_BUILD / file)) << file;
    }
}

std::string pkgConfig(const std::string& arguments) {
    return "PKG_CONFIG_PATH=" + quoted(PREFIX / "lib/pkgconfig") + " " PKG_CONFIG " " + arguments;
}

std::string compiler() {
    return std::string(CXX_LAUNCHER) + " " + quoted(CXX_COMPILER);
}

// pkg-config alone, with no CMake: the same game compiles and links from one command line.
TEST_F(StandaloneGame, pkgConfigBuildsTheSameGame) {
    const CommandResult version = run(pkgConfig("--modversion pipspire"));
    EXPECT_EQ(version.status, 0) << version.output;
    EXPECT_NE(version.output.find('.'), std::string::npos) << version.output;
    const CommandResult datadir = run(pkgConfig("--variable=datadir pipspire"));
    EXPECT_TRUE(fs::is_regular_file(datadir.output.substr(0, datadir.output.find('\n')) + "/data/default_font.png"))
        << datadir.output;
    const CommandResult compile = run(compiler() + " " + quoted(fs::path(EXAMPLE_SOURCE_DIR) / "MyGame.cpp") + " -o " +
                                      quoted(WORK / "mygame-pkg-config") + " $(" + pkgConfig("--cflags --libs pipspire") + ")");
    EXPECT_EQ(compile.status, 0) << compile.output;
    EXPECT_TRUE(fs::is_regular_file(WORK / "mygame-pkg-config"));
}

// Every installed header, included as a game would, compiles: none of them needs a header that
// stayed behind in the source tree.
TEST_F(StandaloneGame, theInstalledHeadersCompileTogether) {
    const fs::path unit = WORK / "all-headers.cpp";
    {
        std::ofstream out(unit);
        for (const auto& entry : fs::directory_iterator(PREFIX / "include/pipspire")) {
            out << "#include <pipspire/" << entry.path().filename().string() << ">\n";
        }
    }
    const CommandResult compile = run(compiler() + " -fsyntax-only " + quoted(unit) + " $(" + pkgConfig("--cflags pipspire") + ")");
    EXPECT_EQ(compile.status, 0) << compile.output;
}

bool near(unsigned long rgb, int r, int g, int b) {
    const int dr = static_cast<int>((rgb >> 16) & 0xff) - r;
    const int dg = static_cast<int>((rgb >> 8) & 0xff) - g;
    const int db = static_cast<int>(rgb & 0xff) - b;
    return std::abs(dr) <= 8 && std::abs(dg) <= 8 && std::abs(db) <= 8;
}

bool background(unsigned long rgb) {
    return near(rgb, 20, 60, 20);
}

bool eventually(const std::function<bool()>& condition) {
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

// The 640 x 360 window shows a 1280 x 720 virtual screen: two points per pixel.
TEST_F(StandaloneGame, runsFromItsBuildFolderWithSpriteTextAndSound) {
    // A first run: no per-user folder yet, which the game's save at the end makes.
    const fs::path saves = fs::path(std::getenv("HOME")) / "DefaultFolder";
    fs::remove_all(saves);
    {
        AppProcess game((GAME_BUILD / "mygame").string(), TITLE, GAME_BUILD.string());
        ASSERT_TRUE(game.hasWindow()) << "no window";
        ASSERT_TRUE(game.waitForLine("mygame: ready", 20s));

        game.movePointer(120, 250);
        ASSERT_TRUE(eventually([&] { return !background(game.pixel(120, 250)) && background(game.pixel(320, 250)); }))
            << "the die did not come under the pointer";
        // The 200-point die is 100 pixels wide, centred on the pointer.
        EXPECT_FALSE(background(game.pixel(80, 250)));
        EXPECT_TRUE(background(game.pixel(60, 250)));
        EXPECT_TRUE(background(game.pixel(180, 250)));

        // The text line near the top: white glyphs on the background, the default font found in
        // data/ beside the binary.
        const auto band = game.pixels(120, 20, 400, 24);
        ASSERT_FALSE(band.empty());
        const auto white = std::count_if(band.begin(), band.end(), [](unsigned long p) { return near(p, 255, 255, 255); });
        const auto green = std::count_if(band.begin(), band.end(), background);
        EXPECT_GT(white, 100) << "no text drawn";
        EXPECT_GT(green, 100);
        EXPECT_TRUE(background(game.pixel(320, 120))) << "the text is one line at the top";

        game.click(300, 200, 1);
        EXPECT_TRUE(game.waitForLine("mygame: click at 600 400"));
        // Let the half-second sound play out before the game ends.
        std::this_thread::sleep_for(800ms);
        game.key(XK_Alt_L, true);
        game.tap(XK_F4);
        game.key(XK_Alt_L, false);
        EXPECT_EQ(game.waitForExit(10s), 0);
        for (const std::string& line : game.transcript()) {
            EXPECT_EQ(line.find("ERROR"), std::string::npos) << line;
            EXPECT_EQ(line.find("WARNING"), std::string::npos) << line;
        }
    }
    std::ifstream saved(saves / "mygame.cfg");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(saved), {}),
              "string:\ndouble:\nint:\nclicks:1\nbool:\n");
    EXPECT_EQ(fs::status(saves).permissions(), fs::perms::owner_all);
    // The click's sound, played through OpenAL into the wave backend's recording.
    const SoundFixtures::Burst burst = SoundFixtures::findBurst(SoundFixtures::readRecording());
    EXPECT_GT(burst.length(), SoundFixtures::RECORDING_RATE / 10) << "the click's sound was not heard";
    EXPECT_GT(burst.peak, 0.1f);
}

// Built with AddressSanitizer on the sanitized engine and run with the suppressions the package
// installs, a game ends with status 0 and no leak report: neither the engine nor the GL driver
// leaves one.
TEST_F(StandaloneGame, aSanitizedGameEndsWithoutALeakReport) {
#ifndef PIPSPIRE_SANITIZED
    GTEST_SKIP() << "the engine under test is not sanitized";
#endif
    const fs::path suppressions = PREFIX / "lib/pipspire/lsan-suppressions.txt";
    ASSERT_TRUE(fs::is_regular_file(suppressions));
    AppProcess::Options options;
    options.environment = {"LSAN_OPTIONS=suppressions=" + suppressions.string(), "ASAN_OPTIONS"};
    options.errorsInLog = true;
    AppProcess game((GAME_BUILD / "mygame").string(), TITLE, GAME_BUILD.string(), options);
    ASSERT_TRUE(game.waitForLine("mygame: ready", 20s)) << game.describe();
    game.click(300, 200, 1);
    ASSERT_TRUE(game.waitForLine("mygame: click at")) << game.describe();
    game.pressAltF4();
    EXPECT_EQ(game.waitForExit(60s), 0) << game.log();
    EXPECT_EQ(game.log().find("Sanitizer"), std::string::npos) << game.log();
}

} // namespace
