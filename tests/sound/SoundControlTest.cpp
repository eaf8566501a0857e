// A sound playing over itself, its pitch, its pan, and pause and resume, heard in OpenAL Soft's
// stereo recording of everything played.

#include "SoundManager.h"
#include "SoundMixing.h"
#include "Sound_Basic.h"

#include <AL/al.h>
#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <string>

using namespace SoundFixtures;
using namespace SoundMixing;

namespace {

constexpr int WAV16 = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
constexpr int OGG = SF_FORMAT_OGG | SF_FORMAT_VORBIS;

bool firstVoicePlays(Sound* sound) {
    ALint state = 0;
    alGetSourcei(static_cast<Sound_Basic*>(sound)->getSource(), AL_SOURCE_STATE, &state);
    return state == AL_PLAYING;
}

// How strongly a tone of the given frequency sounds between begin and end, whatever its phase.
double toneAmplitude(const std::vector<float>& samples, std::size_t begin, std::size_t end, double hz) {
    double inPhase = 0, quadrature = 0;
    for (std::size_t i = begin; i < end; ++i) {
        const double angle = 2 * std::numbers::pi * hz * static_cast<double>(i) / RATE;
        inPhase += samples[i] * std::sin(angle);
        quadrature += samples[i] * std::cos(angle);
    }
    return 2 * std::hypot(inPhase, quadrature) / static_cast<double>(end - begin);
}

} // namespace

TEST(SoundVoices, PlaysOverItselfUpToItsVoicesAndCutsTheOldest) {
    // A constant level: voices sounding together add up to a multiple of it whatever their phase.
    const std::string path = pathFor("level.wav");
    constexpr int LENGTH = 2 * RATE;
    writeLevel(path, WAV16, RATE, LENGTH, 0.25);
    const struct Case {
        unsigned voices;
        int plays;
        int loudest; // how many voices sound at once at the most
    } cases[] = {
        {1, 2, 1}, // the default: playing again restarts the one voice
        {4, 2, 2}, // two plays sound together
        {2, 3, 2}, // the third play cuts the first and takes its voice
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.voices) + " voices, " + std::to_string(c.plays) + " plays");
        int lastPlayAt = 0; // how far the first voice had got when the last play came
        std::size_t voicesMade = 0;
        const Recording heard = record([&](SoundManager& manager) {
            Sound* sound = manager.loadSound(path.c_str(), true);
            EXPECT_EQ(sound->getMaxVoices(), 1u);
            if (c.voices != 1)
                sound->setMaxVoices(c.voices);
            EXPECT_EQ(sound->getMaxVoices(), c.voices);
            sound->play(false);
            for (int play = 1; play < c.plays; ++play) {
                waitPlayed(sound, play * RATE / 5);
                lastPlayAt = playedSamples(sound);
                EXPECT_TRUE(firstVoicePlays(sound)) << "the first play ended before the next came";
                sound->play(false);
            }
            voicesMade = static_cast<Sound_Basic*>(sound)->getVoiceSources().size();
            waitUntilSilent(sound);
            manager.removeSound(sound);
        });
        EXPECT_EQ(voicesMade, std::min<std::size_t>(c.voices, c.plays));

        const Burst burst = findBurst(heard.left);
        ASSERT_GT(burst.length(), 0u) << "nothing was heard";
        const float oneVoice = heard.left[burst.begin + RATE / 20];
        RecordProperty("loudestOver" + std::to_string(c.voices) + "Voices",
                       std::to_string(burst.peak / oneVoice));
        EXPECT_NEAR(burst.peak / oneVoice, c.loudest, 0.05 * c.loudest);
        // The last play sounds to its end, from where the first voice had got to when it came.
        EXPECT_NEAR(static_cast<double>(burst.length()), lastPlayAt + LENGTH, RATE / 20.0);
    }
}

TEST(SoundVoices, VoiceCountIsHeldBetweenOneAndTheMost) {
    const std::string path = pathFor("voices.wav");
    writeTone(path, WAV16, 1, RATE, RATE / 10, 440);
    record([&](SoundManager& manager) {
        Sound* sound = manager.loadSound(path.c_str(), true);
        for (const auto& [asked, held] : {std::pair{0u, 1u}, {3u, 3u}, {1000u, Sound::MAX_VOICES}}) {
            sound->setMaxVoices(asked);
            EXPECT_EQ(sound->getMaxVoices(), held) << asked;
        }
        for (unsigned i = 0; i < Sound::MAX_VOICES + 2; ++i)
            sound->play(false);
        EXPECT_EQ(static_cast<Sound_Basic*>(sound)->getVoiceSources().size(), Sound::MAX_VOICES);
        // Fewer voices allowed: the surplus goes at once.
        sound->setMaxVoices(2);
        EXPECT_EQ(static_cast<Sound_Basic*>(sound)->getVoiceSources().size(), 2u);
        sound->stop();
        EXPECT_FALSE(sound->isPlaying()) << "stop silences every voice";
        manager.removeSound(sound);
        for (ALuint name = 1; name <= 64; ++name)
            EXPECT_FALSE(alIsSource(name)) << "voice " << name << " outlived its sound";
    });
}

