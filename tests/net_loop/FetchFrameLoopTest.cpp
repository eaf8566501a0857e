// A game in the engine's own frame loop fetches from a peer that never answers and from one that
// does: frames keep coming while the first waits, the second's result reaches the game on the main
// thread at the start of a later frame, and ending the game closes the waiting connection at once.

#include "AbstractMainClass.h"
#include "CoreUtils.h"
#include "Engine.h"
#include "Network.h"
#include "OpenGLApp.h"
#include "net/LoopbackPeer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <thread>
#include <unistd.h>

namespace {

constexpr int START_FRAME = 5;
constexpr int LAST_FRAME = 60;

class FetchingGame : public AbstractMainClass {
public:
    FetchingGame(int silentPort, int answeringPort, bool waitForInput)
        : AbstractMainClass("net_loop_tests", infos()), m_silentPort(silentPort),
          m_answeringPort(answeringPort), m_waitForInput(waitForInput) {}

    static AppSetupInfos infos() {
        AppSetupInfos infos;
        infos.windowTitle = "net_loop_tests";
        infos.windowSize = {320, 240};
        infos.defaultFontFile = "default_font.png";
        return infos;
    }

    void init() override {}
    void deinit() override {}
    bool update() override {
        m_inUpdate = true;
        ++frames;
        if (frames == START_FRAME) {
            FetchOptions patient;
            patient.timeoutMs = 600000;
            Network network;
            silent =
                network.fetchPage("http://127.0.0.1:" + std::to_string(m_silentPort) + "/never", {}, patient);
            answered = network.fetchPage("http://127.0.0.1:" + std::to_string(m_answeringPort) + "/scores",
                                         [this](const FetchResult& result) {
                                             if (m_inUpdate)
                                                 fail("the result came in the middle of the game's update");
                                             if (std::this_thread::get_id() != m_mainThread)
                                                 fail("the result came on another thread");
                                             body = result.body;
                                             deliveredAfterFrame = frames;
                                         });
        }
        if (frames >= LAST_FRAME && deliveredAfterFrame > 0) {
            if (silent->isDone())
                fail("the silent peer's fetch is no longer pending");
            framesWhilePending = frames - START_FRAME;
            Engine::instance()->quit();
        }
        if (frames > 5000) {
            fail("the answered fetch never came back");
            Engine::instance()->quit();
        }
        m_inUpdate = false;
        // Waiting for input: only the answered fetch can wake the loop for the next frames.
        return !(m_waitForInput && frames == START_FRAME);
    }
    void render() override {
        Engine::instance()->clearScreen(CoreUtils::BasicVector<4, unsigned char>(0, 40, 0, 255));
    }

    void fail(const std::string& what) {
        std::fprintf(stderr, "%s\n", what.c_str());
        ++failures;
    }

    std::unique_ptr<PageFetch> silent;
    std::unique_ptr<PageFetch> answered;
    std::string body;
    int frames = 0;
    int deliveredAfterFrame = 0;
    int framesWhilePending = 0;
    int failures = 0;

private:
    int m_silentPort;
    int m_answeringPort;
    bool m_waitForInput;
    // What runs while it is false is the loop's own work between the game's calls.
    bool m_inUpdate = false;
    std::thread::id m_mainThread = std::this_thread::get_id();
};

[[noreturn]] void runGame(bool waitForInput) {
    const char* source = std::getenv("PIPSPIRE_SOURCE_DIR");
    if (source == nullptr || chdir(source) != 0)
        std::_Exit(2);
    const int listener = LoopbackPeer::listenOn("127.0.0.1", 0);
    LoopbackPeer::ScriptedPeer scores("HTTP/1.0 200 OK\r\nContent-Length: 12\r\n\r\nann 120\nbo 7", 1);
    auto* game = new FetchingGame(LoopbackPeer::portOf(listener), scores.port(), waitForInput);
    auto* app = new OpenGLApp(game, "net_loop_tests");
    app->run();
    int failures = game->failures;
    const int delivered = game->deliveredAfterFrame;
    const int pendingFrames = game->framesWhilePending;
    const std::string body = game->body;
    // Ending the game drops its handles: the connection the silent peer holds must close now, not
    // at the fetch's ten-minute deadline.
    delete app;
    const int held = LoopbackPeer::acceptWithin(listener, LoopbackPeer::WAIT_MS);
    if (held < 0 || !LoopbackPeer::closedByPeer(held)) {
        std::fprintf(stderr, "the silent peer's connection was not closed when the game ended\n");
        ++failures;
    }
    if (body != "ann 120\nbo 7") {
        std::fprintf(stderr, "the answered fetch brought \"%s\"\n", body.c_str());
        ++failures;
    }
    if (delivered < START_FRAME) {
        std::fprintf(stderr, "the result came after frame %d, before its fetch started\n", delivered);
        ++failures;
    }
    if (pendingFrames < LAST_FRAME - START_FRAME) {
        std::fprintf(stderr, "only %d frames while the silent fetch waited\n", pendingFrames);
        ++failures;
    }
    std::fflush(stderr);
    std::_Exit(failures == 0 ? 0 : 1);
}

TEST(FetchInTheFrameLoop, FramesGoOnWhileAFetchWaitsAndEndingTheGameClosesIt) {
    EXPECT_EXIT(runGame(false), testing::ExitedWithCode(0), "");
}

// A game that waits for input is woken by a fetch's result as by a key press.
TEST(FetchInTheFrameLoop, AResultWakesALoopWaitingForInput) {
    EXPECT_EXIT(runGame(true), testing::ExitedWithCode(0), "");
}

} // namespace
