// The sound example, started on a WAV and an Ogg Vorbis file written here, played from the keyboard
// through XTest and heard in OpenAL Soft's wave recording.

#include "AppProcess.h"
#include "SoundFixtures.h"

#include <X11/keysym.h>
#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

constexpr double WAV_HZ = 440, OGG_HZ = 660, MUSIC_HZ = 330;

std::string env(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

// The sounds the recording holds, in order: runs of sound parted by at least 20 ms of silence (a
// tone's own zero crossings are far shorter), each with its peak.
std::vector<SoundFixtures::Burst> bursts(const std::vector<float>& samples) {
    constexpr float THRESHOLD = 0.02f;
    constexpr std::size_t GAP = SoundFixtures::RECORDING_RATE / 50;
    std::vector<SoundFixtures::Burst> found;
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const float level = std::fabs(samples[i]);
        if (level < THRESHOLD) {
            continue;
        }
        if (found.empty() || i - found.back().end > GAP) {
            found.push_back({i, i + 1, 0});
        }
        found.back().end = i + 1;
        found.back().peak = std::max(found.back().peak, level);
    }
    return found;
}

class SoundExample : public testing::Test {
protected:
    void SetUp() override {
        m_wav = SoundFixtures::pathFor("tone.wav");
        m_ogg = SoundFixtures::pathFor("tone.ogg");
        SoundFixtures::writeTone(m_wav, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 22050, 6615, WAV_HZ);
        SoundFixtures::writeTone(m_ogg, SF_FORMAT_OGG | SF_FORMAT_VORBIS, 1, 22050, 6615, OGG_HZ);
        m_music = SoundFixtures::pathFor("music.ogg");
        SoundFixtures::writeTone(m_music, SF_FORMAT_OGG | SF_FORMAT_VORBIS, 1, 22050, 22050, MUSIC_HZ);
        // The program is started with no arguments: a script hands it the two files.
        const std::string script = SoundFixtures::pathFor("run-sound-example");
        std::ofstream(script) << "#!/bin/sh\nexec '" << env("PIPSPIRE_BINARY_DIR")
                              << "/examples/example_sound' '" << m_wav << "' '" << m_ogg
                              << "' '--music=" << m_music << "'\n";
        fs::permissions(script, fs::perms::owner_all);
        m_app = std::make_unique<AppProcess>(script, "sound", env("PIPSPIRE_SOURCE_DIR"));
        ASSERT_TRUE(m_app->hasWindow());
        ASSERT_TRUE(m_app->waitForLine("sound: 2 sounds loaded"));
    }

    // Presses a key and waits for the line the example logs for it.
    void press(unsigned long keysym, const std::string& line) {
        m_app->tap(keysym);
        EXPECT_TRUE(m_app->waitForLine("sound: " + line)) << "no \"" << line << "\"";
    }
    // The sound plays out before the next one starts, so each is a burst of its own.
    void playAndWait(unsigned long keysym, const std::string& line) {
        press(keysym, line);
        std::this_thread::sleep_for(700ms);
    }

    // Ends the program, which closes the OpenAL device and completes the recording.
    std::vector<SoundFixtures::Burst> quitAndListen() {
        m_app->key(XK_Alt_L, true);
        m_app->tap(XK_F4);
        m_app->key(XK_Alt_L, false);
        EXPECT_EQ(m_app->waitForExit(10s), 0);
        m_app->linesFor(100ms);
        m_samples = SoundFixtures::readRecording();
        return bursts(m_samples);
    }

    double frequency(const SoundFixtures::Burst& burst) const {
        return SoundFixtures::toneFrequency(m_samples, burst.begin, burst.end, SoundFixtures::RECORDING_RATE);
    }

    std::string m_wav, m_ogg, m_music;
    std::unique_ptr<AppProcess> m_app;
    std::vector<float> m_samples;
};

