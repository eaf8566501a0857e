// The engine's own frame loop, run with a small game in a real window: how it paces frames, and
// what a window size with no width or no height does to it. Each case runs the loop in a child
// process (the engine starts once per process) that reports what went wrong on standard error.

#include "support/GLWindow.h"

#include "AbstractMainClass.h"
#include "AppSetup.h"
#include "CoreUtils.h"
#include "Engine.h"
#include "OpenGLApp.h"
#include "support/AppProcess.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using Int2 = CoreUtils::BasicVector<2, int>;

const char* TITLE = "app_loop_tests";

// Runs frames until it has seen enough, then ends the loop as a player does, with Alt+F4.
class LoopGame : public AbstractMainClass {
public:
    LoopGame() : AbstractMainClass("app_loop_tests", infos()) {}

    static AppSetupInfos infos() {
        AppSetupInfos infos;
        infos.windowTitle = TITLE;
        infos.windowSize = {400, 300};
        infos.useVirtualScreen = true;
        infos.virtualScreenSize = {800, 600};
        infos.defaultFontFile = "default_font.png";
        return infos;
    }

    void init() override {}
    void deinit() override { ++s_deinits; }
    bool update() override {
        ++frames;
        onFrame(frames);
        if (frames == quitAt) {
            // Like a menu's "Quit": asks for no more frames, so the loop must not wait for input.
            quit();
            return false;
        }
        if (frames == LAST_FRAME && GLWindow::offScreen()) {
            // No window to press keys in: the player ends the game as from a terminal.
            std::raise(SIGTERM);
        } else if (frames == LAST_FRAME) {
            WindowDriver window;
            if (window.findWindow(TITLE, std::chrono::seconds(10))) {
                window.pressAltF4();
            } else {
                fail("the loop's window was not found");
            }
        }
        if (frames > LAST_FRAME + 600) {
            fail("Alt+F4 did not end the loop");
            std::_Exit(3);
        }
        return true;
    }
    void render() override {
        ++renders;
        Engine::instance()->clearScreen(CoreUtils::BasicVector<4, unsigned char>(0, 0, 80, 255));
    }
    void onWindowResize() override { ++resizes; }

    void fail(const std::string& what) {
        std::fprintf(stderr, "%s\n", what.c_str());
        ++failures;
    }

    static constexpr int LAST_FRAME = 40;
    std::function<void(int)> onFrame = [](int) {};
    int quitAt = -1;
    int frames = 0;
    int renders = 0;
    int resizes = 0;
    // Counted outside the game, which the engine deletes right after its deinit.
    static inline int s_deinits = 0;
    int failures = 0;
};

// Starts the engine with the game, runs the loop to its end and exits with 0 when the game saw no
// failure; checks run inside the game's frames through onFrame.
[[noreturn]] void runLoop(const std::function<void(LoopGame&, OpenGLApp&, int)>& onFrame,
                          const std::function<void(LoopGame&)>& afterRun = {}) {
    const char* source = std::getenv("PIPSPIRE_SOURCE_DIR");
    if (source == nullptr || chdir(source) != 0) {
        std::fprintf(stderr, "no source folder\n");
        std::_Exit(2);
    }
    auto* game = new LoopGame();
    auto* app = new OpenGLApp(game, "app_loop_tests");
    game->onFrame = [&](int frame) { onFrame(*game, *app, frame); };
    app->run();
    if (afterRun) {
        afterRun(*game);
    }
    const int lastFrame = game->quitAt > 0 ? game->quitAt : LoopGame::LAST_FRAME;
    int failures = game->failures + (game->frames < lastFrame ? 1 : 0);
    delete app;
    if (LoopGame::s_deinits != 1) {
        std::fprintf(stderr, "deinit ran %d times\n", LoopGame::s_deinits);
        ++failures;
    }
    std::fflush(stderr);
    std::_Exit(failures == 0 ? 0 : 1);
}

TEST(FrameLoop, QuickFramesArePaddedToSixteenMillisecondsAndReportedSo) {
    EXPECT_EXIT(
        {
            std::vector<int64_t> reported;
            std::vector<double> gaps;
            Clock::time_point last;
            runLoop(
                [&](LoopGame& game, OpenGLApp&, int frame) {
                    const Clock::time_point now = Clock::now();
                    // The first frame's duration is the one before the loop: nothing measured yet.
                    if (frame > 1) {
                        reported.push_back(Engine::instance()->getFrameDuration());
                        gaps.push_back(std::chrono::duration<double, std::milli>(now - last).count());
                    }
                    last = now;
                    (void)game;
                },
                [&](LoopGame& game) {
                    double total = 0;
                    for (size_t i = 0; i < reported.size(); ++i) {
                        total += gaps[i];
                        // A frame that took less than a 60th of a second is padded and reported as 16
                        // ms; a slower one as it took (17 ms and more).
                        if (reported[i] < 16) {
                            std::ostringstream what;
                            what << "frame " << i + 1 << " reported as " << reported[i] << " ms";
                            game.fail(what.str());
                        }
                    }
                    // The game is called at a varying point of each frame, so single gaps between its
                    // calls vary; their sum spans whole frames of at least 15 ms, give or take one
                    // call's delay at either end.
                    const double least = 15.0 * static_cast<double>(gaps.size()) - 20.0;
                    if (total < least) {
                        std::ostringstream what;
                        what << gaps.size() << " frames in " << total << " ms, less than " << least;
                        game.fail(what.str());
                    }
                });
        },
        testing::ExitedWithCode(0), "");
}

