// The block world of examples/blocks (64 x 64 columns 1 to 8 high, 16 chunks, three 16 x 16
// pictures) in a 1024 x 768 engine window, the camera orbiting. Per frame: the process's CPU time
// (the software renderer's threads included) and frames per second, with the stock shader and
// with the shader as it was (kept in tests/render3d, which loops over all eight fixed-function
// light slots for every pixel), culling on and off, from above the world and from inside it.
// Also the time to rebuild and upload the chunks a one-block change touches.
//
// Run from anywhere: it works in the source tree, which holds data/ and shaders/.

#include "../examples/blocks/BlockWorld.h"

#include "AppSetupInfos.h"
#include "Engine.h"
#include "ObjModel.h"
#include "Scene3D.h"
#include "Scene3DPrivate.h"
#include "Shader.h"
#include "support/XDisplay.h"

#include <GL/glew.h>

#include <benchmark/benchmark.h>
#include <time.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

namespace {

namespace fs = std::filesystem;
using Vec3 = CoreUtils::BasicVector<3, float>;

#ifndef PIPSPIRE_SOURCE_DIR_AT_BUILD
#define PIPSPIRE_SOURCE_DIR_AT_BUILD "."
#endif

struct World {
    Engine* engine = nullptr;
    std::unique_ptr<BlockWorld> blocks;
    std::unique_ptr<Obj3D::ObjModel> beacon;
    GLuint previousProgram = 0;
};

std::string readText(fs::path const& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

GLuint buildPreviousProgram() {
    auto compile = [](GLenum type, std::string const& text) {
        GLuint const shader = glCreateShader(type);
        char const* data = text.c_str();
        glShaderSource(shader, 1, &data, nullptr);
        glCompileShader(shader);
        return shader;
    };
    GLuint const program = glCreateProgram();
    glAttachShader(program, compile(GL_VERTEX_SHADER, readText("shaders/vertexshader.glsl")));
    glAttachShader(program, compile(GL_FRAGMENT_SHADER,
                                    readText("tests/render3d/fragmentshader_fixed_function_lights.glsl")));
    glLinkProgram(program);
    return program;
}

World& world() {
    static World* made = nullptr;
    if (made == nullptr) {
        char const* source = std::getenv("PIPSPIRE_SOURCE_DIR");
        fs::current_path(source != nullptr ? source : PIPSPIRE_SOURCE_DIR_AT_BUILD);
        Utils::setLogLevel(Utils::LogLevel::WARNING);
        testsupport::initGlut("bench_block_world");
        AppSetupInfos infos;
        infos.windowTitle = "bench block world";
        infos.windowSize = CoreUtils::BasicVector<2, int>(1024, 768);
        infos.defaultFontFile = "default_font.png";
        made = new World;
        made->engine = new Engine("bench_block_world", infos);
        made->engine->initLowLevel();
        made->blocks = std::make_unique<BlockWorld>();
        made->beacon =
            std::make_unique<Obj3D::ObjModel>("data/blocks/beacon.obj", TextureSampling::pixelArt());
        made->beacon->m_position = Vec3(32.5f, static_cast<float>(BlockWorld::heightAt(32, 32)), 32.5f);
        made->previousProgram = buildPreviousProgram();
        Scene3D& scene = *made->engine->getScene3DMgr();
        scene.setFogColor(CoreUtils::BasicVector<4, unsigned char>(160, 200, 235, 255));
        scene.adjustFog(45.0f, 95.0f);
        scene.getCamera().setFieldOfView(70.0f);
        scene.getCamera().setLookAtTarget(Vec3(32, 4, 32));
    }
    return *made;
}

double processCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

enum Program { PREVIOUS = 0, STOCK = 1 };
enum View { ABOVE = 0, INSIDE = 1 };

// Lights as the program can use them: the stock program gets the sun and the ambient level; the
// previous one knows only the fixed-function slots, so it gets one point light high above.
void setLights(Scene3D& scene, Program program) {
    scene.setDirectionalLight(program == STOCK, Vec3(-0.4f, -1.0f, -0.3f), Vec3(1.0f, 0.95f, 0.85f));
    scene.setAmbientLight(program == STOCK ? 0.9f : 0.5f, Vec3(1, 1, 1));
    scene.configureLight(0, program == PREVIOUS, Vec3(32, 200, 32), 0.0f);
}

void usePreviousProgram(World& w, Scene3D& scene) {
    GLuint const p = w.previousProgram;
    glUseProgram(p);
    glUniformMatrix4fv(glGetUniformLocation(p, "cameraMatrix"), 1, GL_FALSE,
                       scene.getPrivate().getCameraInfos());
    glUniform1f(glGetUniformLocation(p, "fogStart"), scene.getFogMinDistance());
    glUniform1f(glGetUniformLocation(p, "fogEnd"), scene.getFogMaxDistance());
    glUniform4f(glGetUniformLocation(p, "fogColor"), 160 / 256.0f, 200 / 256.0f, 235 / 256.0f, 1.0f);
    glUniform1i(glGetUniformLocation(p, "usesLight"), 1);
    glUniform1i(glGetUniformLocation(p, "enabledLights"), 1);
}

// Arguments: program, culling (0 or 1), view.
void BM_BlockWorldFrame(benchmark::State& state) {
    World& w = world();
    Scene3D& scene = *w.engine->getScene3DMgr();
    Program const program = static_cast<Program>(state.range(0));
    scene.setCullingEnabled(state.range(1) != 0);
    View const view = static_cast<View>(state.range(2));
    setLights(scene, program);
    Camera& camera = scene.getCamera();
    float yaw = 0.0f;
    long triangles = 0;
    long frames = 0;
    double const cpuStart = processCpuSeconds();
    auto const wallStart = std::chrono::steady_clock::now();
    for (auto _ : state) {
        yaw += 3.0f;
        if (view == ABOVE) {
            camera.setPositionToLookAt(yaw - 180.0f * std::floor((yaw + 180.0f) / 360.0f), -40.0f, 48.0f);
        } else {
            camera.setPosition(Vec3(32, 11, 32));
            camera.setRotation(Vec3(-20.0f, yaw, 0.0f));
        }
        glClearColor(160 / 255.0f, 200 / 255.0f, 235 / 255.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        scene.set3DMode(true);
        if (program == PREVIOUS) {
            usePreviousProgram(w, scene);
        }
        scene.setPosition(Vec3(0, 0, 0));
        w.blocks->draw(camera.getPosition());
        triangles += scene.getNbTrianglesDrawn();
        glFinish();
        ++frames;
    }
    double const wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
    double const cpu = processCpuSeconds() - cpuStart;
    state.counters["fps"] = frames / wall;
    state.counters["cpu_ms_per_frame"] = 1000.0 * cpu / frames;
    state.counters["triangles_drawn"] = static_cast<double>(triangles) / frames;
    state.counters["triangles_total"] = w.blocks->getTriangleCount();
    glUseProgram(0);
}
BENCHMARK(BM_BlockWorldFrame)
    ->ArgNames({"stock", "culling", "inside"})
    ->Args({PREVIOUS, 0, ABOVE})
    ->Args({STOCK, 0, ABOVE})
    ->Args({STOCK, 1, ABOVE})
    ->Args({PREVIOUS, 0, INSIDE})
    ->Args({STOCK, 0, INSIDE})
    ->Args({STOCK, 1, INSIDE})
    ->Iterations(60)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// One block taken out where four chunks meet and put back: each change rebuilds the chunks it
// touches (its own and the neighbours across the borders) and uploads them again.
void BM_BlockChangeRebuild(benchmark::State& state) {
    World& w = world();
    // Straight down onto the column at (16, 15).
    Vec3 const origin(16.5f, 20.0f, 15.5f);
    Vec3 const down(0.0f, -1.0f, 0.0f);
    double mergeMs = 0.0;
    long changes = 0;
    for (auto _ : state) {
        auto const removed = w.blocks->removeAlong(origin, down);
        mergeMs += w.blocks->getLastRebuildMs();
        auto const placed = w.blocks->placeAlong(origin, down);
        mergeMs += w.blocks->getLastRebuildMs();
        changes += 2;
        benchmark::DoNotOptimize(removed);
        benchmark::DoNotOptimize(placed);
    }
    state.counters["merge_ms_per_change"] = mergeMs / changes;
    state.counters["chunks_per_change"] = w.blocks->getLastRebuildCount();
}
BENCHMARK(BM_BlockChangeRebuild)->Iterations(50)->Unit(benchmark::kMillisecond);

} // namespace