TEST(SoundPitch, PitchScalesTheHeardFrequencyAndLength) {
    constexpr double HZ = 440;
    constexpr int LENGTH = RATE / 2;
    const std::string wav = pathFor("pitch.wav");
    const std::string ogg = pathFor("pitch.ogg");
    writeTone(wav, WAV16, 1, RATE, LENGTH, HZ);
    writeTone(ogg, OGG, 1, RATE, LENGTH, HZ);
    const struct Case {
        const std::string& path;
        bool streamed;
        float pitch;
    } cases[] = {{wav, false, 2.0f}, {wav, false, 0.5f}, {ogg, true, 2.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path + (c.streamed ? " streamed" : "") + " at pitch " + std::to_string(c.pitch));
        const Recording heard = record([&](SoundManager& manager) {
            Sound* sound = manager.loadSound(c.path.c_str(), !c.streamed);
            sound->setPitch(c.pitch);
            EXPECT_EQ(sound->getPitch(), c.pitch);
            sound->play(true);
            manager.removeSound(sound);
        });
        const Burst burst = findBurst(heard.left);
        ASSERT_GT(burst.length(), 0u);
        const double hz = toneFrequency(heard.left, burst.begin, burst.end, RATE);
        RecordProperty(c.path.substr(c.path.size() - 3) + "HzAtPitch" + std::to_string(c.pitch),
                       std::to_string(hz));
        EXPECT_NEAR(hz, HZ * c.pitch, HZ * c.pitch * 0.02);
        EXPECT_NEAR(static_cast<double>(burst.length()), LENGTH / c.pitch, RATE / 50.0);
    }
}

TEST(SoundPitch, EachVoiceKeepsThePitchVolumeAndPanItStartedWith) {
    // One 440 Hz second, played over itself at another pitch: two tones at once, told apart by
    // their frequencies in the recording.
    constexpr double HZ = 440;
    const std::string path = pathFor("shot.wav");
    writeTone(path, WAV16, 1, RATE, RATE, HZ);
    enum class Way { PlayOptions, SetPitchBetweenPlays };
    for (const Way way : {Way::PlayOptions, Way::SetPitchBetweenPlays}) {
        SCOPED_TRACE(way == Way::PlayOptions ? "pitch, volume and pan given to play"
                                             : "setPitch between plays");
        // Where in the recording the second play and the last plain ones came: the device records
        // from its opening, so the frames recorded so far are the recording's clock.
        std::size_t secondAt = 0;
        std::size_t plainAt = 0;
        std::size_t secondPlainAt = 0;
        const Recording heard = record([&](SoundManager& manager) {
            Sound* sound = manager.loadSound(path.c_str(), true);
            sound->setMaxVoices(2);
            if (way == Way::PlayOptions)
                sound->play({.pan = -1.0f});
            else
                sound->play(false);
            waitPlayed(sound, RATE / 5);
            secondAt = recordedFrames();
            if (way == Way::PlayOptions) {
                sound->play({.volume = 128, .pitch = 2.0f, .pan = 1.0f});
                EXPECT_EQ(sound->getPitch(), 1.0f) << "a play's own pitch is not the sound's";
            } else {
                sound->setPitch(2);
                sound->play(false);
            }
            waitUntilSilent(sound);
            // Then two plain plays, one on each voice: nothing of the earlier settings lingers.
            sound->setPitch(1);
            plainAt = recordedFrames();
            sound->play(false);
            waitPlayed(sound, RATE / 5);
            secondPlainAt = recordedFrames();
            sound->play(false);
            waitUntilSilent(sound);
            manager.removeSound(sound);
        });
        // Well inside the stretch both voices sound: the second lasts half a second at pitch 2.
        const std::size_t from = secondAt + RATE / 10;
        const std::size_t to = secondAt + RATE * 2 / 5;
        ASSERT_LT(to, heard.left.size());
        const double left440 = toneAmplitude(heard.left, from, to, HZ);
        const double left880 = toneAmplitude(heard.left, from, to, 2 * HZ);
        const double right440 = toneAmplitude(heard.right, from, to, HZ);
        const double right880 = toneAmplitude(heard.right, from, to, 2 * HZ);
        RecordProperty(way == Way::PlayOptions ? "playOptionsLevels" : "setPitchLevels",
                       "440 Hz " + std::to_string(left440) + "/" + std::to_string(right440) + ", 880 Hz " +
                           std::to_string(left880) + "/" + std::to_string(right880));
        if (way == Way::PlayOptions) {
            // The first voice alone on the left, the second alone on the right at half its volume.
            EXPECT_GT(left440, 0.2);
            EXPECT_LT(right440, 0.01);
            EXPECT_LT(left880, 0.01);
            EXPECT_NEAR(right880 / left440, 0.5, 0.05);
        } else {
            EXPECT_GT(left440, 0.1) << "the first voice was retuned";
            EXPECT_NEAR(left880 / left440, 1.0, 0.1);
        }
        // The plain plays: 440 Hz only, centred, on whichever voice they took. Each is measured
        // where it sounds alone, since two voices of one tone may cancel out.
        const std::pair<std::size_t, std::size_t> alone[] = {
            {plainAt + RATE / 20, secondPlainAt},
            {plainAt + RATE + RATE / 20, secondPlainAt + RATE - RATE / 100},
        };
        for (const auto& [plainFrom, plainTo] : alone) {
            SCOPED_TRACE("plain play from " + std::to_string(plainFrom));
            ASSERT_LT(plainTo, heard.left.size());
            const double plainLeft = toneAmplitude(heard.left, plainFrom, plainTo, HZ);
            EXPECT_GT(plainLeft, 0.2);
            EXPECT_LT(toneAmplitude(heard.left, plainFrom, plainTo, 2 * HZ), 0.01);
            EXPECT_NEAR(plainLeft / toneAmplitude(heard.right, plainFrom, plainTo, HZ), 1.0, 0.05);
        }
    }
}

