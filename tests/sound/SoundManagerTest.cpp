/*
 * Plays, shares, releases and restarts sounds through a real SoundManager, and judges the outcome
 * by the captured log, by OpenAL's own state and by what the device recorded. Playback tests write
 * a tone of known pitch and length, and read the recording only once the manager is gone. One
 * manager at a time can hold OpenAL, so apart from the test that provokes this very failure, each
 * manager ends before the next one starts. The registry tests count exact log lines to tell a real
 * load or unload from a mere change in the number of users.
 */
#include "SoundManager.h"
#include "EngineError.h"
#include "SoundFixtures.h"
#include "Sound_Basic.h"
#include "Utils.h"
#include "support/Wait.h"

#include <AL/al.h>
#include <AL/alut.h>
#include <gtest/gtest.h>
#include <sndfile.h>

#include <filesystem>
#include <functional>
#include <memory>

using namespace SoundFixtures;

namespace {

constexpr int WAV16 = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
constexpr int OGG = SF_FORMAT_OGG | SF_FORMAT_VORBIS;

// The cast is not checked, so pass only sounds that really are Sound_Basic objects. The gain
// starts at -1, which OpenAL never reports, so that a failed query cannot pass for a real gain.
ALfloat gainOf(Sound* sound) {
    ALfloat gain = -1;
    alGetSourcef(static_cast<Sound_Basic*>(sound)->getSource(), AL_GAIN, &gain);
    return gain;
}

bool sourceAlive(Sound* sound) {
    return alIsSource(static_cast<Sound_Basic*>(sound)->getSource());
}

// Loads, plays to the end at the given volume and releases one sound in a manager of its own,
// then hands back what the device recorded.
std::vector<float> recordPlaying(const std::string& path, int volume = -1) {
    auto manager = std::make_unique<SoundManager>("sound_tests");
    Sound* sound = manager->loadSound(path.c_str(), true);
    // Zero is a real volume that mutes the sound, so a negative number stands for leaving the
    // volume alone.
    if (volume >= 0)
        sound->setVolume(static_cast<unsigned char>(volume));
    // This call returns only when the sound has ended, so removing it on the next line cuts
    // nothing off.
    sound->play(true);
    manager->removeSound(sound);
    // The recording runs until the manager closes the device, so the manager must go before the
    // recording is read.
    manager.reset();
    return readRecording();
}

std::size_t occurrences(const std::string& text, const std::string& piece) {
    std::size_t count = 0;
    // The search moves on by one character after a match, so overlapping matches count too: "aa"
    // occurs twice in "aaa".
    for (auto at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1))
        ++count;
    return count;
}

} // namespace

