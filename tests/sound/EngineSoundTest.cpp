// The engine's own sound manager through start-up, a restart of the sound system and teardown,
// with a real window, since the engine opens one before it starts its services.

#include "Engine.h"
#include "SoundFixtures.h"
#include "SoundManager.h"

#include <AL/alc.h>
#include <GL/freeglut.h>
#include <gtest/gtest.h>
#include <sndfile.h>

#include "support/XDisplay.h"
#include <cstdlib>
#include <memory>
#include <unistd.h>

using namespace SoundFixtures;

namespace {

// An engine with its window, named relative to the source folder as the game's is.
std::unique_ptr<Engine> startEngine() {
    testsupport::initGlut("sound_engine_tests");
    AppSetupInfos infos;
    infos.windowTitle = "sound_engine_tests";
    infos.windowSize = {320, 200};
    // The engine starts with its default font, named relative to the working directory.
    EXPECT_EQ(chdir(std::getenv("PIPSPIRE_SOURCE_DIR")), 0);
    infos.defaultFontFile = "default_font.png";
    return std::make_unique<Engine>("sound_engine_tests", infos);
}

} // namespace

TEST(EngineSound, RestartedSoundSystemStillPlaysTheGamesSounds) {
    const std::unique_ptr<Engine> owned = startEngine();
    Engine& engine = *owned;

    const std::string path = pathFor("tune.wav");
    writeTone(path, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 44100, 44100 / 8, 520);

    testing::internal::CaptureStdout();
    engine.initLowLevel();
    ASSERT_NE(engine.getSoundMgr(), nullptr);
    Sound* tune = engine.getSoundMgr()->loadSound(path.c_str(), true);
    tune->setVolume(200);

    engine.resetSoundSystem();
    ASSERT_NE(engine.getSoundMgr(), nullptr);
    EXPECT_NE(alcGetCurrentContext(), nullptr);
    EXPECT_EQ(engine.getSoundMgr()->loadSound(path.c_str(), true), tune) << "the registry kept the sound";
    EXPECT_EQ(tune->getVolume(), 200);
    tune->play(true);
    engine.getSoundMgr()->removeSound(tune);
    engine.getSoundMgr()->removeSound(tune);

    engine.deinitLowLevel();
    const std::string log = testing::internal::GetCapturedStdout();
    EXPECT_EQ(alcGetCurrentContext(), nullptr) << "teardown closes OpenAL";
    EXPECT_NE(log.find("Unloading sound (shared): " + path + "\n"), std::string::npos) << log;

    // The device opened by the restart recorded until teardown closed it.
    const std::vector<float> recording = readRecording();
    const Burst burst = findBurst(recording);
    ASSERT_GT(burst.length(), 0u) << "nothing played after the restart";
    EXPECT_NEAR(toneFrequency(recording, burst.begin, burst.end, RECORDING_RATE), 520, 16);
}

TEST(EngineSound, MusicAndSoundsOfTheGamesOwnOutliveARestartAndGoWithTheEngine) {
    const std::unique_ptr<Engine> owned = startEngine();
    Engine& engine = *owned;
    const std::string musicPath = pathFor("own-music.wav");
    const std::string effectPath = pathFor("own-effect.wav");
    writeTone(musicPath, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 44100, 44100 / 2, 660);
    writeTone(effectPath, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 44100, 44100 / 4, 990);

    testing::internal::CaptureStdout();
    engine.initLowLevel();
    // Loaded outside the registry: the game's own, which the restart must carry over as well.
    Sound* music = engine.getSoundMgr()->loadSound2(musicPath.c_str(), false);
    Sound* effect = engine.getSoundMgr()->loadSound2(effectPath.c_str(), true);
    music->setVolume(200);
    music->play(false);

    // Once ended the process over the held stream.
    engine.resetSoundSystem();
    EXPECT_FALSE(music->isPlaying()) << "a restart stops what was playing";
    EXPECT_EQ(music->getVolume(), 200);
    music->setVolume(255);
    music->play(true);
    effect->play(true);

    // Neither is given back: they go with the engine, without a leak or an assertion.
    engine.deinitLowLevel();
    const std::string log = testing::internal::GetCapturedStdout();
    EXPECT_NE(log.find("Unloading sound: " + musicPath + "\n"), std::string::npos) << log;
    EXPECT_NE(log.find("Unloading sound: " + effectPath + "\n"), std::string::npos) << log;

    // The device opened by the restart recorded the music, then the effect.
    const std::vector<float> recording = readRecording();
    const Burst burst = findBurst(recording);
    ASSERT_GT(burst.length(), 0u) << "nothing played after the restart";
    EXPECT_NEAR(static_cast<double>(burst.length()), RECORDING_RATE * 0.75, RECORDING_RATE / 20.0);
    EXPECT_NEAR(toneFrequency(recording, burst.begin, burst.begin + RECORDING_RATE * 2 / 5, RECORDING_RATE),
                660, 20);
    EXPECT_NEAR(toneFrequency(recording, burst.end - RECORDING_RATE / 5, burst.end, RECORDING_RATE), 990, 30);
}
