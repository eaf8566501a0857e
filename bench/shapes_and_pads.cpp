// What the newer 2D shapes and the gamepads cost a frame. Shapes: N of one kind drawn over the
// game's 2176 x 1224 virtual screen in its multisampled 1088 x 612 window, then the buffer swap,
// beside plain rectangles of the same size. Pads: one poll of the gamepad manager, as the frame
// loop does, with no pad and with four pads that each sent one report of two events; the pads are
// named pipes carrying the kernel's input_event records (there is no real pad here).

#include "JoystickManager.h"
#include "OpenGL.h"
#include "OpenGLDraw.h"
#include "PadDevices.h"

#include <GL/freeglut.h>
#include <benchmark/benchmark.h>
#include <libevdev/libevdev.h>
#include <linux/input.h>

#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "support/XDisplay.h"

namespace {

using Int2 = CoreUtils::BasicVector<2, int>;
using Colour = CoreUtils::BasicVector<4, unsigned char>;

OpenGL& window() {
    static OpenGL* s_window = [] {
        testsupport::initGlut("bench_shapes_and_pads");
        OpenGL* gl = new OpenGL("bench_shapes_and_pads", Int2(1088, 612), false, true);
        gl->setPixelPerPoint(Int2(1088, 612), CoreUtils::BasicVector<2, float>(0.5f, 0.5f), Int2(0, 0));
        return gl;
    }();
    return *s_window;
}

enum Shape { RECTANGLE, ROUNDED_RECTANGLE, FILLED_CIRCLE, OUTLINED_CIRCLE };

// Shapes 160 points across, spread over the virtual screen.
void BM_DrawShapesFrame(benchmark::State& state) {
    OpenGL& gl = window();
    const Shape shape = Shape(state.range(0));
    const int count = static_cast<int>(state.range(1));
    const Colour colour(240, 140, 30, 255);
    for (auto _ : state) {
        OpenGLDraw::clearScreen(Colour(0, 0, 0, 255));
        for (int i = 0; i < count; ++i) {
            const Int2 at((i * 97) % 2016, (i * 53) % 1064);
            const Int2 to = at + Int2(160, 160);
            if (shape == RECTANGLE)
                OpenGLDraw::drawRectangle(at, to, colour, 1.0f, true);
            else if (shape == ROUNDED_RECTANGLE)
                OpenGLDraw::drawRoundedRectangle(at, to, 24.0f, colour, 1.0f, true);
            else
                OpenGLDraw::drawEllipse({at.x() + 80.0f, at.y() + 80.0f}, {80.0f, 80.0f}, colour, 3.0f,
                                        shape == FILLED_CIRCLE);
        }
        gl.manageOpenGL(Int2(1088, 612));
    }
    state.SetLabel(shape == RECTANGLE           ? "rectangles"
                   : shape == ROUNDED_RECTANGLE ? "rounded rectangles"
                   : shape == FILLED_CIRCLE     ? "filled circles"
                                                : "outlined circles");
}
BENCHMARK(BM_DrawShapesFrame)
    ->ArgsProduct({{RECTANGLE, ROUNDED_RECTANGLE, FILLED_CIRCLE, OUTLINED_CIRCLE}, {100}})
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

void BM_PollGamepads(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    char name[] = "/tmp/pipspire-bench-pads-XXXXXX";
    const std::string folder = mkdtemp(name);
    std::vector<int> writers;
    for (int i = 0; i < count; ++i) {
        const std::string node = folder + "/event" + std::to_string(i);
        mkfifo(node.c_str(), 0600);
        writers.push_back(open(node.c_str(), O_RDWR | O_NONBLOCK));
    }
    const auto opener = [](const std::string& path) -> std::optional<PadDevices::Device> {
        const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        libevdev* description = libevdev_new();
        libevdev_enable_event_code(description, EV_KEY, BTN_SOUTH, nullptr);
        input_absinfo axis{};
        axis.minimum = -32768;
        axis.maximum = 32767;
        libevdev_enable_event_code(description, EV_ABS, ABS_X, &axis);
        return PadDevices::Device{description, fd};
    };
    {
        JoystickManager pads(std::make_unique<PadDevices>(folder, opener));
        pads.poll();
        int value = 0;
        for (auto _ : state) {
            state.PauseTiming();
            value = 1 - value;
            const input_event report[3] = {{{}, EV_KEY, BTN_SOUTH, value},
                                           {{}, EV_ABS, ABS_X, value * 20000},
                                           {{}, EV_SYN, SYN_REPORT, 0}};
            for (int fd : writers)
                benchmark::DoNotOptimize(write(fd, report, sizeof report));
            state.ResumeTiming();
            benchmark::DoNotOptimize(pads.poll());
        }
    }
    for (int fd : writers)
        close(fd);
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_PollGamepads)->Arg(0)->Arg(4)->Unit(benchmark::kMicrosecond);

} // namespace
