// The game's own sounds, loaded the way the game loads them and played through OpenAL into OpenAL
// Soft's wave recorder: what comes out is what libsndfile reads from the file.
#include "DiceTables.h"
#include "SoundFixtures.h"
#include "SoundManager.h"
#include "Sound_Basic.h"
#include "support/Wait.h"

#include <AL/al.h>
#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>

using namespace SoundFixtures;

namespace {

struct FileSound {
    int rate = 0;
    std::vector<float> samples;
};

FileSound readMono(const std::string& path) {
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (file == nullptr) {
        ADD_FAILURE() << "libsndfile cannot read " << path;
        return {};
    }
    FileSound sound{info.samplerate, std::vector<float>(static_cast<size_t>(info.frames))};
    std::vector<float> frames(static_cast<size_t>(info.frames * info.channels));
    sf_readf_float(file, frames.data(), info.frames);
    sf_close(file);
    for (size_t i = 0; i < sound.samples.size(); ++i) {
        sound.samples[i] = frames[i * static_cast<size_t>(info.channels)];
    }
    return sound;
}

// The file at the recording's rate, by linear interpolation.
std::vector<float> atRecordingRate(const FileSound& sound, size_t count) {
    std::vector<float> out(count);
    const double step = static_cast<double>(sound.rate) / RECORDING_RATE;
    for (size_t i = 0; i < count; ++i) {
        const double at = static_cast<double>(i) * step;
        const size_t k = static_cast<size_t>(at);
        const double f = at - static_cast<double>(k);
        const float a = k < sound.samples.size() ? sound.samples[k] : 0.0f;
        const float b = k + 1 < sound.samples.size() ? sound.samples[k + 1] : a;
        out[i] = static_cast<float>(a + (b - a) * f);
    }
    return out;
}

struct Match {
    double correlation = 0;
    double gain = 0;
};

// The best alignment of the expected samples in the recording, searched around where the sound
// must start; the normalised correlation there (1 = the same wave) and the loudness ratio.
Match bestMatch(const std::vector<float>& recording, const std::vector<float>& expected, size_t around) {
    Match best;
    const size_t from = around > 200 ? around - 200 : 0;
    for (size_t lag = from; lag <= around + 200 && lag + expected.size() <= recording.size(); ++lag) {
        double dot = 0, heard = 0, wanted = 0;
        for (size_t i = 0; i < expected.size(); ++i) {
            dot += static_cast<double>(recording[lag + i]) * expected[i];
            heard += static_cast<double>(recording[lag + i]) * recording[lag + i];
            wanted += static_cast<double>(expected[i]) * expected[i];
        }
        if (heard > 0 && wanted > 0 && dot / std::sqrt(heard * wanted) > best.correlation) {
            best = {dot / std::sqrt(heard * wanted), std::sqrt(heard / wanted)};
        }
    }
    return best;
}

TEST(GameSounds, EachPlaysAsItsFileReads) {
    const char* source = std::getenv("PIPSPIRE_SOURCE_DIR");
    ASSERT_NE(source, nullptr);
    for (const char* name : DiceTables::SOUND_FILES) {
        SCOPED_TRACE(name);
        const std::string path = (std::filesystem::path(source) / name).string();
        const FileSound file = readMono(path);
        ASSERT_GT(file.samples.size(), 0u);
        // The tunes last many seconds: their first second tells as much.
        const size_t wanted = std::min(file.samples.size(), static_cast<size_t>(file.rate));

        testing::internal::CaptureStdout();
        {
            auto manager = std::make_unique<SoundManager>("sound_tests");
            Sound* sound = manager->loadSound(path.c_str(), true);
            sound->play(false);
            const ALuint alSource = static_cast<Sound_Basic*>(sound)->getSource();
            ALint played = 0;
            EXPECT_TRUE(testsupport::waitUntil(
                [&] {
                    alGetSourcei(alSource, AL_SAMPLE_OFFSET, &played);
                    return !sound->isPlaying() || played >= static_cast<ALint>(wanted);
                },
                std::chrono::seconds(20), [&] { return std::to_string(played) + " samples played"; }));
            sound->stop();
            manager->removeSound(sound);
        }
        testing::internal::GetCapturedStdout();

        const std::vector<float> recording = readRecording();
        // Where the file first gets loud tells where in the recording it started.
        const Burst inFile = findBurst(file.samples);
        const Burst inRecording = findBurst(recording);
        ASSERT_GT(inRecording.length(), 0u) << "nothing was heard";
        const size_t startInFile = inFile.begin * RECORDING_RATE / static_cast<size_t>(file.rate);
        const size_t around = inRecording.begin > startInFile ? inRecording.begin - startInFile : 0;
        // Half a second, or the whole of a shorter sound, minus what a stop may have cut.
        const size_t length = std::min<size_t>(RECORDING_RATE / 2, wanted * RECORDING_RATE / file.rate * 9 / 10);
        const Match match = bestMatch(recording, atRecordingRate(file, length), around);
        EXPECT_GT(match.correlation, 0.995) << "loudness ratio " << match.gain;
        EXPECT_NEAR(match.gain, 1.0, 0.02) << "correlation " << match.correlation;
    }
}

} // namespace