TEST(SoundPitch, PitchOrPanThatCannotPlayIsRefusedWithAWarning) {
    const std::string path = pathFor("refused.wav");
    writeTone(path, WAV16, 1, RATE, RATE / 10, 440);
    const std::string log = quietly([&] {
        SoundManager manager("sound_mixing_tests");
        for (const bool streamed : {false, true}) {
            Sound* sound = manager.loadSound2(path.c_str(), !streamed);
            sound->setPitch(1.5f);
            for (const float pitch : {0.0f, -1.0f, std::numeric_limits<float>::quiet_NaN(),
                                      std::numeric_limits<float>::infinity()})
                sound->setPitch(pitch);
            EXPECT_EQ(sound->getPitch(), 1.5f);
            sound->setPan(-0.25f);
            sound->setPan(std::numeric_limits<float>::quiet_NaN());
            EXPECT_EQ(sound->getPan(), -0.25f);
            // Past the ends the pan holds at them.
            sound->setPan(7);
            EXPECT_EQ(sound->getPan(), 1.0f);
            sound->setPan(-7);
            EXPECT_EQ(sound->getPan(), -1.0f);
            manager.removeSound2(sound);
        }
    });
    std::size_t warnings = 0;
    for (auto at = log.find("WARNING: Sound::set"); at != std::string::npos;
         at = log.find("WARNING: Sound::set", at + 1))
        ++warnings;
    EXPECT_EQ(warnings, 10u) << log;
}

TEST(SoundPan, PanMovesTheSoundBetweenTheChannels) {
    const std::string mono = pathFor("pan-mono.wav");
    const std::string stereo = pathFor("pan-stereo.wav");
    const std::string music = pathFor("pan-music.ogg");
    writeTone(mono, WAV16, 1, RATE, RATE / 5, 440);
    writeChannels(stereo, WAV16, RATE, RATE / 5, {440, 660});
    writeTone(music, OGG, 1, RATE, RATE / 5, 550);
    constexpr float SILENT = 0.002f;
    const struct Case {
        const std::string& path;
        bool streamed;
        float pan;
    } cases[] = {
        {mono, false, -1},   {mono, false, 1},   {mono, false, 0},  {mono, false, 0.5f},
        {stereo, false, -1}, {stereo, false, 1}, {music, true, -1}, {music, true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path + (c.streamed ? " streamed" : "") + " at pan " + std::to_string(c.pan));
        const Recording heard = record([&](SoundManager& manager) {
            Sound* sound = manager.loadSound(c.path.c_str(), !c.streamed);
            sound->setPan(c.pan);
            EXPECT_EQ(sound->getPan(), c.pan);
            sound->play(true);
            manager.removeSound(sound);
        });
        const float left = findBurst(heard.left, SILENT).peak;
        const float right = findBurst(heard.right, SILENT).peak;
        const float loud = std::max(left, right);
        RecordProperty(c.path.substr(c.path.size() - 10) + "AtPan" + std::to_string(c.pan),
                       std::to_string(left) + " left, " + std::to_string(right) + " right");
        ASSERT_GT(loud, 0.2f) << "nothing was heard";
        if (c.pan == -1)
            EXPECT_LT(right, SILENT) << "fully left leaves the right channel silent";
        else if (c.pan == 1)
            EXPECT_LT(left, SILENT) << "fully right leaves the left channel silent";
        else if (c.pan == 0)
            EXPECT_NEAR(left / right, 1.0, 0.02);
        else
            EXPECT_TRUE(right > left && left > SILENT) << "left " << left << ", right " << right;
    }
    // A stereo file panned to one side keeps both its channels there.
    const Recording both = record([&](SoundManager& manager) {
        Sound* sound = manager.loadSound(stereo.c_str(), true);
        sound->setPan(-1);
        sound->play(true);
        manager.removeSound(sound);
    });
    const Burst burst = findBurst(both.left);
    ASSERT_GT(burst.length(), 0u);
    const double fromLeft = toneAmplitude(both.left, burst.begin, burst.end, 440);
    const double fromRight = toneAmplitude(both.left, burst.begin, burst.end, 660);
    EXPECT_GT(fromLeft, 0.2);
    EXPECT_NEAR(fromRight / fromLeft, 1.0, 0.05);
}

