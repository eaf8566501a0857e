#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

// Sound files made on the spot with libsndfile, and OpenAL Soft's wave backend recording
// everything the tests play, so a test hears what really came out.
namespace SoundFixtures {

// A private folder for this test process, removed when it ends.
const std::filesystem::path& folder();
std::string pathFor(const std::string& name);

// Writes frames of a sine at hz per channel (0 Hz is silence) in a libsndfile format such as
// SF_FORMAT_WAV | SF_FORMAT_PCM_16 or SF_FORMAT_OGG | SF_FORMAT_VORBIS.
void writeChannels(const std::string& path, int sfFormat, int rate, int frames, const std::vector<double>& hz,
                   double amplitude = 0.5);
// The same tone on every channel.
void writeTone(const std::string& path, int sfFormat, int channels, int rate, int frames, double hz,
               double amplitude = 0.5);
// Noise, which Vorbis cannot squeeze into a few pages the way it does a pure tone.
void writeNoise(const std::string& path, int sfFormat, int rate, int frames);
void writeBytes(const std::string& path, const std::string& bytes);
std::string readBytes(const std::string& path);

// A constant level: any number of voices of it sum to a multiple of it, whatever their phase.
void writeLevel(const std::string& path, int sfFormat, int rate, int frames, double level);

// Where OpenAL records: the device writes it from opening to closing, so read it only after the
// sound manager that opened the device is gone.
std::string recordingPath();
constexpr int RECORDING_RATE = 44100;
// A test program built with PIPSPIRE_RECORDING_CHANNELS=2 records in stereo, to hear panning.
#ifdef PIPSPIRE_RECORDING_CHANNELS
constexpr int RECORDING_CHANNELS = PIPSPIRE_RECORDING_CHANNELS;
#else
constexpr int RECORDING_CHANNELS = 1;
#endif

// The frames recorded so far. The device writes as it mixes, silence included, so this is a clock
// that runs at the device's own pace; waitRecorded waits on it (and fails after 30 s).
std::uintmax_t recordedFrames();
bool waitRecorded(std::uintmax_t frames);

// The recording's first (in stereo, left) channel as samples in [-1, 1].
std::vector<float> readRecording();
// Every channel of the recording.
std::vector<std::vector<float>> readRecordingChannels();

// Where a recording (or a decoded channel) holds sound above the threshold, and how loud.
struct Burst {
    std::size_t begin = 0;
    std::size_t end = 0; // one past the last sample above the threshold
    float peak = 0;
    std::size_t length() const { return end - begin; }
};
Burst findBurst(const std::vector<float>& samples, float threshold = 0.02f);

// Runs the action with the engine's log captured, and hands the log back.
std::string quietly(const std::function<void()>& action);

// The frequency of a tone from its zero crossings between begin and end.
double toneFrequency(const std::vector<float>& samples, std::size_t begin, std::size_t end, int rate);

} // namespace SoundFixtures
