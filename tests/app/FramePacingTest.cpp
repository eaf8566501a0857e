#include "Engine.h"
#include "OpenGLApp.h"

#include <gtest/gtest.h>

namespace {

TEST(FramePacing, padsFramesQuickerThanSixtyASecondToSixteenMilliseconds) {
    const struct {
        int64_t measured;
        unsigned int sleep;
        int64_t reported;
    } cases[] = {
        {0, 16, 16}, {1, 15, 16}, {10, 6, 16}, {16, 0, 16}, {17, 0, 17}, {40, 0, 40}, {5000, 0, 5000},
    };
    for (const auto& c : cases) {
        const OpenGLApp::FramePacing pacing = OpenGLApp::paceFrame(c.measured);
        EXPECT_EQ(pacing.sleepMs, c.sleep) << c.measured << " ms";
        EXPECT_EQ(pacing.reportedDuration, c.reported) << c.measured << " ms";
    }
}

// The frame counter and the rate, from the clock readings the loop hands over as frames begin: the
// rate is counted over each whole second of frames and holds until the next second is complete.
TEST(FrameRate, countsFramesAndTheirRateOverEachWholeSecond) {
    Engine engine("app_tests", AppSetupInfos());
    EXPECT_EQ(engine.getFrameCount(), 0);
    EXPECT_EQ(engine.getFramesPerSecond(), 0.0f);
    const struct {
        int64_t frameMs;
        int frames;
        float rateAfter;
    } stretches[] = {
        {20, 49, 0.0f},                      // the first second is not complete yet
        {20, 1, 50.0f},                      // now it is: 50 frames in 1000 ms
        {40, 24, 50.0f},                     // slower frames, the rate of the last whole second holds
        {40, 1, 25.0f},                      // 25 frames in 1000 ms
        {3000, 1, 1.0f / 3},                 // a stall: one frame in three seconds
        {16, 62, 1.0f / 3},  {16, 1, 62.5f}, // frames the loop padded to 16 ms: 63 in 1008 ms
    };
    int64_t now = 500;
    int64_t count = 0;
    engine.onFrameStarted(now);
    ++count;
    for (const auto& s : stretches) {
        for (int i = 0; i < s.frames; ++i) {
            now += s.frameMs;
            engine.onFrameStarted(now);
            ++count;
        }
        EXPECT_EQ(engine.getFrameCount(), count);
        EXPECT_FLOAT_EQ(engine.getFramesPerSecond(), s.rateAfter) << "at " << now << " ms";
    }
}

} // namespace
