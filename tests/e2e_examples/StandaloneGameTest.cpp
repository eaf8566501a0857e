// The newcomer's path: the engine installed into a prefix, examples/standalone configured and built
// against it out of the tree, and the game run from its own build folder, clicked with XTest, its
// window read back, its log and its recorded sound checked. Then every other example, copied as a
// newcomer would into a pipspire_add_game project of its own, built and run the same way.

#include "AppProcess.h"
#include "SoundFixtures.h"

#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <regex>
#include <set>
#include <sstream>
#include <sys/wait.h>
#include <thread>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

const fs::path WORK = WORK_DIR;
const fs::path PREFIX = WORK / "prefix";
const fs::path GAME_SOURCE = WORK / "mygame";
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

// The steps in order, stopping at the first that fails; the output of all that ran.
CommandResult runSteps(const std::vector<std::string>& steps) {
    CommandResult all;
    for (const std::string& step : steps) {
        const CommandResult one = run(step);
        all.output += "$ " + step + "\n" + one.output;
        all.status = one.status;
        if (one.status != 0) {
            break;
        }
    }
    return all;
}

// The guide's cp -r, which copies a symbolic link as a link. Keeping the files' times as well lets
// each test process find the examples it copies again already compiled.
const std::string COPY = "cp -r --preserve=timestamps";

// Configures a project against the installed engine, as its user would, with this build's compiler.
std::string configureAgainstPrefix(const fs::path& source, const fs::path& build) {
    std::string configure = quoted(CMAKE_COMMAND_PATH) + " -S " + quoted(source) + " -B " + quoted(build) +
                            " -G '" BUILD_GENERATOR "' -DCMAKE_PREFIX_PATH=" + quoted(PREFIX) +
                            " -DCMAKE_CXX_COMPILER=" + quoted(CXX_COMPILER);
    if (std::string(CXX_LAUNCHER).size() > 0) {
        configure += " -DCMAKE_CXX_COMPILER_LAUNCHER=" + quoted(CXX_LAUNCHER);
    }
    return configure;
}

// Installs into a fresh prefix, copies the example as the guide says (cp -r) and builds the copy;
// every test needs it, and the second time round only the install and the up-to-date check of the
// build remain.
const CommandResult& installAndBuild() {
    static const CommandResult result = [] {
        std::error_code ignored;
        fs::remove_all(PREFIX, ignored);
        fs::remove_all(GAME_SOURCE, ignored);
        fs::create_directories(WORK);
        const std::string cmake = quoted(CMAKE_COMMAND_PATH);
        return runSteps({cmake + " --install " + quoted(ENGINE_BINARY_DIR) + " --prefix " + quoted(PREFIX),
                         COPY + " " + quoted(EXAMPLE_SOURCE_DIR) + " " + quoted(GAME_SOURCE),
                         configureAgainstPrefix(GAME_SOURCE, GAME_BUILD),
                         cmake + " --build " + quoted(GAME_BUILD)});
    }();
    return result;
}

class StandaloneGame : public testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(installAndBuild().status, 0) << installAndBuild().output; }
};

