// How long a program built on the engine takes to show itself: from starting the hello2d example to
// the first frame it presents in the X server, seen from outside by reading the window's pixels.

#include "support/AppProcess.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

// hello2d clears its virtual screen to this grey; the window is black until the first frame shows.
constexpr unsigned long BACKGROUND = 0x1e1e1e;

void BM_Hello2DStartUpToFirstFrame(benchmark::State& state) {
    const std::filesystem::path root = std::filesystem::path(__FILE__).parent_path().parent_path();
    const std::filesystem::path program =
        std::filesystem::canonical("/proc/self/exe").parent_path().parent_path() / "examples" /
        "example_hello2d";
    AppProcess::Options options;
    options.environment = {"ALSOFT_DRIVERS=null"};
    for (auto _ : state) {
        const auto start = Clock::now();
        bool shown = false;
        {
            AppProcess app(program.string(), "hello2d", root.string(), options);
            shown = app.hasWindow() &&
                    app.waitForPixel(272, 280, [](auto c) { return c == BACKGROUND; }, std::chrono::seconds(20));
            state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
            if (!shown) {
                state.SkipWithError(("hello2d showed no frame: " + app.describe()).c_str());
            }
        }
        // The program is killed and its window gone before the next one starts.
        if (!shown) {
            break;
        }
    }
}
BENCHMARK(BM_Hello2DStartUpToFirstFrame)->UseManualTime()->Iterations(8)->Unit(benchmark::kMillisecond);

} // namespace
