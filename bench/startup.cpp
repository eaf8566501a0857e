// Start-up against its floor, side by side in one run: the real game from its start to its first
// drawn frame, plain single-threaded libspng decoding exactly the pictures the game loads (read
// from its own log), their ratio, and hello2d, the engine alone with one picture. Rounds are
// interleaved so that the machine's load weighs on each figure alike; the counters are medians.
// PIPSPIRE_GAME_BINARY and PIPSPIRE_HELLO2D_BINARY measure other builds of the two programs;
// PIPSPIRE_STARTUP_ROUNDS sets the number of rounds (7 by default).
#include "support/AppProcess.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <spng.h>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

const char* GAME_TITLE = "Pipspire - A Vellumjam entry by Orlenwick";

std::string fromEnvironment(const char* name, const std::string& fallback) {
    const char* value = std::getenv(name);
    return value && *value ? value : fallback;
}

fs::path sourceDir() {
    return PIPSPIRE_SOURCE_DIR_AT_BUILD;
}

// A folder that looks like the game's own, so the programs' logs stay out of the source tree.
struct ProgramFolder {
    fs::path dir;
    ProgramFolder() {
        char pattern[] = "/tmp/pipspire-startup-XXXXXX";
        dir = mkdtemp(pattern);
        for (const char* entry : {"data", "shaders", "default_font.png"}) {
            if (fs::exists(sourceDir() / entry)) {
                fs::create_symlink(sourceDir() / entry, dir / entry);
            }
        }
    }
    ~ProgramFolder() {
        std::error_code ignored;
        fs::remove_all(dir, ignored);
    }
};

double loadAverage() {
    std::ifstream in("/proc/loadavg");
    double oneMinute = -1;
    in >> oneMinute;
    return oneMinute;
}

// Polled every 2 ms, so the figure is not rounded up to a coarse polling step.
bool pollUntil(const std::function<bool()>& predicate, std::chrono::seconds timeout) {
    const auto end = Clock::now() + timeout;
    while (Clock::now() < end) {
        if (predicate()) {
            return true;
        }
        std::this_thread::sleep_for(2ms);
    }
    return false;
}

struct StartUp {
    double ms = -1;
    // Processor time spent by the time the first frame showed: the main thread's, and the whole
    // process's. Less swayed by other work on the machine than the elapsed time.
    double mainThreadCpuMs = -1, processCpuMs = -1;
    std::string log;
};

// User and system time in a /proc stat file, in milliseconds.
double cpuMsIn(const fs::path& statFile) {
    std::ifstream in(statFile);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The command name may hold spaces; the fields after it start past its closing parenthesis.
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string field;
    double ticks = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14 || i == 15) {
            ticks += std::stod(field);
        }
    }
    return ticks * 1000.0 / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// The program is the only process whose working directory is its folder.
void readCpu(const fs::path& folder, StartUp& result) {
    for (const auto& entry : fs::directory_iterator("/proc")) {
        std::error_code error;
        const std::string pid = entry.path().filename().string();
        if (pid.find_first_not_of("0123456789") != std::string::npos ||
            fs::read_symlink(entry.path() / "cwd", error) != folder) {
            continue;
        }
        result.processCpuMs = cpuMsIn(entry.path() / "stat");
        result.mainThreadCpuMs = cpuMsIn(entry.path() / "task" / pid / "stat");
    }
}

// From starting the program to the first frame it shows, seen in the window's pixels.
StartUp measureStartUp(const std::string& binary, const fs::path& folder, const std::string& title,
                       const std::function<bool(AppProcess&)>& firstFrameShown) {
    const auto start = Clock::now();
    AppProcess::Options options;
    options.environment = {"ALSOFT_DRIVERS=null"};
    options.errorsInLog = true;
    AppProcess program(binary, title, folder.string(), options);
    const bool shown = program.hasWindow() && pollUntil([&] { return firstFrameShown(program); }, 30s);
    const std::chrono::duration<double, std::milli> elapsed = Clock::now() - start;
    StartUp result;
    readCpu(folder, result);
    result.log = program.log();
    result.ms = shown ? elapsed.count() : -1;
    return result;
}

// The game's first frame: the black square behind the die to find, the tower panel lit.
bool gameFrameShown(AppProcess& game) {
    const auto square = game.pixel(278, 278);
    const auto panel = game.pixel(700, 300);
    return square.r >= 0 && square.r < 8 && square.g < 8 && panel.b > 20;
}