TEST(SoundPlayback, PlayedSoundIsHeardWithItsPitchAndLength) {
    struct Case {
        const char* name;
        int format;
        int channels;
        int rate;
        double hz;
    };
    const Case cases[] = {
        {"mono8.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_U8, 1, 44100, 440},
        {"mono16.wav", WAV16, 1, 44100, 660},
        {"stereo16.wav", WAV16, 2, 44100, 880},
        {"slow.wav", WAV16, 1, 22050, 500},
        {"mono.ogg", OGG, 1, 44100, 550},
        {"stereo.ogg", OGG, 2, 44100, 770},
        // What the music stream plays, the in-memory loader takes too, as 16-bit samples.
        {"float.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 1, 44100, 600},
        {"pcm32.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_32, 2, 44100, 640},
        {"pcm24.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_24, 1, 48000, 700},
        {"extensible.wav", SF_FORMAT_WAVEX | SF_FORMAT_PCM_16, 2, 44100, 720},
        {"extensible-float.wav", SF_FORMAT_WAVEX | SF_FORMAT_FLOAT, 1, 22050, 460},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = pathFor(c.name);
        // An eighth of a second at the file's own rate: 5512 frames at 44100, 6000 at 48000 and
        // 2756 at 22050.
        const int frames = c.rate / 8;
        writeTone(path, c.format, c.channels, c.rate, frames, c.hz);
        std::vector<float> recording;
        quietly([&] { recording = recordPlaying(path); });

        const Burst burst = findBurst(recording);
        // Pitch cannot be measured in an empty burst, so silence ends the test here.
        ASSERT_GT(burst.length(), 0u) << "nothing was heard";
        // One eighth of a second, whatever the file's own rate.
        EXPECT_NEAR(static_cast<double>(burst.length()), RECORDING_RATE / 8.0, RECORDING_RATE / 50.0);
        // The margin is 3 percent, about 13 Hz at 440. A 22050 Hz file played as if it were 44100
        // Hz would sound an octave higher and last half as long, so it would fail both this check
        // and the one on length.
        EXPECT_NEAR(toneFrequency(recording, burst.begin, burst.end, RECORDING_RATE), c.hz, c.hz * 0.03);
    }
}

TEST(SoundPlayback, StopSilencesTheSoundAtOnce) {
    // Ten seconds of tone: a mixer that lags on a busy machine and then catches up still leaves
    // most of it unplayed when the stop comes.
    const std::string path = pathFor("long.wav");
    const int frames = 10 * 44100;
    writeTone(path, WAV16, 1, 44100, frames, 440);
    // Kept outside the lambda because the last check reports it after the manager is gone.
    ALint playedAtStop = 0;
    quietly([&] {
        auto manager = std::make_unique<SoundManager>("sound_tests");
        Sound* sound = manager->loadSound(path.c_str(), true);
        // This call returns at once and leaves the mixer playing in the background, so the test
        // can stop the sound halfway.
        sound->play(false);
        EXPECT_TRUE(sound->isPlaying());
        // Stop only once the mixer has really played some of the sound, so the recording has a
        // beginning to show.
        const ALuint source = static_cast<Sound_Basic*>(sound)->getSource();
        EXPECT_TRUE(testsupport::waitUntil(
            [&] {
                // The position is polled until 4410 samples, a tenth of a second, have been
                // played. A fixed delay could pass before a busy machine had mixed anything.
                alGetSourcei(source, AL_SAMPLE_OFFSET, &playedAtStop);
                return playedAtStop >= 44100 / 10;
            },
            std::chrono::seconds(10), [&] { return std::to_string(playedAtStop) + " samples played"; }));
        sound->stop();
        EXPECT_FALSE(sound->isPlaying());
        // The device stays open for another 50 ms, so a sound that went on after the stop would
        // add to the recording.
        Utils::sleepMs(50);
        manager->removeSound(sound);
    });
    const std::vector<float> recording = readRecording();
    const Burst burst = findBurst(recording);
    ASSERT_GT(burst.length(), 0u);
    // The tone ends where the stop came, give or take what the mixer had in hand: far from its end.
    EXPECT_LT(burst.length(), static_cast<std::size_t>(frames / 2))
        << playedAtStop << " samples played at the stop";
}

TEST(SoundPlayback, VolumeSetsTheGainAndTheLoudness) {
    const std::string path = pathFor("volume.wav");
    writeTone(path, WAV16, 1, 44100, 4410, 440);

    quietly([&] {
        // This manager lives inside the lambda and closes OpenAL at its end. The recordings
        // further down open managers of their own and could not start while it was alive.
        SoundManager manager("sound_tests");
        Sound* sound = manager.loadSound(path.c_str(), true);
        // A new sound reports volume 255 although its gain is 1.0, while setting 255 outright
        // gives slightly less, as the table below shows.
        EXPECT_EQ(sound->getVolume(), 255);
        EXPECT_EQ(gainOf(sound), 1.0f) << "a new sound keeps OpenAL's own gain";
        const struct {
            unsigned char volume;
            // The gain is the volume divided by 256: 255 gives 0.99609375, 128 gives 0.5 and 1
            // gives 1/256. A float holds all of these exactly, so they are compared without a
            // margin.
            float gain;
        } cases[] = {{255, 0.99609375f}, {128, 0.5f}, {1, 1 / 256.0f}, {0, 0.0f}};
        for (const auto& c : cases) {
            sound->setVolume(c.volume);
            EXPECT_EQ(sound->getVolume(), c.volume);
            EXPECT_EQ(gainOf(sound), c.gain) << int(c.volume);
        }
        manager.removeSound(sound);
    });

    std::vector<float> full, half, muted;
    // Each volume gets a recording of its own, so the three peaks cannot mix.
    quietly([&] {
        full = recordPlaying(path, 255);
        half = recordPlaying(path, 128);
        muted = recordPlaying(path, 0);
    });
    const Burst loud = findBurst(full);
    ASSERT_GT(loud.length(), 0u);
    // Both recordings come from the same file, so its own level drops out of the ratio and only
    // 128/255, about 0.502, remains.
    EXPECT_NEAR(findBurst(half).peak / loud.peak, 128.0 / 255.0, 0.03);
    // The threshold is set as low as 0.001 so that even a faint remainder of the tone would count
    // as sound.
    EXPECT_EQ(findBurst(muted, 0.001f).length(), 0u) << "volume 0 must be silent";
}

TEST(SoundPlayback, PlayingStateFollowsTheSource) {
    const std::string path = pathFor("state.wav");
    writeTone(path, WAV16, 1, 44100, 4410, 440);
    quietly([&] {
        SoundManager manager("sound_tests");
        Sound* sound = manager.loadSound(path.c_str(), true);
        const ALuint source = static_cast<Sound_Basic*>(sound)->getSource();
        EXPECT_FALSE(sound->isPlaying()) << "never played";
        sound->play(false);
        EXPECT_TRUE(sound->isPlaying());
        // The source is paused directly through OpenAL, past the Sound object, so isPlaying has to
        // ask the source and cannot rely on what was last called on the sound.
        alSourcePause(source);
        EXPECT_TRUE(sound->isPlaying()) << "paused counts as playing";
        sound->stop();
        EXPECT_FALSE(sound->isPlaying());

        // Blocking playback must leave the source stopped by the time it returns, which is why the
        // state is read right away without waiting.
        sound->play(true);
        ALint state = 0;
        alGetSourcei(source, AL_SOURCE_STATE, &state);
        EXPECT_EQ(state, AL_STOPPED);
        EXPECT_FALSE(sound->isPlaying());
        EXPECT_TRUE(sound->isLoaded());
        EXPECT_FALSE(sound->isSoundStream());
        manager.removeSound(sound);
    });
}

TEST(SoundRegistry, SameNameIsSharedUntilItsLastUserLetsGo) {
    const std::string path = pathFor("shared.wav");
    const std::string upper = pathFor("SHARED.wav");
    writeTone(path, WAV16, 1, 22050, 2205, 440);
    // The two paths differ only in letter case, and both files exist, so either name can be loaded
    // on its own.
    writeTone(upper, WAV16, 1, 22050, 2205, 440);
    SoundManager manager("sound_tests");

    Sound* first = nullptr;
    Sound* second = nullptr;
    Sound* other = nullptr;
    const std::string loading = quietly([&] {
        first = manager.loadSound(path.c_str(), true);
        // The second load passes a different flag but still gets the sound already registered
        // under that name.
        second = manager.loadSound(path.c_str(), false);
        other = manager.loadSound(upper.c_str(), true);
    });
    EXPECT_EQ(first, second);
    EXPECT_NE(first, other) << "names are compared with their letter case";
    // Exactly one loading line for two loads of the same path shows that the second was answered
    // from the registry.
    EXPECT_EQ(occurrences(loading, "Loading sound:    " + path + " (shared)\n"), 1u) << loading;
    EXPECT_EQ(occurrences(loading, "Loading sound:    " + upper + " (shared)\n"), 1u) << loading;

    first->setVolume(100);
    EXPECT_EQ(second->getVolume(), 100) << "sharers share the volume";

    // Two users hold the sound, so this release only lowers the count: nothing is logged, and the
    // pointer stays valid for the second user.
    const std::string firstRelease = quietly([&] { manager.removeSound(first); });
    EXPECT_EQ(firstRelease, "");
    EXPECT_TRUE(sourceAlive(second)) << "the second user still holds it";
    second->play(false);
    EXPECT_TRUE(second->isPlaying());

    // Each of these releases is the last for its sound, so both sounds are unloaded, in the order
    // of the calls. The pointers must not be used afterwards.
    const std::string lastRelease = quietly([&] {
        manager.removeSound(second);
        manager.removeSound(other);
    });
    EXPECT_EQ(lastRelease,
              "Unloading sound (shared): " + path + "\nUnloading sound (shared): " + upper + "\n");
    // With both sounds gone no source or buffer may be left; the low names are tried one after
    // another.
    for (ALuint name = 1; name <= 64; ++name)
        EXPECT_FALSE(alIsSource(name) || alIsBuffer(name)) << name;

    // Gone from the registry: the next load reads the file again.
    const std::string reload = quietly([&] { manager.removeSound(manager.loadSound(path.c_str(), true)); });
    EXPECT_EQ(occurrences(reload, "Loading sound:"), 1u);
}

TEST(SoundRegistry, StrangerIsNeitherCountedNorDeleted) {
    // Implements the whole Sound interface with fixed answers, so that the manager can be handed a
    // valid object it never loaded. Its destructor counts up, which would reveal a deletion.
    struct Stranger : Sound {
        int* deleted;
        explicit Stranger(int* d) : deleted(d) {}
        ~Stranger() override { ++*deleted; }
        bool isLoaded() const override { return true; }
        void play(bool) override {}
        void play(const PlayOptions&) override {}
        void stop() override {}
        bool isPlaying() override { return false; }
        unsigned char getVolume() const override { return 255; }
        void setVolume(unsigned char) override {}
        bool isSoundStream() const override { return false; }
        void pause() override {}
        void resume() override {}
        bool isPaused() override { return false; }
        void setPitch(float) override {}
        float getPitch() const override { return 1; }
        void setPan(float) override {}
        float getPan() const override { return 0; }
        void setLooping(bool) override {}
        bool isLooping() const override { return false; }
        void setMaxVoices(unsigned) override {}
        unsigned getMaxVoices() const override { return 1; }
    };
    const std::string path = pathFor("known.wav");
    writeTone(path, WAV16, 1, 22050, 2205, 440);
    SoundManager manager("sound_tests");
    // Declared before the stranger so that it outlives it: the stranger's destructor still writes
    // here when the test ends, after the check for zero.
    int deleted = 0;
    Stranger stranger(&deleted);
    Sound* known = nullptr;

    const std::string log = quietly([&] {
        known = manager.loadSound(path.c_str(), true);
        // Two attempts, because each one has to give its own warning and the first must not
        // register the object.
        manager.removeSound(&stranger);
        manager.removeSound(&stranger);
    });
    EXPECT_EQ(deleted, 0);
    EXPECT_EQ(occurrences(log, "WARNING: "), 2u) << log;
    // No unloading line may appear, so neither attempt released the known sound in the stranger's
    // place.
    EXPECT_EQ(log.find("Unloading"), std::string::npos);

    // The stranger did not disturb the known sound's count: one release frees it.
    EXPECT_EQ(quietly([&] { manager.removeSound(known); }), "Unloading sound (shared): " + path + "\n");
}

TEST(SoundRegistry, FailedLoadLeavesNoEntryBehind) {
    const std::string path = pathFor("late.wav");
    SoundManager manager("sound_tests");
    // The file does not exist yet, so the load throws. It is created only afterwards, under the
    // same path, which makes the second load depend on what the first one left in the registry.
    quietly([&] { EXPECT_THROW(manager.loadSound(path.c_str(), true), EngineError); });

    writeTone(path, WAV16, 1, 22050, 2205, 440);
    Sound* sound = nullptr;
    const std::string log = quietly([&] { sound = manager.loadSound(path.c_str(), true); });
    // One loading line shows that the file was really read this time, not answered from an entry
    // left by the failed attempt.
    EXPECT_EQ(occurrences(log, "Loading sound:    " + path), 1u);
    EXPECT_TRUE(sourceAlive(sound));
    // A single release has to be enough; a user counted for the failed load would keep the sound
    // alive and the log empty.
    EXPECT_EQ(quietly([&] { manager.removeSound(sound); }), "Unloading sound (shared): " + path + "\n");
}

TEST(SoundManagerLifetime, StartAndStopFailuresAreRaised) {
    // ALUT supplies the expected text itself, so the test does not depend on its wording. Both
    // failures below end in the same text: initialising ALUT twice and closing it twice are the
    // same kind of error.
    const std::string busy = alutGetErrorString(ALUT_ERROR_INVALID_OPERATION);
    // A plain pointer: a destructor that raises cannot run inside unique_ptr's noexcept reset.
    SoundManager* manager = new SoundManager("sound_tests");
    quietly([&] {
        try {
            SoundManager second("sound_tests");
            ADD_FAILURE() << "a second manager started while the first holds OpenAL";
        } catch (const EngineError& error) {
            EXPECT_EQ(error.getMessage(), "SoundManager::SoundManager: " + busy);
        }
    });

    // Closing OpenAL behind the manager's back makes its own close fail.
    ASSERT_TRUE(alutExit());
    quietly([&] {
        try {
            // The memory is freed even though the destructor throws, so the pointer must not be
            // used or deleted again.
            delete manager;
            ADD_FAILURE() << "closing a closed sound system went unnoticed";
        } catch (const EngineError& error) {
            EXPECT_EQ(error.getMessage(), "SoundManager::~SoundManager: " + busy);
        }
    });
    // The manager is gone all the same: OpenAL starts again for the next one.
    EXPECT_NO_THROW(SoundManager("sound_tests"));
}

TEST(SoundManagerLifetime, RestartKeepsLoadedSoundsPlayable) {
    const std::string path = pathFor("kept.ogg");
    writeTone(path, OGG, 1, 44100, 44100 / 8, 600);
    Sound* sound = nullptr;
    quietly([&] {
        auto manager = std::make_unique<SoundManager>("sound_tests");
        sound = manager->loadSound(path.c_str(), true);
        sound->setVolume(128);
        sound->play(false);
        // The manager goes while the sound is still playing and nobody has released it. The Sound
        // object and its registry entry survive, which is why the pointer can be used again below.
        manager.reset();
        manager = std::make_unique<SoundManager>("sound_tests");

        EXPECT_EQ(sound->getVolume(), 128);
        // The restarted system has a new source, and the volume set before the restart must reach
        // it: 128/256 = 0.5.
        EXPECT_EQ(gainOf(sound), 0.5f);
        // This load adds a second user to the one from before the restart, which is why the sound
        // is removed twice below.
        EXPECT_EQ(manager->loadSound(path.c_str(), true), sound) << "still in the registry";
        sound->play(true);
        manager->removeSound(sound);
        manager->removeSound(sound);
    });
    const std::vector<float> recording = readRecording();
    const Burst burst = findBurst(recording);
    ASSERT_GT(burst.length(), 0u) << "the restarted system played nothing";
    // The margin of 18 Hz is 3 percent of 600, the same as in the pitch test.
    EXPECT_NEAR(toneFrequency(recording, burst.begin, burst.end, RECORDING_RATE), 600, 18);
}

TEST(SoundManagerLifetime, RestartWithTheFileGoneLeavesThatSoundSilent) {
    const std::string path = pathFor("vanishing.wav");
    writeTone(path, WAV16, 1, 22050, 2205, 440);
    auto manager = std::make_unique<SoundManager>("sound_tests");
    Sound* sound = nullptr;
    quietly([&] { sound = manager->loadSound(path.c_str(), true); });
    manager.reset();
    // Removed between the two managers, so the loss is first noticed when the second one tries to
    // load the sound again.
    std::filesystem::remove(path);

    const std::string log = quietly([&] { manager = std::make_unique<SoundManager>("sound_tests"); });
    // A lost file gives a warning and no exception: the manager itself must still start.
    EXPECT_NE(log.find("WARNING: "), std::string::npos) << log;
    // Playing a sound that could not be restored has to do nothing, without raising an error.
    sound->play(false);
    EXPECT_FALSE(sound->isPlaying());
    // The silent sound still has its registry entry and its one user, so it is released like any
    // other.
    EXPECT_EQ(quietly([&] { manager->removeSound(sound); }), "Unloading sound (shared): " + path + "\n");
}