TEST_F(StandaloneGame, theInstalledPackageHoldsWhatAGameNeeds) {
    for (const char* file :
         {"include/pipspire/Sprite.h", "include/pipspire/AbstractMainClass.h",
          "include/pipspire/CameraBasic.h", "lib/libpipspire_engine.a", "lib/libpipspire_main.a",
          "share/pipspire/data/default_font.png", "share/pipspire/shaders/vertexshader.glsl",
          "share/pipspire/shaders/fragmentshader.glsl", "lib/cmake/Pipspire/PipspireConfig.cmake",
          "lib/cmake/Pipspire/PipspireConfigVersion.cmake", "lib/pkgconfig/pipspire.pc"}) {
        EXPECT_TRUE(fs::is_regular_file(PREFIX / file)) << file;
    }
    // The engine's back ends stay inside it: nothing installed names GL, GLUT, AL or vorbis.
    for (const auto& entry : fs::directory_iterator(PREFIX / "include/pipspire")) {
        EXPECT_EQ(entry.path().filename().string().find("OpenGL"), std::string::npos) << entry.path();
    }
    const CommandResult includes =
        run("grep -lE '#include <(GL|AL|vorbis)/' " + quoted(PREFIX / "include/pipspire") + "/*");
    EXPECT_EQ(includes.output, "") << "public headers include the graphics or sound stack";
    // The package finds the engine's libraries again on the user's machine: it names no path of
    // this one, neither the engine's trees nor a system library folder.
    const CommandResult paths =
        run("grep -rlE '/usr/|" + std::string(ENGINE_BINARY_DIR) + "|" ENGINE_SOURCE_DIR "' " +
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
    EXPECT_TRUE(
        fs::is_regular_file(datadir.output.substr(0, datadir.output.find('\n')) + "/data/default_font.png"))
        << datadir.output;
    const CommandResult compile =
        run(compiler() + " " + quoted(fs::path(EXAMPLE_SOURCE_DIR) / "MyGame.cpp") + " -o " +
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
    const CommandResult compile =
        run(compiler() + " -fsyntax-only " + quoted(unit) + " $(" + pkgConfig("--cflags pipspire") + ")");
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
    // The game names its own per-user folder.
    const fs::path saves = fs::path(std::getenv("HOME")) / "MyGame";
    fs::remove_all(saves);
    {
        AppProcess game((GAME_BUILD / "mygame").string(), TITLE, GAME_BUILD.string());
        ASSERT_TRUE(game.hasWindow()) << "no window";
        ASSERT_TRUE(game.waitForLine("mygame: ready", 20s));

        game.movePointer(120, 250);
        ASSERT_TRUE(eventually([&] {
            return !background(game.pixel(120, 250)) && background(game.pixel(320, 250));
        })) << "the die did not come under the pointer";
        // The 200-point die is 100 pixels wide, centred on the pointer.
        EXPECT_FALSE(background(game.pixel(80, 250)));
        EXPECT_TRUE(background(game.pixel(60, 250)));
        EXPECT_TRUE(background(game.pixel(180, 250)));

        // The text line near the top: white glyphs on the background, the default font found in
        // data/ beside the binary.
        const auto band = game.pixels(120, 20, 400, 24);
        ASSERT_FALSE(band.empty());
        const auto white =
            std::count_if(band.begin(), band.end(), [](unsigned long p) { return near(p, 255, 255, 255); });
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
    EXPECT_FALSE(fs::exists(fs::path(std::getenv("HOME")) / "DefaultFolder" / "mygame.cfg"));
    // The click's sound, played through OpenAL into the wave backend's recording.
    const SoundFixtures::Burst burst = SoundFixtures::findBurst(SoundFixtures::readRecording());
    EXPECT_GT(burst.length(), SoundFixtures::RECORDING_RATE / 10) << "the click's sound was not heard";
    EXPECT_GT(burst.peak, 0.1f);
}

// One include brings the whole engine: every installed header is reached from it.
TEST_F(StandaloneGame, pipspireHeaderBringsEveryInstalledHeader) {
    const fs::path unit = WORK / "one-include.cpp";
    std::ofstream(unit) << "#include <pipspire/pipspire.h>\n"
                           "int main() { return CoreUtils::colorWhite.r() == 255 ? 0 : 1; }\n";
    // -H lists every header the compiler opens, one a line on standard error.
    const CommandResult compile =
        run(compiler() + " -fsyntax-only -H " + quoted(unit) + " $(" + pkgConfig("--cflags pipspire") + ")");
    ASSERT_EQ(compile.status, 0) << compile.output;
    std::set<std::string> reached;
    std::istringstream lines(compile.output);
    for (std::string line; std::getline(lines, line);) {
        const size_t at = line.find("include/pipspire/");
        if (at != std::string::npos) {
            reached.insert(fs::path(line.substr(at)).filename().string());
        }
    }
    for (const auto& entry : fs::directory_iterator(PREFIX / "include/pipspire")) {
        const std::string name = entry.path().filename().string();
        // The test kit is a library of its own, for a game's tests.
        if (name != "pipspire.h" && name != "PipspireTestKit.h" && name != "PretendPad.h") {
            EXPECT_EQ(reached.count(name), 1u) << "<pipspire/pipspire.h> does not bring " << name;
        }
    }
}

// ---- Every example on the installed engine ------------------------------------------------------

const fs::path EXAMPLES_PROJECT = WORK / "examples";
const fs::path EXAMPLES_BUILD = WORK / "examples-build";

std::vector<std::string> exampleFolders() {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(EXAMPLES_DIR)) {
        if (entry.is_directory()) {
            names.push_back(entry.path().filename().string());
        }
    }
    std::sort(names.begin(), names.end());
    return names;
}

// What docs/pages/first-game.md tells a reader to write beside a copied example.
std::string guideCMakeLists(const std::string& name) {
    return "cmake_minimum_required(VERSION 3.25)\nproject(Example_" + name +
           " LANGUAGES CXX)\nfind_package(Pipspire 0.1 CONFIG REQUIRED)\nfile(GLOB sources *.cpp)\n"
           "pipspire_add_game(example_" +
           name + " ${sources} DATA data)\n";
}

// One project holding every example folder, so one configure and one build serve them all. Each
// folder is what a newcomer makes of the example by following the guide: the example's folder and
// the repository's data/ copied with cp -r, and the guide's CMakeLists.txt, or the example's own
// when it has one (examples/standalone).
const CommandResult& buildEveryExample() {
    static const CommandResult result = [] {
        std::error_code ignored;
        fs::remove_all(EXAMPLES_PROJECT, ignored);
        fs::create_directories(EXAMPLES_PROJECT);
        std::ofstream top(EXAMPLES_PROJECT / "CMakeLists.txt");
        top << "cmake_minimum_required(VERSION 3.25)\nproject(PipspireExamples LANGUAGES CXX)\n";
        std::vector<std::string> steps;
        for (const std::string& name : exampleFolders()) {
            const fs::path source = fs::path(EXAMPLES_DIR) / name;
            const fs::path copy = EXAMPLES_PROJECT / name;
            if (fs::exists(source / "CMakeLists.txt")) {
                steps.push_back(COPY + " " + quoted(source) + " " + quoted(copy));
            } else {
                fs::create_directories(copy);
                steps.push_back(COPY + " " + quoted(source) + "/. " + quoted(copy));
                steps.push_back(COPY + " " + quoted(fs::path(ENGINE_SOURCE_DIR) / "data") + " " +
                                quoted(copy));
                std::ofstream(copy / "CMakeLists.txt") << guideCMakeLists(name);
            }
            top << "add_subdirectory(" << name << ")\n";
        }
        top.close();
        steps.push_back(configureAgainstPrefix(EXAMPLES_PROJECT, EXAMPLES_BUILD));
        steps.push_back(quoted(CMAKE_COMMAND_PATH) + " --build " + quoted(EXAMPLES_BUILD));
        return runSteps(steps);
    }();
    return result;
}

// A copied data/ must stand on its own: the repository's data/ and examples hold real files only.
TEST(CopiedExamples, theRepositoryDataAndExamplesHoldNoSymbolicLinks) {
    for (const fs::path& folder : {fs::path(ENGINE_SOURCE_DIR) / "data", fs::path(EXAMPLES_DIR)}) {
        for (const auto& entry : fs::recursive_directory_iterator(folder)) {
            EXPECT_FALSE(entry.is_symlink()) << entry.path() << " is a link, which dangles once copied";
        }
    }
}

// A link in a DATA folder is laid out as the file it points to; once it points nowhere (a relative
// link copied away from its target), the configuration stops and names it.
TEST_F(StandaloneGame, aLinkInDataIsLaidOutAsItsTargetAndADanglingOneIsNamed) {
    const fs::path project = WORK / "links", build = WORK / "links-build";
    std::error_code ignored;
    fs::remove_all(project, ignored);
    fs::remove_all(build, ignored);
    fs::create_directories(project / "data");
    std::ofstream(project / "picture.png") << "the picture";
    std::ofstream(project / "game.cpp") << "// never compiled: only the data is laid out\n";
    fs::create_symlink("../picture.png", project / "data" / "linked.png");
    std::ofstream(project / "CMakeLists.txt")
        << "cmake_minimum_required(VERSION 3.25)\nproject(Links LANGUAGES CXX)\n"
           "find_package(Pipspire 0.1 CONFIG REQUIRED)\n"
           "pipspire_add_game(links game.cpp DATA data)\n";
    const CommandResult laid =
        runSteps({configureAgainstPrefix(project, build),
                  quoted(CMAKE_COMMAND_PATH) + " --build " + quoted(build) + " --target links_files"});
    ASSERT_EQ(laid.status, 0) << laid.output;
    EXPECT_FALSE(fs::is_symlink(build / "data" / "linked.png"));
    std::ifstream copied(build / "data" / "linked.png");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(copied), {}), "the picture");

    fs::remove(project / "picture.png");
    const CommandResult dangling = run(configureAgainstPrefix(project, build));
    EXPECT_NE(dangling.status, 0);
    // CMake wraps its messages: compared with every run of blanks as one space.
    const std::string said = std::regex_replace(dangling.output, std::regex("\\s+"), " ");
    EXPECT_NE(said.find("data/linked.png is a symbolic link to ../picture.png, which does not exist"),
              std::string::npos)
        << dangling.output;
}

