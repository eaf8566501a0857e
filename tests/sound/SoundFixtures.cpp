/*
 * Makes sound files on disk for tests and reads back the recording of what was played. Before
 * main, a static initialiser writes an OpenAL Soft configuration naming a recording file and
 * points the environment at it. The writers build float samples in memory and pass them to one
 * shared libsndfile routine. Once the device has closed, the recording is read back, split by
 * channel and measured for loudness, extent and frequency. These paths all lie in one temporary
 * folder, created on first use.
 */
#include "SoundFixtures.h"

#include "support/Wait.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <numbers>
#include <stdexcept>
#include <unistd.h>

namespace fs = std::filesystem;

// libvorbisenc keeps one block of its set-up for streams of more than two channels. Only the
// fixture writer encodes; the engine only decodes, so its own leaks still fail the run.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:vorbis_encode_setup_init\n";
}

namespace SoundFixtures {

namespace {

struct Folder {
    fs::path path;
    Folder() {
        // mkdtemp overwrites the six X characters in place, so it needs a writable buffer; path is
        // set once that has succeeded.
        std::string pattern = (fs::temp_directory_path() / "pipspire-sound-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr)
            throw std::runtime_error("cannot make a temporary folder");
        path = pattern;
    }
    ~Folder() {
        // The error_code overload reports a failed removal without throwing, because an exception
        // leaving a destructor would end the program.
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
};

// OpenAL Soft reads its configuration once, at its first call, so the wave backend has to be
// chosen before main runs any test. The test environment asks for the null backend; this wins.
const bool s_waveBackend = [] {
    // This runs during static initialisation, which works because folder() builds its static on
    // first call. The sample type set here must stay int16, as recordedFrames() counts two bytes
    // per sample.
    const std::string conf = pathFor("alsoft.conf");
    writeBytes(conf, "[general]\ndrivers=wave\nchannels=" +
                         std::string(RECORDING_CHANNELS == 2 ? "stereo" : "mono") +
                         "\nsample-type=int16\nfrequency=" + std::to_string(RECORDING_RATE) +
                         "\n[wave]\nfile=" + recordingPath() + "\n");
    // The final 1 makes setenv replace a value that is already set.
    setenv("ALSOFT_CONF", conf.c_str(), 1);
    setenv("ALSOFT_DRIVERS", "wave", 1);
    return true;
}();

void writeFrames(const std::string& path, int sfFormat, int rate, int channels,
                 const std::vector<float>& samples) {
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = sfFormat;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (file == nullptr)
        throw std::runtime_error("libsndfile cannot write " + path + ": " + sf_strerror(nullptr));
    // A second at a time: libvorbisenc takes a whole write onto its stack at once.
    const sf_count_t frames = static_cast<sf_count_t>(samples.size() / channels);
    // At rate 44100, 100000 frames go out as 44100, 44100 and 11800.
    for (sf_count_t at = 0; at < frames; at += rate)
        sf_writef_float(file, samples.data() + at * channels, std::min<sf_count_t>(rate, frames - at));
    sf_close(file);
}

} // namespace

const fs::path& folder() {
    static Folder s_folder;
    return s_folder.path;
}

std::string pathFor(const std::string& name) {
    return (folder() / name).string();
}

std::string recordingPath() {
    return pathFor("recording.wav");
}

void writeChannels(const std::string& path, int sfFormat, int rate, int frames, const std::vector<double>& hz,
                   double amplitude) {
    // Samples are interleaved: with two frequencies, frame 1 fills indices 2 and 3.
    std::vector<float> samples(static_cast<std::size_t>(frames) * hz.size());
    for (int i = 0; i < frames; ++i)
        for (std::size_t c = 0; c < hz.size(); ++c)
            samples[i * hz.size() + c] =
                static_cast<float>(amplitude * std::sin(2 * std::numbers::pi * hz[c] * i / rate));
    writeFrames(path, sfFormat, rate, static_cast<int>(hz.size()), samples);
}

void writeTone(const std::string& path, int sfFormat, int channels, int rate, int frames, double hz,
               double amplitude) {
    writeChannels(path, sfFormat, rate, frames, std::vector<double>(channels, hz), amplitude);
}

void writeNoise(const std::string& path, int sfFormat, int rate, int frames) {
    std::vector<float> samples(static_cast<std::size_t>(frames));
    // The fixed seed gives the same noise on every run.
    unsigned state = 12345;
    for (float& sample : samples) {
        state = state * 1103515245u + 12345u;
        // Fifteen bits give 0 to 32767, so samples run from -0.5 to just under 0.5.
        sample = static_cast<float>((state >> 16) & 0x7FFF) / 32768.0f - 0.5f;
    }
    writeFrames(path, sfFormat, rate, 1, samples);
}

void writeLevel(const std::string& path, int sfFormat, int rate, int frames, double level) {
    writeFrames(path, sfFormat, rate, 1,
                std::vector<float>(static_cast<std::size_t>(frames), static_cast<float>(level)));
}

void writeBytes(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

std::string readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::uintmax_t recordedFrames() {
    std::error_code ignored;
    const std::uintmax_t bytes = fs::file_size(recordingPath(), ignored);
    // A missing file counts as zero frames, so waiting may start before the device opens. In
    // stereo a frame is 4 bytes; the file's header is counted too.
    return bytes == static_cast<std::uintmax_t>(-1) ? 0 : bytes / (2 * RECORDING_CHANNELS);
}

bool waitRecorded(std::uintmax_t frames) {
    const testing::AssertionResult reached =
        testsupport::waitUntil([&] { return recordedFrames() >= frames; }, std::chrono::seconds(30),
                               [] { return std::to_string(recordedFrames()) + " frames recorded"; });
    // A timeout marks the test failed but does not stop it; the caller gets false and decides.
    EXPECT_TRUE(reached);
    return reached;
}

std::vector<std::vector<float>> readRecordingChannels() {
    SF_INFO info{};
    SNDFILE* file = sf_open(recordingPath().c_str(), SFM_READ, &info);
    if (file == nullptr)
        throw std::runtime_error("no recording: " + std::string(sf_strerror(nullptr)));
    std::vector<float> interleaved(static_cast<std::size_t>(info.frames) * info.channels);
    sf_readf_float(file, interleaved.data(), info.frames);
    sf_close(file);
    std::vector<std::vector<float>> channels(info.channels, std::vector<float>(info.frames));
    for (std::size_t i = 0; i < static_cast<std::size_t>(info.frames); ++i)
        for (int c = 0; c < info.channels; ++c)
            channels[c][i] = interleaved[i * info.channels + c];
    return channels;
}

std::vector<float> readRecording() {
    return readRecordingChannels().front();
}

// Returns one span from the first loud sample to the last, quiet gaps included. For 0, 0.5, 0,
// -0.6, 0 it gives begin 1, end 4, peak 0.6. With nothing loud, the length is 0.
Burst findBurst(const std::vector<float>& samples, float threshold) {
    Burst burst;
    bool found = false;
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const float level = std::fabs(samples[i]);
        if (level < threshold)
            continue;
        if (!found)
            burst.begin = i;
        found = true;
        burst.end = i + 1;
        burst.peak = std::max(burst.peak, level);
    }
    return burst;
}

std::string quietly(const std::function<void()>& action) {
    testing::internal::CaptureStdout();
    try {
        action();
    } catch (...) {
        // The capture must be ended here too, since GoogleTest allows one stdout capture at a
        // time.
        testing::internal::GetCapturedStdout();
        throw;
    }
    return testing::internal::GetCapturedStdout();
}

// A tone crosses zero twice per period: 88 crossings in 4410 samples at 44100 give 440 Hz. Short
// ranges are coarse, one crossing in 441 samples being worth 50 Hz. The range must not be empty,
// as its length is the divisor.
double toneFrequency(const std::vector<float>& samples, std::size_t begin, std::size_t end, int rate) {
    int crossings = 0;
    for (std::size_t i = begin + 1; i < end; ++i)
        if ((samples[i - 1] < 0) != (samples[i] < 0))
            ++crossings;
    return crossings / 2.0 * rate / static_cast<double>(end - begin);
}

} // namespace SoundFixtures
