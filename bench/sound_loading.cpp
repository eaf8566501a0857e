// What a sound costs the game: reading a WAV into OpenAL the first time, and the registry look-up
// every later load of the same name costs instead.

#include "SoundLoad.h"
#include "SoundManager.h"
#include "Sound_Basic.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>

namespace {

// Run from the repository root, where the game's sounds live.
constexpr const char* GAME_TUNE = "data/sounds/0.wav";

std::unique_ptr<SoundManager> startSound() {
    // A machine without a sound card still measures: the null backend mixes into nothing.
    setenv("ALSOFT_DRIVERS", "null", 0);
    return std::make_unique<SoundManager>("bench_sound_loading");
}

void BM_LoadGameTune(benchmark::State& state) {
    auto manager = startSound();
    for (auto _ : state) {
        unsigned buffer = 0;
        unsigned source = 0;
        SoundLoad::loadSound(GAME_TUNE, &buffer, &source);
        Sound_Basic sound(buffer, source);
        benchmark::DoNotOptimize(sound.getBuffer());
    }
}
BENCHMARK(BM_LoadGameTune)->Unit(benchmark::kMillisecond);

void BM_SharedLoadOfALoadedName(benchmark::State& state) {
    auto manager = startSound();
    // One use held throughout, so each load and release pair only moves the count.
    Sound* held = manager->loadSound(GAME_TUNE, true);
    for (auto _ : state) {
        Sound* again = manager->loadSound(GAME_TUNE, true);
        manager->removeSound(again);
        benchmark::DoNotOptimize(again);
    }
    manager->removeSound(held);
}
BENCHMARK(BM_SharedLoadOfALoadedName);

} // namespace
