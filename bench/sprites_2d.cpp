// What drawing sprites costs a frame: one shared 200 x 200 die picture drawn N times, scaled to half
// and spread over the game's 2176 x 1224 virtual screen in a 1088 x 612 window, then the buffer swap.
// The frame ends as the engine ends one: buffer swap and event pump. The process CPU time counts the
// renderer's own threads too, so it is the whole cost of a frame.

#include "OpenGL.h"
#include "OpenGLDraw.h"
#include "Sprite.h"
#include "Utils.h"

#include <GL/freeglut.h>
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>
#include "support/XDisplay.h"

namespace {

// Run from the repository root, where the game's pictures live.
constexpr const char* DIE = "data/dice_twist/1_red.png";

OpenGL& window() {
    static OpenGL* s_window = [] {
        testsupport::initGlut("bench_sprites_2d");
        OpenGL* gl = new OpenGL("bench_sprites_2d", CoreUtils::BasicVector<2, int>(1088, 612), false, true);
        gl->setPixelPerPoint(CoreUtils::BasicVector<2, int>(1088, 612),
                             CoreUtils::BasicVector<2, float>(0.5f, 0.5f),
                             CoreUtils::BasicVector<2, int>(0, 0));
        return gl;
    }();
    return *s_window;
}

void BM_DrawSpritesFrame(benchmark::State& state) {
    OpenGL& gl = window();
    std::vector<std::unique_ptr<Sprite>> sprites;
    const int count = static_cast<int>(state.range(0));
    for (int i = 0; i < count; ++i) {
        sprites.push_back(std::make_unique<Sprite>(DIE));
        sprites.back()->setScale(CoreUtils::BasicVector<2, float>(0.5f, 0.5f));
        sprites.back()->setPosition(CoreUtils::BasicVector<2, int>((i * 97) % 2076, (i * 53) % 1124));
        // Every fourth die turns, as the ring's dice do.
        if (i % 4 == 0)
            sprites.back()->setAngle(static_cast<float>(i % 360));
    }
    for (auto _ : state) {
        OpenGLDraw::clearScreen(CoreUtils::BasicVector<4, unsigned char>(0, 0, 0, 255));
        for (const auto& sprite : sprites)
            sprite->draw();
        gl.manageOpenGL(CoreUtils::BasicVector<2, int>(1088, 612));
    }
    state.counters["sprites"] = count;
}
BENCHMARK(BM_DrawSpritesFrame)
    ->Arg(100)
    ->Arg(1000)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

// Where a frame of the game goes on this renderer, layer by layer, as the game draws them with the
// ring at angle 0: the clear and present that every frame pays, the ring picture clipped to the
// play area (the game's way) or whole, and the tower panel.
enum Layer { RING_CLIPPED = 1, RING_WHOLE = 2, TOWER = 4 };

void BM_GameFrameLayers(benchmark::State& state) {
    OpenGL& gl = window();
    Sprite ring("data/circular_dices.png");
    ring.setHotSpotPointCenter();
    ring.setPosition(CoreUtils::BasicVector<2, int>(1224, 612));
    Sprite tower("data/stackel/0.png");
    tower.setPosition(CoreUtils::BasicVector<2, int>(1224, 0));
    const int layers = static_cast<int>(state.range(0));
    for (auto _ : state) {
        OpenGLDraw::clearScreen(CoreUtils::BasicVector<4, unsigned char>(0, 0, 0, 255));
        if (layers & RING_CLIPPED) {
            OpenGLDraw::setClip(0, 0, 612, 612);
            ring.draw();
            OpenGLDraw::resetClip();
        }
        if (layers & RING_WHOLE)
            ring.draw();
        if (layers & TOWER)
            tower.draw();
        gl.manageOpenGL(CoreUtils::BasicVector<2, int>(1088, 612));
    }
}
BENCHMARK(BM_GameFrameLayers)
    ->ArgName("layers")
    ->Arg(0)
    ->Arg(RING_CLIPPED)
    ->Arg(RING_WHOLE)
    ->Arg(TOWER)
    ->Arg(RING_CLIPPED | TOWER)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

} // namespace