TEST_F(SoundExample, playsTheWavAndTheOggFileFromTheKeyboard) {
    playAndWait(XK_2, "play 2 at volume 255");
    playAndWait(XK_1, "play 1 at volume 255");
    const auto heard = quitAndListen();
    ASSERT_EQ(heard.size(), 2u);
    EXPECT_NEAR(frequency(heard[0]), OGG_HZ, 10);
    EXPECT_NEAR(frequency(heard[1]), WAV_HZ, 10);
    // Each 0.3-second tone is heard whole.
    for (const auto& burst : heard) {
        EXPECT_NEAR(burst.length(), 0.3 * SoundFixtures::RECORDING_RATE, 0.05 * SoundFixtures::RECORDING_RATE);
    }
}

TEST_F(SoundExample, volumeKeysChangeHowLoudTheSoundIsHeard) {
    playAndWait(XK_1, "play 1 at volume 255");
    for (int volume : {223, 191, 159, 127}) {
        press(XK_minus, "volume 1 " + std::to_string(volume));
    }
    playAndWait(XK_1, "play 1 at volume 127");
    // The other sound keeps its own volume.
    playAndWait(XK_2, "play 2 at volume 255");
    const auto heard = quitAndListen();
    ASSERT_EQ(heard.size(), 3u);
    EXPECT_NEAR(heard[1].peak / heard[0].peak, 127.0 / 255.0, 0.06);
    EXPECT_NEAR(heard[2].peak / heard[0].peak, 1.0, 0.1);
}

TEST_F(SoundExample, volumeStopsAtSilenceAndAtFull) {
    press(XK_1, "play 1 at volume 255");
    press(XK_equal, "volume 1 255");
    for (int volume : {223, 191, 159, 127, 95, 63, 31, 0, 0}) {
        press(XK_minus, "volume 1 " + std::to_string(volume));
    }
    press(XK_equal, "volume 1 32");
}

// The registry hands the same sound to a second load of the file and keeps it after that user
// gives it back; a private copy is a sound of its own.
TEST_F(SoundExample, aFileLoadedAgainIsSharedUnlessLoadedPrivately) {
    press(XK_1, "play 1 at volume 255");
    press(XK_minus, "volume 1 223");
    press(XK_l, "shared 1: same sound, volume 223");
    press(XK_p, "private 1: another sound, volume 255");
    playAndWait(XK_1, "play 1 at volume 223");
    const auto heard = quitAndListen();
    ASSERT_FALSE(heard.empty()) << "the sound was gone after its second user gave it back";
    EXPECT_NEAR(frequency(heard.back()), WAV_HZ, 10);
    long unloads = 0;
    for (const std::string& line : m_app->transcript()) {
        unloads += line.find("Unloading sound (shared): " + m_wav) != std::string::npos;
    }
    EXPECT_EQ(unloads, 1) << "the shared sound is unloaded once, when the example ends";
}

// The music streams and loops while it plays, pauses and goes on from the keyboard; a sound's
// pitch key raises what is heard.
TEST_F(SoundExample, musicPausesAndGoesOnAndPitchRaisesASound) {
    press(XK_m, "music playing");
    // Longer than the one-second tune: it loops.
    SoundFixtures::waitRecorded(SoundFixtures::recordedFrames() + 3 * SoundFixtures::RECORDING_RATE / 2);
    press(XK_m, "music paused");
    SoundFixtures::waitRecorded(SoundFixtures::recordedFrames() + SoundFixtures::RECORDING_RATE / 3);
    press(XK_period, "M music   [ ] pan 0.0   , . pitch 1.25   O voices 1");
    playAndWait(XK_1, "play 1 at volume 255");
    press(XK_m, "music playing");
    SoundFixtures::waitRecorded(SoundFixtures::recordedFrames() + SoundFixtures::RECORDING_RATE / 3);
    const auto heard = quitAndListen();
    ASSERT_EQ(heard.size(), 3u);
    EXPECT_NEAR(frequency(heard[0]), MUSIC_HZ, 8);
    EXPECT_GT(heard[0].length(), 1.2 * SoundFixtures::RECORDING_RATE) << "the music did not loop";
    EXPECT_NEAR(frequency(heard[1]), WAV_HZ * 1.25, 12);
    EXPECT_NEAR(frequency(heard[2]), MUSIC_HZ, 8);
}

} // namespace
