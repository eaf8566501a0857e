// The game's own regression test: a session recorded with `./mygame --record session.psr
// --screenshot-at 40,120 --screenshot-dir reference` replays to the same pictures.
#include <pipspire/PipspireTestKit.h>

#include <gtest/gtest.h>

TEST(MyGame, TheRecordedSessionDrawsTheReferenceFrames) {
    const std::vector<int64_t> frames{40, 120};
    PipspireTestKit::ReplayOptions options;
    options.program = MYGAME_BINARY;
    options.workingDirectory = MYGAME_RUN_DIR;
    options.recording = MYGAME_TEST_DIR "/session.psr";
    options.frames = frames;
    options.screenshotDir = "replayed";
    const PipspireTestKit::ReplayRun run = PipspireTestKit::replay(options);
    // A failure prints its reason: the game's log, or the frames that differ and where the pictures
    // of their differences are.
    ASSERT_TRUE(run);
    // A little room for another graphics driver's rounding at the edges of text and sprites.
    EXPECT_TRUE(PipspireTestKit::compareScreenshots("replayed", MYGAME_TEST_DIR "/reference", frames, 8));
}
