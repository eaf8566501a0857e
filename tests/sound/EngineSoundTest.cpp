// The engine's own sound manager through start-up, a restart of the sound system and teardown,
// with a real window, since the engine opens one before it starts its services.

#include "Engine.h"
#include "SoundFixtures.h"
#include "SoundManager.h"

#include <AL/alc.h>
#include <GL/freeglut.h>
#include <gtest/gtest.h>
#include <sndfile.h>

#include <cstdlib>
#include <unistd.h>
#include "support/XDisplay.h"

using namespace SoundFixtures;

TEST(EngineSound, RestartedSoundSystemStillPlaysTheGamesSounds) {
    testsupport::initGlut("sound_engine_tests");
    AppSetupInfos infos;
    infos.windowTitle = "sound_engine_tests";
    infos.windowSize = {320, 200};
    // The engine starts with its default font, named relative to the working directory.
    ASSERT_EQ(chdir(std::getenv("PIPSPIRE_SOURCE_DIR")), 0);
    infos.defaultFontFile = "default_font.png";
    Engine engine("sound_engine_tests", infos);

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
