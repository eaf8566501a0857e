// The per-frame helpers of the core layer beside what they stand in for: the engine clock against a
// bare clock_gettime, the parabolic sines against the library sine, the vector stream form that
// texture keys are built from.
#include "CoreUtils.h"
#include "Utils.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <ctime>

static void clockEngineMillisecond(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(Utils::getMillisecond());
    }
}
BENCHMARK(clockEngineMillisecond);

static void clockBareMonotonic(benchmark::State& state) {
    for (auto _ : state) {
        timespec now;
        clock_gettime(CLOCK_MONOTONIC, &now);
        benchmark::DoNotOptimize(now);
    }
}
BENCHMARK(clockBareMonotonic);

template <float (*Sine)(float)> static void sineOverRange(benchmark::State& state) {
    float x = -3.14f;
    for (auto _ : state) {
        benchmark::DoNotOptimize(Sine(x));
        x += 0.001f;
        if (x > 3.14f) {
            x = -3.14f;
        }
    }
}
static float librarySin(float x) {
    return std::sin(x);
}
BENCHMARK(sineOverRange<MathUtils::fastSin>)->Name("sinFast");
BENCHMARK(sineOverRange<MathUtils::fastSinMorePrecise>)->Name("sinFastMorePrecise");
BENCHMARK(sineOverRange<librarySin>)->Name("sinLibrary");

static void colourFactorsToStr(benchmark::State& state) {
    const CoreUtils::BasicVector<4, float> factors(1.0f, 0.5f, 0.25f, 1.0f);
    for (auto _ : state) {
        benchmark::DoNotOptimize(factors.toStr());
    }
}
BENCHMARK(colourFactorsToStr);