// hello2d clears its screen to (30, 30, 30); the window is black until its first frame shows.
bool hello2dFrameShown(AppProcess& hello) {
    const auto p = hello.pixel(272, 280);
    return p.r == 30 && p.g == 30 && p.b == 30;
}

// Every picture file the program loaded, in its order, as its log names them.
std::vector<std::string> picturesLoaded(const std::string& log) {
    std::vector<std::string> files;
    std::istringstream lines(log);
    const std::string marker = "Loading image: ";
    for (std::string line; std::getline(lines, line);) {
        const size_t at = line.find(marker);
        if (at != std::string::npos && line.find_first_not_of(' ') == at) {
            files.push_back(line.substr(at + marker.size()));
        }
    }
    return files;
}

// The floor: read and decode each file to RGBA with libspng, one after the other, in this thread.
double decodeOneByOne(const fs::path& folder, const std::vector<std::string>& files, size_t& pixelBytes) {
    pixelBytes = 0;
    const auto start = Clock::now();
    for (const std::string& name : files) {
        std::ifstream in(folder / name, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        spng_ctx* ctx = spng_ctx_new(0);
        size_t size = 0;
        int err = spng_set_png_buffer(ctx, bytes.data(), bytes.size());
        err = err ? err : spng_decoded_image_size(ctx, SPNG_FMT_RGBA8, &size);
        std::unique_ptr<unsigned char[]> pixels(new unsigned char[size]);
        err = err ? err : spng_decode_image(ctx, pixels.get(), size, SPNG_FMT_RGBA8, SPNG_DECODE_TRNS);
        spng_ctx_free(ctx);
        if (err) {
            return -1;
        }
        benchmark::DoNotOptimize(pixels[size - 1]);
        pixelBytes += size;
    }
    const std::chrono::duration<double, std::milli> elapsed = Clock::now() - start;
    return elapsed.count();
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n == 0 ? -1 : (n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2);
}

void BM_GameStartUpAgainstDecode(benchmark::State& state) {
    const std::string game =
        fromEnvironment("PIPSPIRE_GAME_BINARY", PIPSPIRE_BINARY_DIR_AT_BUILD "/pipspire");
    const std::string hello2d =
        fromEnvironment("PIPSPIRE_HELLO2D_BINARY", PIPSPIRE_BINARY_DIR_AT_BUILD "/examples/example_hello2d");
    const int rounds = std::max(1, std::atoi(fromEnvironment("PIPSPIRE_STARTUP_ROUNDS", "7").c_str()));
    const ProgramFolder folder;
    for (auto _ : state) {
        const double loadBefore = loadAverage();
        std::vector<double> gameMs, decodeMs, helloMs, mainCpuMs, processCpuMs;
        size_t pixelBytes = 0, files = 0;
        for (int round = 0; round < rounds; ++round) {
            const StartUp run = measureStartUp(game, folder.dir, GAME_TITLE, gameFrameShown);
            const std::vector<std::string> pictures = picturesLoaded(run.log);
            const double decoded = decodeOneByOne(folder.dir, pictures, pixelBytes);
            const StartUp hello = measureStartUp(hello2d, folder.dir, "hello2d", hello2dFrameShown);
            if (run.ms < 0 || hello.ms < 0 || pictures.empty() || decoded < 0) {
                state.SkipWithError("a program showed no frame, or a picture it loaded did not decode");
                return;
            }
            files = pictures.size();
            gameMs.push_back(run.ms);
            mainCpuMs.push_back(run.mainThreadCpuMs);
            processCpuMs.push_back(run.processCpuMs);
            decodeMs.push_back(decoded);
            helloMs.push_back(hello.ms);
        }
        state.SetIterationTime(median(gameMs) / 1000.0);
        state.counters["game_ms"] = median(gameMs);
        state.counters["decode_ms"] = median(decodeMs);
        state.counters["ratio"] = median(gameMs) / median(decodeMs);
        state.counters["hello2d_ms"] = median(helloMs);
        state.counters["game_main_thread_cpu_ms"] = median(mainCpuMs);
        state.counters["game_process_cpu_ms"] = median(processCpuMs);
        state.counters["game_ms_min"] = *std::min_element(gameMs.begin(), gameMs.end());
        state.counters["decode_ms_min"] = *std::min_element(decodeMs.begin(), decodeMs.end());
        state.counters["pictures"] = static_cast<double>(files);
        state.counters["pixel_MB"] = static_cast<double>(pixelBytes) / 1e6;
        state.counters["load_before"] = loadBefore;
        state.counters["load_after"] = loadAverage();
    }
}
BENCHMARK(BM_GameStartUpAgainstDecode)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