// What a game moving things at a speed reads: the previous frame's length, 0 before any frame has
// ended, and the seconds of a stall capped so nothing leaps across the screen after it.
TEST(FrameLoop, FrameTimeIsThePreviousFramesLengthWithItsSecondsCappedAfterAStall) {
    EXPECT_EXIT(runLoop([](LoopGame& game, OpenGLApp&, int frame) {
                    Engine* engine = Engine::instance();
                    const int64_t duration = engine->getFrameDuration();
                    const float seconds = engine->getFrameSeconds();
                    std::ostringstream what;
                    what << "frame " << frame << ": " << duration << " ms, " << seconds << " s";
                    if (frame == 1 && (duration != 0 || seconds != 0.0f)) {
                        game.fail(what.str() + ": nothing was measured yet");
                    }
                    // The loop's passes, numbered as recordings number frames.
                    if (engine->getFrameCount() != frame) {
                        game.fail(what.str() + ": the engine counts frame " +
                                  std::to_string(engine->getFrameCount()));
                    }
                    if (frame > 1 && frame != 11 &&
                        seconds != std::min(static_cast<float>(duration) / 1000.0f, 0.1f)) {
                        game.fail(what.str() + ": the seconds are not the milliseconds");
                    }
                    if (frame == 10) {
                        // A window drag, as the loop sees one: a frame that takes a third of a second.
                        usleep(300 * 1000);
                    }
                    if (frame == 11 && (duration < 300 || seconds != Engine::MAX_FRAME_SECONDS)) {
                        game.fail(what.str() +
                                  ": the stall was not reported, or its seconds not capped at 0.1");
                    }
                }),
                testing::ExitedWithCode(0), "");
}

// Escape or a "Quit" item: the frame that asked is rendered, then the loop ends and deinit runs
// once, as after Alt+F4, even though that frame's update asked to wait for input.
TEST(FrameLoop, QuitFromTheGameEndsTheLoopAfterTheCurrentFrame) {
    EXPECT_EXIT(
        {
            alarm(60); // a loop left waiting for input ends the child with SIGALRM
            int rendersWhenAsked = -1;
            runLoop(
                [&](LoopGame& game, OpenGLApp&, int frame) {
                    game.quitAt = 5;
                    if (frame == 5) {
                        rendersWhenAsked = game.renders;
                    }
                },
                [&](LoopGame& game) {
                    if (game.frames != 5) {
                        game.fail("update ran " + std::to_string(game.frames) + " times, not 5");
                    }
                    if (game.renders != rendersWhenAsked + 1) {
                        game.fail("the frame that asked to quit was not rendered");
                    }
                    if (LoopGame::s_deinits != 0) {
                        game.fail("deinit ran before the loop returned");
                    }
                });
        },
        testing::ExitedWithCode(0), "");
}

// The X server allows no window 0 pixels wide or high, so the loop is handed the size the window
// system would report for one, from inside a frame.
TEST(FrameLoop, AWindowWithoutWidthOrHeightLeavesTheVirtualScreenAndTellsTheGame) {
    EXPECT_EXIT(runLoop([](LoopGame& game, OpenGLApp& app, int frame) {
                    if (frame != 10) {
                        return;
                    }
                    AppSetup* setup = AppSetup::instance();
                    const Int2 size = setup->getWindowCurrentRealSize();
                    const Int2 point = setup->convertRealPositionToVirtualPosition({100, 50});
                    for (const Int2& squeezed : {Int2(0, 300), Int2(400, 0), Int2(0, 0)}) {
                        const int resizes = game.resizes;
                        app.onResizeWindow(squeezed.x(), squeezed.y());
                        std::ostringstream what;
                        what << squeezed.x() << " x " << squeezed.y() << ": ";
                        if (game.resizes != resizes + 1) {
                            game.fail(what.str() + "the game was not told");
                        }
                        if (setup->getWindowCurrentRealSize() != size) {
                            game.fail(what.str() + "the handled size changed");
                        }
                        const Int2 now = setup->convertRealPositionToVirtualPosition({100, 50});
                        if (now != point) {
                            what << "(100, 50) maps to (" << now.x() << ", " << now.y() << ") instead of ("
                                 << point.x() << ", " << point.y() << ")";
                            game.fail(what.str());
                        }
                        const auto perPoint = setup->getPixelPerPoint();
                        if (!std::isfinite(perPoint.x()) || !std::isfinite(perPoint.y()) ||
                            perPoint.x() <= 0) {
                            game.fail(what.str() + "the pixels per point are no longer a number");
                        }
                    }
                }),
                testing::ExitedWithCode(0), "");
}

} // namespace
