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

} // namespace