TEST(SoundPause, PausedSoundHoldsItsPlaceUntilResumed) {
    constexpr double HELD_HZ = 440, MARK_HZ = 880;
    constexpr int HELD_LENGTH = 3 * RATE / 5, MARK_LENGTH = RATE / 5;
    const std::string held = pathFor("held.wav");
    const std::string heldMusic = pathFor("held.ogg");
    const std::string mark = pathFor("mark.wav");
    writeTone(held, WAV16, 1, RATE, HELD_LENGTH, HELD_HZ);
    writeTone(heldMusic, OGG, 1, RATE, HELD_LENGTH, HELD_HZ);
    writeTone(mark, WAV16, 1, RATE, MARK_LENGTH, MARK_HZ);
    for (const bool streamed : {false, true}) {
        SCOPED_TRACE(streamed ? "streamed" : "in memory");
        const Recording heard = record([&](SoundManager& manager) {
            Sound* sound = manager.loadSound((streamed ? heldMusic : held).c_str(), !streamed);
            Sound* marker = manager.loadSound(mark.c_str(), true);
            EXPECT_FALSE(sound->isPaused());
            sound->play(false);
            waitPlayed(sound, RATE / 5);
            sound->pause();
            EXPECT_TRUE(sound->isPaused());
            EXPECT_TRUE(sound->isPlaying()) << "a paused sound still counts as playing";
            // While it is held, the marker plays whole: the recording shows where the pause was.
            marker->play(true);
            EXPECT_TRUE(sound->isPaused());
            sound->resume();
            EXPECT_FALSE(sound->isPaused());
            waitUntilSilent(sound);
            manager.removeSound(marker);
            manager.removeSound(sound);
        });

        // Ten-millisecond windows, each told apart by its pitch: the held tone, then the marker,
        // then the rest of the held tone. A window on the edge of a sound may read as neither.
        constexpr std::size_t WINDOW = RATE / 100;
        std::string windows;
        for (std::size_t at = 0; at + WINDOW <= heard.left.size(); at += WINDOW) {
            if (findBurst({heard.left.begin() + at, heard.left.begin() + at + WINDOW}).length() <
                WINDOW * 9 / 10)
                continue; // silence, or the edge of a sound
            const double hz = toneFrequency(heard.left, at, at + WINDOW, RATE);
            windows += std::fabs(hz - HELD_HZ) < 60 ? 'H' : std::fabs(hz - MARK_HZ) < 60 ? 'M' : '?';
        }
        std::string heardOrder;
        for (std::size_t at = 0; at < windows.size();) {
            const std::size_t next = windows.find_first_not_of(windows[at], at);
            const std::size_t run = (next == std::string::npos ? windows.size() : next) - at;
            if (run >= 3 && (heardOrder.empty() || heardOrder.back() != windows[at]))
                heardOrder += windows[at];
            at += std::min(run, windows.size() - at);
        }
        EXPECT_EQ(heardOrder, "HMH") << windows;
        const auto heldWindows = std::count(windows.begin(), windows.end(), 'H');
        const auto markWindows = std::count(windows.begin(), windows.end(), 'M');
        // The held tone is heard whole, nothing lost and nothing played twice (a window or two
        // falls on each edge).
        EXPECT_NEAR(static_cast<double>(heldWindows), HELD_LENGTH / static_cast<int>(WINDOW), 4);
        EXPECT_NEAR(static_cast<double>(markWindows), MARK_LENGTH / static_cast<int>(WINDOW), 2);
    }
}
