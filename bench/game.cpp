// The game as a player runs it, in the X server: how long the real program takes from its start
// to its first drawn frame, and what a frame of play costs at the 60-frames-a-second cap.
#include "AppSetupInfos.h"
#include "support/AppProcess.h"
#include "MainClass.h"
#include "OpenGLApp.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

const char* TITLE = "Pipspire - A Vellumjam entry by Orlenwick";

fs::path sourceDir() {
    return PIPSPIRE_SOURCE_DIR_AT_BUILD;
}

// A folder that looks like the game's own, so its log stays out of the source tree.
fs::path gameFolder() {
    char pattern[] = "/tmp/pipspire-bench-XXXXXX";
    const fs::path dir = mkdtemp(pattern);
    for (const char* entry : {"data", "shaders", "default_font.png"}) {
        if (fs::exists(sourceDir() / entry)) {
            fs::create_symlink(sourceDir() / entry, dir / entry);
        }
    }
    return dir;
}

void BM_StartUpToFirstFrame(benchmark::State& state) {
    const fs::path folder = gameFolder();
    const std::string binary = std::string(PIPSPIRE_BINARY_DIR_AT_BUILD) + "/pipspire";
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        AppProcess::Options options;
        options.environment = {"ALSOFT_DRIVERS=null"};
        options.errorsInLog = true;
        AppProcess game(binary, TITLE, folder.string(), options);
        // The first game frame: the black square behind the die to find, the tower panel lit.
        const bool drawn = game.hasWindow() && game.waitUntil(
                                                   [&] {
                                                       const auto square = game.pixel(278, 278);
                                                       const auto panel = game.pixel(700, 300);
                                                       return square.r < 8 && square.g < 8 && panel.b > 20;
                                                   },
                                                   30s);
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
        if (!drawn) {
            state.SkipWithError("the game never drew its first frame");
            break;
        }
        state.SetIterationTime(elapsed.count());
    }
    fs::remove_all(folder);
}
BENCHMARK(BM_StartUpToFirstFrame)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

double cpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// The game itself, counting its frames from the first one on.
class CountingGame : public MainClass {
public:
    using MainClass::MainClass;
    bool update() override {
        const auto now = std::chrono::steady_clock::now();
        if (m_frames++ == 0) {
            m_firstCpu = cpuSeconds();
            m_firstWall = now;
        } else {
            m_frameMs.push_back(std::chrono::duration<double, std::milli>(now - m_lastWall).count());
        }
        m_lastWall = now;
        return MainClass::update();
    }
    // The frame duration below which the given share of frames stayed.
    double frameMsAt(double share) {
        if (m_frameMs.empty()) {
            return 0;
        }
        std::sort(m_frameMs.begin(), m_frameMs.end());
        return m_frameMs[static_cast<size_t>(share * static_cast<double>(m_frameMs.size() - 1))];
    }
    std::vector<double> m_frameMs;
    std::chrono::steady_clock::time_point m_lastWall;
    long m_frames = 0;
    double m_firstCpu = 0;
    std::chrono::steady_clock::time_point m_firstWall;
};

// Ends the frame loop after the given time the way a player does: Alt+F4.
void pressAltF4After(std::chrono::seconds delay) {
    std::this_thread::sleep_for(delay);
    WindowDriver window;
    if (window.findWindow(TITLE, 10s)) {
        window.pressAltF4();
    }
}

void BM_FramesOfPlay(benchmark::State& state) {
    if (chdir(sourceDir().c_str()) != 0) {
        state.SkipWithError("cannot enter the source folder");
        return;
    }
    setenv("ALSOFT_DRIVERS", "null", 0);
    for (auto _ : state) {
        AppSetupInfos infos;
        infos.windowSize = {1088, 612};
        infos.virtualScreenSize = {2176, 1224};
        infos.useVirtualScreen = true;
        infos.defaultFontFile = "default_font.png";
        infos.windowTitle = TITLE;
        auto* game = new CountingGame("bench_game", infos);
        auto* app = new OpenGLApp(game, "bench_game");
        std::thread ender(pressAltF4After, std::chrono::seconds(state.range(0)));
        app->run();
        const double cpu = cpuSeconds() - game->m_firstCpu;
        const std::chrono::duration<double> wall = std::chrono::steady_clock::now() - game->m_firstWall;
        const long frames = game->m_frames;
        ender.join();
        const double median = game->frameMsAt(0.5), p95 = game->frameMsAt(0.95);
        const auto slow = std::count_if(game->m_frameMs.begin(), game->m_frameMs.end(),
                                        [](double ms) { return ms > 20.0; });
        delete app;
        state.SetIterationTime(wall.count());
        state.counters["frames"] = static_cast<double>(frames);
        state.counters["frames_per_second"] = frames / wall.count();
        state.counters["cpu_ms_per_frame"] = 1000.0 * cpu / frames;
        state.counters["cpu_share_of_one_core"] = cpu / wall.count();
        // At the cap a frame lasts 16.7 ms; the slow tail shows whether the cap holds.
        state.counters["frame_ms_median"] = median;
        state.counters["frame_ms_p95"] = p95;
        state.counters["frames_over_20ms"] = static_cast<double>(slow);
    }
}
BENCHMARK(BM_FramesOfPlay)->Arg(20)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

} // namespace
