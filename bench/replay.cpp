// The game's committed session (tests/game/session) replayed to its three reference pictures, the
// way a game's regression test runs: every frame drawn in a window as replays always did, and
// against it only the pictured frames drawn, in a window and off-screen with no X server. Each run
// must give the reference pictures byte for byte; the counters give its time as a share of the
// time the session was played.
#include "PipspireTestKit.h"
#include "SessionFile.h"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

const char* TITLE = "Pipspire - A Vellumjam entry by Orlenwick";
const fs::path SESSION = fs::path(PIPSPIRE_SOURCE_DIR_AT_BUILD) / "tests/game/session";

// How long the session was played: from the first clock reading of the recording to the last.
double playedMs() {
    const SessionFile::Recording recording = SessionFile::read((SESSION / "pipspire.psr").string(), TITLE);
    int64_t first = -1, last = -1;
    SessionFile::FrameReader reader(recording);
    for (SessionFile::Frame frame; reader.next(frame);) {
        for (const SessionFile::Reading& reading : frame.readings) {
            if (reading.kind == SessionFile::ReadingKind::Millisecond) {
                first = first < 0 ? reading.value : first;
                last = reading.value;
            }
        }
    }
    return static_cast<double>(last - first);
}

std::vector<int64_t> referenceFrames() {
    std::vector<int64_t> frames;
    for (const auto& entry : fs::directory_iterator(SESSION / "reference")) {
        frames.push_back(std::stoll(entry.path().filename().string().substr(6, 6)));
    }
    std::sort(frames.begin(), frames.end());
    return frames;
}

std::string bytesOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A folder that looks like the game's own, so its log and pictures stay out of the source tree.
fs::path gameFolder() {
    char pattern[] = "/tmp/pipspire-bench-replay-XXXXXX";
    const fs::path dir = mkdtemp(pattern);
    const fs::path source = PIPSPIRE_SOURCE_DIR_AT_BUILD;
    for (const char* entry : {"data", "shaders", "default_font.png"}) {
        fs::create_symlink(source / entry, dir / entry);
    }
    return dir;
}

// state.range(0): 1 off-screen, 0 in a window; state.range(1): 1 every frame drawn.
void BM_ReplayCommittedSession(benchmark::State& state) {
    const bool headless = state.range(0) == 1;
    const bool everyFrame = state.range(1) == 1;
    const char* display = std::getenv("DISPLAY");
    if (!headless && (display == nullptr || *display == '\0')) {
        state.SkipWithError("a window needs an X server (DISPLAY)");
        return;
    }
    const fs::path folder = gameFolder();
    const std::vector<int64_t> frames = referenceFrames();
    PipspireTestKit::ReplayOptions options;
    options.program = std::string(PIPSPIRE_BINARY_DIR_AT_BUILD) + "/pipspire";
    options.recording = (SESSION / "pipspire.psr").string();
    options.workingDirectory = folder.string();
    options.frames = frames;
    options.screenshotDir = (folder / "replayed").string();
    options.environment = {"ALSOFT_DRIVERS=null"};
    options.headless = headless;
    options.drawEveryFrame = everyFrame;
    PipspireTestKit::ReplayRun run;
    for (auto _ : state) {
        fs::remove_all(options.screenshotDir);
        run = PipspireTestKit::replay(options);
        if (!run) {
            state.SkipWithError(run.message.c_str());
            break;
        }
        state.SetIterationTime(static_cast<double>(run.duration.count()) / 1000.0);
    }
    for (int64_t frame : frames) {
        if (run && bytesOf(PipspireTestKit::screenshotPath(options.screenshotDir, frame)) !=
                       bytesOf(PipspireTestKit::screenshotPath((SESSION / "reference").string(), frame))) {
            state.SkipWithError(("frame " + std::to_string(frame) + " is not the reference picture").c_str());
        }
    }
    static const double played = playedMs();
    state.counters["played_ms"] = played;
    state.counters["share_of_played_pct"] = 100.0 * static_cast<double>(run.duration.count()) / played;
    state.counters["frames"] = static_cast<double>(run.framesReplayed);
    state.counters["drawn"] = static_cast<double>(run.framesDrawn);
    fs::remove_all(folder);
}

// Today's way first: a window, every frame drawn.
BENCHMARK(BM_ReplayCommittedSession)
    ->ArgNames({"headless", "every_frame"})
    ->Args({0, 1})
    ->Args({0, 0})
    ->Args({1, 1})
    ->Args({1, 0})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

} // namespace