// The program pipspire_add_game put in the example's build folder.
fs::path programIn(const fs::path& folder) {
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (entry.is_regular_file() &&
            (entry.status().permissions() & fs::perms::owner_exec) != fs::perms::none) {
            return entry.path();
        }
    }
    return {};
}

// The window title the example gives itself in its descriptor; its folder's name otherwise.
std::string titleOf(const std::string& name) {
    static const std::regex title("windowTitle\\s*=\\s*\"([^\"]*)\"");
    for (const auto& entry : fs::directory_iterator(fs::path(EXAMPLES_DIR) / name)) {
        std::ifstream in(entry.path());
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::smatch found;
        if (entry.path().extension() == ".cpp" && std::regex_search(text, found, title)) {
            return found[1];
        }
    }
    return name;
}

class EveryExample : public StandaloneGame, public testing::WithParamInterface<std::string> {};

TEST_P(EveryExample, buildsAgainstTheInstalledEngineShowsAFrameAndQuitsOnEscape) {
    const CommandResult& build = buildEveryExample();
    ASSERT_EQ(build.status, 0) << build.output;
    const fs::path folder = EXAMPLES_BUILD / GetParam();
    const fs::path program = programIn(folder);
    ASSERT_FALSE(program.empty()) << "no program in " << folder;

    AppProcess::Options options;
    options.environment = {"ALSOFT_DRIVERS=null", "ALSOFT_CONF"};
    AppProcess example(program.string(), titleOf(GetParam()), folder.string(), options);
    ASSERT_TRUE(example.hasWindow()) << example.describe();
    // A first frame: something drawn over the window's empty, uniform start. The window's outer
    // pixel row and column lie off the screen, where the X server reads nothing.
    const int width = example.windowWidth() - 2, height = example.windowHeight() - 2;
    ASSERT_TRUE(example.waitUntil(
        [&] {
            const auto all = example.pixels(1, 1, width, height);
            return !all.empty() &&
                   std::any_of(all.begin(), all.end(), [&](auto p) { return p != all.front(); });
        },
        20s))
        << example.describe();
    example.tap(XK_Escape);
    EXPECT_EQ(example.waitForExit(20s), 0) << example.describe();
    const std::string log = example.log();
    EXPECT_EQ(log.find("ERROR"), std::string::npos) << log;
}

INSTANTIATE_TEST_SUITE_P(Examples, EveryExample, testing::ValuesIn(exampleFolders()),
                         [](const testing::TestParamInfo<std::string>& info) {
                             std::string name = info.param;
                             std::replace_if(
                                 name.begin(), name.end(),
                                 [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
                             return name;
                         });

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
    options.environment = {"LSAN_OPTIONS=suppressions=" + suppressions.string() + ":intercept_tls_get_addr=0",
                           "ASAN_OPTIONS"};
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
