// The network example as a player and a browser meet it: its score board is fetched from a peer
// that accepts and never answers, while curl reads the game's state from its server; the frames it
// reports keep rising, and Escape ends it at once, closing the waiting connection.

#include "AppProcess.h"
#include "net/LoopbackPeer.h"
#include "support/Wait.h"

#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>

using namespace std::chrono_literals;

namespace {

std::string env(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

// The "frames" of the state the example serves; -1 when it cannot be read.
long framesIn(const std::string& state) {
    std::smatch found;
    return std::regex_search(state, found, std::regex("\"frames\": ([0-9]+)")) ? std::stol(found[1]) : -1;
}

TEST(NetBoardExample, ServesItsStateAndKeepsDrawingWhileTheScoresWait) {
    const int silent = LoopbackPeer::listenOn("127.0.0.1", 0);
    AppProcess::Options options;
    options.arguments = {"http://127.0.0.1:" + std::to_string(LoopbackPeer::portOf(silent)) + "/scores", "0"};
    AppProcess app(env("PIPSPIRE_BINARY_DIR") + "/examples/example_netboard", "netboard",
                   env("PIPSPIRE_SOURCE_DIR"), options);
    ASSERT_TRUE(app.hasWindow()) << app.describe();
    const std::optional<std::string> serving = app.waitForLine("netboard: serving http://127.0.0.1:");
    ASSERT_TRUE(serving) << app.describe();
    const std::string base = serving->substr(serving->find("http://"));
    const int held = LoopbackPeer::acceptWithin(silent, 10000);
    ASSERT_GE(held, 0) << "the example did not ask for its scores";

    // The page for a browser, then the state, twice, while the scores are still on their way.
    EXPECT_NE(LoopbackPeer::runCurl(base).find("<title>netboard</title>"), std::string::npos);
    std::string state;
    const auto stateShows = [&](long frames) {
        return testsupport::waitUntil(
            [&] {
                state = LoopbackPeer::runCurl(base + "state");
                return framesIn(state) >= frames;
            },
            30s, [&] { return state; });
    };
    ASSERT_TRUE(stateShows(1));
    const long first = framesIn(state);
    EXPECT_TRUE(stateShows(first + 30));
    EXPECT_NE(state.find("\"scores\": \"loading\""), std::string::npos) << state;
    EXPECT_NE(LoopbackPeer::runCurl("-X POST " + base + "state").find("HTTP/1.1 405"), std::string::npos);

    app.tap(XK_Escape);
    EXPECT_TRUE(app.waitForLine("netboard: deinit")) << app.describe();
    EXPECT_EQ(app.waitForExit(30s), 0) << app.describe();
    EXPECT_TRUE(LoopbackPeer::closedByPeer(held));
    close(held);
    close(silent);
}

} // namespace
