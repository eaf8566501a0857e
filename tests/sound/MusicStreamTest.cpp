// Music streamed from Ogg Vorbis and WAV files while it plays: heard whole, looped without a seam,
// held in a few buffers however long it is, and failing clearly on files it cannot read.

#include "EngineError.h"
#include "SoundManager.h"
#include "SoundMixing.h"
#include "SoundStream.h"

#include <AL/al.h>
#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>

using namespace SoundFixtures;
using namespace SoundMixing;
using namespace std::chrono_literals;

namespace {

constexpr int WAV16 = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
constexpr int OGG = SF_FORMAT_OGG | SF_FORMAT_VORBIS;

unsigned underruns(Sound* sound) {
    return static_cast<SoundStream*>(sound)->getUnderruns();
}

void expectNoOpenALNames() {
    for (ALuint name = 1; name <= 256; ++name) {
        EXPECT_FALSE(alIsSource(name)) << "source " << name << " leaked";
        EXPECT_FALSE(alIsBuffer(name)) << "buffer " << name << " leaked";
    }
}

} // namespace

TEST(MusicStream, PlaysTheWholeFileOnceThroughAFewBuffers) {
    // Two seconds: longer than the stream's buffers hold, so they are refilled while it plays.
    const struct Case {
        const char* name;
        int format;
        int channels;
        int rate;
        double hz;
    } cases[] = {
        {"music.ogg", OGG, 1, 44100, 550},
        {"music.wav", WAV16, 2, 44100, 660},
        {"music8.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_U8, 1, 48000, 440},
        {"music-float.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 2, 44100, 500},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = pathFor(c.name);
        writeTone(path, c.format, c.channels, c.rate, 2 * c.rate, c.hz);
        const Recording heard = record([&](SoundManager& manager) {
            Sound* music = manager.loadSound(path.c_str(), false);
            EXPECT_TRUE(music->isSoundStream());
            EXPECT_EQ(music->getMaxVoices(), 1u);
            EXPECT_FALSE(music->isPlaying());
            music->play(true);
            EXPECT_FALSE(music->isPlaying());
            EXPECT_EQ(underruns(music), 0u) << "the stream ran dry";
            manager.removeSound(music);
        });
        const Burst burst = findBurst(heard.left);
        ASSERT_GT(burst.length(), 0u) << "nothing was heard";
        EXPECT_NEAR(static_cast<double>(burst.length()), 2.0 * RATE, RATE / 50.0);
        EXPECT_NEAR(toneFrequency(heard.left, burst.begin, burst.end, RATE), c.hz, c.hz * 0.02);
        EXPECT_LE(longestQuiet(heard.left, burst.begin, burst.end, 0.005f), 3u) << "a gap in the music";
    }
}

TEST(MusicStream, LoopJoinsWithoutAGapOrAClick) {
    // 441 Hz at 44.1 kHz: exactly 100 samples a period, and the file holds 220 whole periods, so
    // the tone looped end to start is one unbroken sine.
    constexpr double HZ = 441;
    constexpr int LENGTH = 22000;
    for (const int format : {WAV16, OGG}) {
        const std::string path = pathFor(format == OGG ? "loop.ogg" : "loop.wav");
        SCOPED_TRACE(path);
        writeTone(path, format, 1, RATE, LENGTH, HZ);
        const Recording heard = record([&](SoundManager& manager) {
            Sound* music = manager.loadSound(path.c_str(), false);
            music->setLooping(true);
            EXPECT_TRUE(music->isLooping());
            const std::uintmax_t start = recordedFrames();
            music->play(false);
            waitRecorded(start + LENGTH * 7 / 2);
            EXPECT_TRUE(music->isPlaying()) << "a looping stream stopped";
            // Once it no longer loops, the stream ends at the end of the pass its decoding is in.
            music->setLooping(false);
            waitUntilSilent(music);
            EXPECT_EQ(underruns(music), 0u) << "the stream ran dry";
            manager.removeSound(music);
        });
        const Burst burst = findBurst(heard.left);
        ASSERT_GT(burst.length(), 0u) << "nothing was heard";
        // Whole passes, not a sample more or less: the seams neither drop nor repeat any.
        const double passes = std::round(static_cast<double>(burst.length()) / LENGTH);
        EXPECT_GE(passes, 4);
        EXPECT_NEAR(static_cast<double>(burst.length()), passes * LENGTH, 10);
        // A gap shows as a run of silence.
        EXPECT_LE(longestQuiet(heard.left, burst.begin, burst.end, 0.005f), 2u);
        // The tone repeats every 100 samples; across a seam that is still so, unless it clicks.
        double seamChange = 0, toneChange = 0;
        for (std::size_t i = burst.begin + 100; i < burst.end; ++i) {
            const bool nearSeam = (i - burst.begin + 100) % LENGTH < 200;
            double& change = nearSeam ? seamChange : toneChange;
            change = std::max(change, static_cast<double>(std::fabs(heard.left[i] - heard.left[i - 100])));
        }
        RecordProperty(format == OGG ? "oggSeamChange" : "wavSeamChange", std::to_string(seamChange));
        RecordProperty(format == OGG ? "oggToneChange" : "wavToneChange", std::to_string(toneChange));
        EXPECT_LT(seamChange, 0.1 * burst.peak);
        EXPECT_LE(seamChange, 1.5 * toneChange + 0.001) << "the seam is rougher than the rest of the tone";
    }
}

TEST(MusicStream, LoopingTurnedOffEndsAtTheEndOfThePassPlaying) {
    // A pass shorter than the stream's queue: decoded round the loop point as far ahead as the
    // queue holds, the music would go on a pass or two after looping was turned off.
    constexpr int LENGTH = RATE;
    for (const int format : {WAV16, OGG}) {
        const std::string path = pathFor(format == OGG ? "once-more.ogg" : "once-more.wav");
        SCOPED_TRACE(path);
        writeTone(path, format, 1, RATE, LENGTH, 441);
        double passesAtCall = 0;
        const Recording heard = record([&](SoundManager& manager) {
            Sound* music = manager.loadSound(path.c_str(), false);
            music->setLooping(true);
            const std::uintmax_t start = recordedFrames();
            music->play(false);
            // Halfway through the second pass.
            waitRecorded(start + LENGTH * 3 / 2);
            music->setLooping(false);
            passesAtCall = static_cast<double>(recordedFrames() - start) / LENGTH;
            waitUntilSilent(music);
            EXPECT_EQ(underruns(music), 0u) << "the stream ran dry";
            manager.removeSound(music);
        });
        // The call must land well before the pass's last moments, where the next one is queued.
        ASSERT_LT(passesAtCall - std::floor(passesAtCall), 0.7) << "the test fell behind the music";
        const Burst burst = findBurst(heard.left);
        ASSERT_GT(burst.length(), 0u) << "nothing was heard";
        RecordProperty(format == OGG ? "oggHeardPasses" : "wavHeardPasses",
                       std::to_string(static_cast<double>(burst.length()) / LENGTH));
        EXPECT_NEAR(static_cast<double>(burst.length()), (std::floor(passesAtCall) + 1) * LENGTH, 10);
    }
}

TEST(MusicStream, ThreeMinuteTuneHoldsUnderAMebibyte) {
    const std::string path = pathFor("three-minutes.ogg");
    writeTone(path, OGG, 2, 44100, 180 * 44100, 440, 0.4);
    long held = 0;
    long heldWhole = 0;
    record([&](SoundManager& manager) {
        Sound* music = manager.loadSound(path.c_str(), false);
        const std::uintmax_t start = recordedFrames();
        music->play(false);
        // Past what the buffers hold at once: they have been played and filled again.
        waitRecorded(start + (SoundStream::BUFFER_COUNT + 2) * SoundStream::BUFFER_FRAMES);
        held = heldBufferBytes();
        EXPECT_TRUE(music->isPlaying());
        EXPECT_EQ(underruns(music), 0u);
        music->stop();
        EXPECT_FALSE(music->isPlaying());
        manager.removeSound(music);

        // The same file in memory, for scale.
        Sound* whole = manager.loadSound(path.c_str(), true);
        heldWhole = heldBufferBytes();
        manager.removeSound(whole);
    });
    RecordProperty("streamedBytes", static_cast<int>(held));
    RecordProperty("wholeBytes", static_cast<int>(heldWhole));
    EXPECT_GT(held, 0);
    EXPECT_LT(held, 1L << 20);
    EXPECT_LE(held, SoundStream::BUFFER_COUNT * SoundStream::BUFFER_FRAMES * 4);
    EXPECT_EQ(heldWhole, 180L * 44100 * 4);
}

TEST(MusicStream, UnreadableMusicRaisesItsMessageAndLeaksNothing) {
    const std::string wavPath = pathFor("good.wav");
    writeTone(wavPath, WAV16, 1, 44100, 4410, 440);
    const std::string wavBytes = readBytes(wavPath);
    const std::string sixPath = pathFor("six.wav");
    writeTone(sixPath, WAV16, 6, 44100, 4410, 440);

    const struct Case {
        const char* name;
        std::optional<std::string> content; // none: the file does not exist (or is written above)
        std::string message; // % is the file's path; a message ending in ": " goes on with libsndfile's words
    } cases[] = {
        {"missing.ogg", std::nullopt, "Cannot open % for reading..."},
        {"text.ogg", "just some words, not a sound", "Error opening ogg file % for decoding"},
        {"empty.ogg", "", "Error opening ogg file % for decoding"},
        {"missing.wav", std::nullopt, "Cannot stream %: "},
        {"text.wav", "just some words, not a sound", "Cannot stream %: "},
        {"empty.wav", "", "Cannot stream %: "},
        {"truncated.wav", wavBytes.substr(0, 30), "Cannot stream %: "},
        {"six.wav", std::nullopt,
         "Cannot stream %: it has 6 channels, and only mono and stereo files stream"},
    };
    quietly([&] {
        SoundManager manager("sound_mixing_tests");
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            const std::string path = pathFor(c.name);
            if (c.content)
                writeBytes(path, *c.content);
            std::string message = c.message;
            message.replace(message.find('%'), 1, path);
            // Twice: a failed load leaves nothing in the registry to hand out the second time.
            for (int attempt = 0; attempt < 2; ++attempt) {
                try {
                    manager.loadSound(path.c_str(), false);
                    ADD_FAILURE() << "loaded";
                } catch (const EngineError& error) {
                    if (message.ends_with(": ")) {
                        EXPECT_GT(error.getMessage().size(), message.size()) << error.getMessage();
                    }
                    EXPECT_EQ(error.getMessage().substr(0, message.size()), message);
                }
            }
        }
        expectNoOpenALNames();
    });
}

TEST(MusicStream, DamagedMusicStopsWhereTheDamageStartsWithAWarning) {
    const std::string good = pathFor("good.ogg");
    writeNoise(good, OGG, 44100, 44100);
    std::string bytes = readBytes(good);
    std::vector<std::size_t> pages;
    for (std::size_t at = bytes.find("OggS"); at != std::string::npos; at = bytes.find("OggS", at + 1))
        pages.push_back(at);
    ASSERT_GE(pages.size(), 5u);
    // A damaged page between two good audio pages: the decoder stops there.
    bytes[pages[pages.size() - 2] + 40] ^= 0x5A;
    const std::string path = pathFor("damaged.ogg");
    writeBytes(path, bytes);

    const Recording heard = record([&](SoundManager& manager) {
        Sound* music = manager.loadSound(path.c_str(), false);
        music->play(true);
        music->play(true);
        EXPECT_FALSE(music->isPlaying());
        manager.removeSound(music);
    });
    const std::string& log = heard.log;
    const std::string warning = "WARNING: " + path + " is damaged: the music stops where the damage starts\n";
    EXPECT_NE(log.find(warning), std::string::npos) << log;
    EXPECT_EQ(log.find(warning), log.rfind(warning)) << "warned more than once";
    const Burst burst = findBurst(heard.left);
    EXPECT_GT(burst.length(), 0u) << "the good part was not played";
}

TEST(MusicStream, SharedAndKeptAcrossARestartOfTheSoundSystem) {
    const std::string path = pathFor("kept.ogg");
    writeTone(path, OGG, 2, 44100, 44100 / 2, 600);
    Sound* music = nullptr;
    quietly([&] {
        auto manager = std::make_unique<SoundManager>("sound_mixing_tests");
        music = manager->loadSound(path.c_str(), false);
        EXPECT_EQ(manager->loadSound(path.c_str(), false), music) << "one stream for one name";
        Sound* own = manager->loadSound2(path.c_str(), false);
        EXPECT_NE(own, music);
        EXPECT_TRUE(own->isSoundStream());
        manager->removeSound2(own);
        music->setVolume(128);
        music->setLooping(true);
        music->play(false);
        // Closing OpenAL under a playing stream stops it and keeps it for the next manager.
        manager.reset();
        EXPECT_FALSE(music->isPlaying());
    });
    const Recording heard = record([&](SoundManager& manager) {
        EXPECT_EQ(manager.loadSound(path.c_str(), false), music) << "still in the registry";
        EXPECT_EQ(music->getVolume(), 128);
        music->setLooping(false);
        music->play(true);
        manager.removeSound(music);
        manager.removeSound(music);
        manager.removeSound(music);
    });
    const Burst burst = findBurst(heard.left);
    ASSERT_GT(burst.length(), 0u) << "the restarted system played nothing";
    EXPECT_NEAR(static_cast<double>(burst.length()), RATE / 2.0, RATE / 50.0);
    EXPECT_NEAR(toneFrequency(heard.left, burst.begin, burst.end, RATE), 600, 12);
}
