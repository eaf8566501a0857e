// What music costs: the memory a three-minute Ogg Vorbis tune holds streamed against decoded
// whole, the game thread's share of starting and stopping it, and the stream thread's work per
// buffer it refills.

#include "SoundManager.h"
#include "SoundStream.h"

#include <AL/al.h>
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sndfile.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <numbers>
#include <thread>
#include <vector>

namespace {

constexpr int RATE = 44100;
constexpr int MINUTES = 3;

// Two chords' worth of tones in stereo, written once a second at a time.
const std::string& threeMinuteTune() {
    static const std::string path = [] {
        const std::string file =
            (std::filesystem::temp_directory_path() / "pipspire-bench-tune.ogg").string();
        SF_INFO info{};
        info.samplerate = RATE;
        info.channels = 2;
        info.format = SF_FORMAT_OGG | SF_FORMAT_VORBIS;
        SNDFILE* out = sf_open(file.c_str(), SFM_WRITE, &info);
        std::vector<float> second(2 * RATE);
        for (int s = 0; s < MINUTES * 60; ++s) {
            for (int i = 0; i < RATE; ++i) {
                const double t = s + static_cast<double>(i) / RATE;
                second[2 * i] = static_cast<float>(0.3 * std::sin(2 * std::numbers::pi * 220 * t));
                second[2 * i + 1] = static_cast<float>(0.3 * std::sin(2 * std::numbers::pi * 330 * t));
            }
            sf_writef_float(out, second.data(), RATE);
        }
        sf_close(out);
        return file;
    }();
    return path;
}

std::unique_ptr<SoundManager> startSound() {
    // A machine without a sound card still measures: the null backend mixes into nothing.
    setenv("ALSOFT_DRIVERS", "null", 0);
    return std::make_unique<SoundManager>("bench_sound_streaming");
}

// Everything the process holds on its heap, small blocks and mapped large ones.
long heapBytes() {
    const struct mallinfo2 info = mallinfo2();
    return static_cast<long>(info.uordblks + info.hblkhd);
}

long openALBufferBytes() {
    long bytes = 0;
    for (ALuint name = 1; name <= 4096; ++name) {
        ALint size = 0;
        if (alIsBuffer(name)) {
            alGetBufferi(name, AL_SIZE, &size);
            bytes += size;
        }
    }
    return bytes;
}

// One pass: the tune loaded, played long enough for its buffers to be refilled, measured.
void BM_ThreeMinuteTuneHeld(benchmark::State& state) {
    const bool streamed = state.range(0) != 0;
    const std::string& tune = threeMinuteTune();
    auto manager = startSound();
    long heap = 0;
    long samples = 0;
    for (auto _ : state) {
        const long before = heapBytes();
        Sound* music = manager->loadSound(tune.c_str(), !streamed);
        music->play(false);
        if (streamed) {
            state.PauseTiming();
            std::this_thread::sleep_for(std::chrono::milliseconds(2500));
            state.ResumeTiming();
        }
        heap = heapBytes() - before;
        samples = openALBufferBytes();
        music->stop();
        manager->removeSound(music);
    }
    state.counters["heap_bytes"] = static_cast<double>(heap);
    state.counters["openal_buffer_bytes"] = static_cast<double>(samples);
    state.SetLabel(streamed ? "streamed" : "decoded whole");
}
BENCHMARK(BM_ThreeMinuteTuneHeld)->Arg(1)->Arg(0)->Iterations(1)->Unit(benchmark::kMillisecond);

// The game thread's share: play and stop only change state; the decoding is the stream thread's.
void BM_PlayAndStopMusic(benchmark::State& state) {
    auto manager = startSound();
    Sound* music = manager->loadSound(threeMinuteTune().c_str(), false);
    for (auto _ : state) {
        music->play(false);
        music->stop();
    }
    manager->removeSound(music);
}
BENCHMARK(BM_PlayAndStopMusic)->Unit(benchmark::kMicrosecond);

// The stream thread's share: filling the whole queue after a restart, per buffer.
void BM_RefillStreamBuffer(benchmark::State& state) {
    auto manager = startSound();
    SoundStream stream(threeMinuteTune());
    stream.attach([] {});
    for (auto _ : state) {
        stream.play(false);
        stream.service();
    }
    stream.detach();
    state.SetItemsProcessed(state.iterations() * SoundStream::BUFFER_COUNT);
    state.counters["frames_per_buffer"] = SoundStream::BUFFER_FRAMES;
}
BENCHMARK(BM_RefillStreamBuffer)->Unit(benchmark::kMillisecond);

} // namespace
