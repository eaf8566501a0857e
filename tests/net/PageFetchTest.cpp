// Background fetches: the exchange runs on a thread of its own and its result reaches the handle
// only through the main thread's queue (MainThread::runPosted, which the frame loop runs once a
// frame; here the test runs it). Peers are scripted loopback servers and silent listeners.

#include "EngineError.h"
#include "FetchPool.h"
#include "LoopbackPeer.h"
#include "MainThread.h"
#include "Network.h"
#include "support/Wait.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

#include <atomic>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <vector>

extern char** environ;

using LoopbackPeer::ScriptedPeer;
using testsupport::waitUntil;
using namespace std::chrono_literals;

namespace {

// Runs the main thread's queue until the fetch is done.
testing::AssertionResult deliver(const PageFetch& fetch) {
    return waitUntil(
        [&] {
            MainThread::runPosted();
            return fetch.isDone();
        },
        10s);
}

std::string url(int port, const std::string& path = "/scores") {
    return "http://127.0.0.1:" + std::to_string(port) + path;
}

TEST(PageFetch, HandsTheResultOverOnlyThroughTheMainThreadQueue) {
    const std::string request = "POST /scores HTTP/1.0\r\nHost: 127.0.0.1\r\nContent-Length: 8\r\n"
                                "Content-Type: application/x-www-form-urlencoded\r\n\r\nname=ann\r\n\r\n\n";
    ScriptedPeer peer("HTTP/1.0 200 OK\r\nContent-Length: 7\r\n\r\nann 120", request.size() - 1);
    FetchOptions options;
    options.method = "POST";
    options.postArguments = {{"name", "ann"}};
    int calls = 0;
    std::thread::id caller;
    FetchResult seen;
    std::unique_ptr<PageFetch> fetch = Network().fetchPage(
        url(peer.port()),
        [&](const FetchResult& result) {
            ++calls;
            caller = std::this_thread::get_id();
            seen = result;
        },
        options);
    // The exchange is over, but nothing reaches the game outside the queue's run.
    EXPECT_EQ(peer.received().substr(0, request.size() - 1), request.substr(0, request.size() - 1));
    EXPECT_FALSE(fetch->isDone());
    ASSERT_TRUE(deliver(*fetch));
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(caller, std::this_thread::get_id());
    EXPECT_TRUE(seen.ok);
    EXPECT_EQ(seen.status, 200);
    EXPECT_EQ(seen.body, "ann 120");
    EXPECT_EQ(seen.error, "");
    EXPECT_EQ(fetch->result().body, "ann 120");
    MainThread::runPosted();
    EXPECT_EQ(calls, 1);
}

TEST(PageFetch, SendsRawDataByteForByte) {
    const std::string data("a\0b\r\n", 5);
    const std::string request = "PUT /save HTTP/1.0\r\nHost: 127.0.0.1\r\nContent-Length: 5\r\n"
                                "Content-Type: application/data\r\n\r\n" +
                                data + "\r\n\r\n";
    ScriptedPeer peer("HTTP/1.0 204 No Content\r\n\r\n", request.size());
    FetchOptions options;
    options.method = "PUT";
    options.data = data;
    std::unique_ptr<PageFetch> fetch = Network().fetchPage(url(peer.port(), "/save"), {}, options);
    ASSERT_TRUE(deliver(*fetch));
    EXPECT_TRUE(fetch->result().ok);
    EXPECT_EQ(fetch->result().status, 204);
    EXPECT_EQ(peer.received(), request);
}

// Failures come back in the result, named, as WARNING lines; none is an ERROR that ends the game.
TEST(PageFetch, FailuresComeBackInTheResultSayingWhatFailed) {
    const int refused = LoopbackPeer::closedPort();
    ScriptedPeer missing("HTTP/1.0 404 Not Found\r\nContent-Length: 4\r\n\r\nnone", 1);
    const int silentListener = LoopbackPeer::listenOn("127.0.0.1", 0);
    const int silent = LoopbackPeer::portOf(silentListener);
    const struct {
        std::string url;
        int timeoutMs;
        int status;
        std::string body;
        std::string error;
    } cases[] = {
        {url(refused), 10000, 0, "",
         "fetchPage: " + url(refused) +
             ": error while connecting to server: could not connect to 127.0.0.1:" + std::to_string(refused) +
             ": Connection refused"},
        {"http://no-such-host.invalid/", 10000, 0, "",
         "fetchPage: unknown host no-such-host.invalid:80 (Unknown host)"},
        {url(missing.port()), 10000, 404, "none",
         "fetchPage: the server answered with status 404 for " + url(missing.port())},
        {url(silent), 200, 0, "",
         "fetchPage: " + url(silent) +
             ": getHTTPPage: timed out after 200 ms talking to 127.0.0.1:" + std::to_string(silent)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        FetchOptions options;
        options.timeoutMs = c.timeoutMs;
        testing::internal::CaptureStdout();
        std::unique_ptr<PageFetch> fetch = Network().fetchPage(c.url, {}, options);
        const bool delivered = deliver(*fetch);
        const std::string log = testing::internal::GetCapturedStdout();
        ASSERT_TRUE(delivered);
        EXPECT_FALSE(fetch->result().ok);
        EXPECT_EQ(fetch->result().status, c.status);
        EXPECT_EQ(fetch->result().body, c.body);
        EXPECT_EQ(fetch->result().error, c.error);
        EXPECT_EQ(log, "WARNING: " + c.error + "\n");
    }
    close(silentListener);
}

// A peer that accepts and never answers: giving up closes the connection at once, long before the
// fetch's own deadline, and neither result nor callback ever comes.
TEST(PageFetch, CancellingOrDroppingTheHandleClosesTheConnectionAtOnce) {
    const int listener = LoopbackPeer::listenOn("127.0.0.1", 0);
    FetchOptions options;
    options.timeoutMs = 600000;
    for (bool dropHandle : {false, true}) {
        SCOPED_TRACE(dropHandle ? "handle dropped" : "cancelled");
        bool called = false;
        std::unique_ptr<PageFetch> fetch = Network().fetchPage(
            url(LoopbackPeer::portOf(listener)), [&](const FetchResult&) { called = true; }, options);
        const int peer = LoopbackPeer::acceptWithin(listener, LoopbackPeer::WAIT_MS);
        ASSERT_GE(peer, 0);
        // The request has gone out: the fetch is now waiting for an answer that never comes.
        EXPECT_THAT(LoopbackPeer::readUpTo(peer, 4), "GET ");
        if (dropHandle) {
            fetch.reset();
        } else {
            fetch->cancel();
            EXPECT_TRUE(fetch->isCancelled());
        }
        EXPECT_TRUE(LoopbackPeer::closedByPeer(peer));
        close(peer);
        // The fetch's thread still hands its end to the queue, which drops it.
        EXPECT_TRUE(waitUntil([] { return MainThread::runPosted() > 0; }, 10s));
        EXPECT_FALSE(called);
        if (fetch) {
            EXPECT_FALSE(fetch->isDone());
        }
    }
    close(listener);
}

TEST(PageFetch, UnusableUrlsAreRefusedAtOnce) {
    testing::internal::CaptureStdout();
    EXPECT_THROW(Network().fetchPage("ftp://127.0.0.1/"), EngineError);
    EXPECT_THROW(Network().fetchPage("http://127.0.0.1:0/"), EngineError);
    FetchOptions options;
    options.timeoutMs = 0;
    EXPECT_THROW(Network().fetchPage("http://127.0.0.1/", {}, options), EngineError);
    EXPECT_THAT(testing::internal::GetCapturedStdout(),
                testing::HasSubstr("ERROR: fetchPage: unknown protocol, url not beginning by http://\n"));
}

int threadsInProcess() {
    int count = 0;
    if (DIR* tasks = opendir("/proc/self/task")) {
        while (const dirent* entry = readdir(tasks))
            count += entry->d_name[0] != '.';
        closedir(tasks);
    }
    return count;
}

// Answers every connection it accepts, one at a time, after reading its request; a pause before
// each answer keeps many fetches in flight at once.
class SlowPeer {
public:
    explicit SlowPeer(int pauseMs)
        : m_listening(LoopbackPeer::listenOn("127.0.0.1", 0)), m_thread([this, pauseMs] {
              while (!m_stop) {
                  const int sock = LoopbackPeer::acceptWithin(m_listening, 100);
                  if (sock < 0)
                      continue;
                  std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
                  const std::string body = std::to_string(++m_served);
                  LoopbackPeer::sendAll(sock, "HTTP/1.0 200 OK\r\nContent-Length: " +
                                                  std::to_string(body.size()) + "\r\n\r\n" + body);
                  close(sock);
              }
          }) {}
    ~SlowPeer() {
        m_stop = true;
        m_thread.join();
        close(m_listening);
    }
    int port() const { return LoopbackPeer::portOf(m_listening); }

private:
    int m_listening;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_served{0};
    std::thread m_thread;
};

// A burst of fetches waits in a queue for a few threads, not a thread each; and every one still
// comes back once, on the main thread.
TEST(PageFetchPool, ABurstOfFetchesSharesAFewThreadsAndEachComesBackOnce) {
    constexpr int FETCHES = 120;
    SlowPeer peer(2);
    const int before = threadsInProcess();
    std::vector<int> calls(FETCHES, 0);
    std::vector<std::unique_ptr<PageFetch>> fetches;
    const std::thread::id mainThread = std::this_thread::get_id();
    std::atomic<int> offMain{0};
    for (int i = 0; i < FETCHES; ++i)
        fetches.push_back(Network().fetchPage(url(peer.port()), [&, i](const FetchResult& result) {
            ++calls[i];
            offMain += std::this_thread::get_id() != mainThread || !result.ok;
        }));
    int most = 0;
    ASSERT_TRUE(waitUntil(
        [&] {
            most = std::max(most, threadsInProcess());
            MainThread::runPosted();
            return std::all_of(fetches.begin(), fetches.end(), [](const auto& f) { return f->isDone(); });
        },
        60s));
    EXPECT_LE(most - before, FetchPool::THREADS);
    EXPECT_LE(FetchPool::threadCount(), FetchPool::THREADS);
    EXPECT_EQ(std::count(calls.begin(), calls.end(), 1), FETCHES);
    EXPECT_EQ(offMain, 0);
    MainThread::runPosted();
    EXPECT_EQ(std::count(calls.begin(), calls.end(), 1), FETCHES);
}

// Run only as a child of the test below: starts fetches, keeps their handles and leaves the process
// while they are in flight, some being answered at that very moment.
TEST(PageFetchPool, ChildExitingWithFetchesInFlight) {
    const char* port = std::getenv("PIPSPIRE_FETCH_EXIT_PORT");
    if (port == nullptr)
        GTEST_SKIP() << "run by ProcessEndsCleanlyWithFetchesInFlight";
    static auto* held = new std::vector<std::unique_ptr<PageFetch>>();
    for (int i = 0; i < 40; ++i)
        held->push_back(Network().fetchPage(url(std::atoi(port))));
    std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(std::getenv("PIPSPIRE_FETCH_EXIT_MS"))));
    std::exit(0);
}

// Results that come while the process ends reach nothing freed (the sanitized build reported a
// write into the main thread's freed queue), and the end waits for no peer.
TEST(PageFetchPool, ProcessEndsCleanlyWithFetchesInFlight) {
    SlowPeer peer(1);
    for (int run = 0; run < 6; ++run) {
        SCOPED_TRACE(run);
        const std::string portSetting = "PIPSPIRE_FETCH_EXIT_PORT=" + std::to_string(peer.port());
        const std::string pauseSetting = "PIPSPIRE_FETCH_EXIT_MS=" + std::to_string(run * 3);
        std::vector<char*> environment;
        for (char** variable = environ; *variable != nullptr; ++variable)
            environment.push_back(*variable);
        environment.push_back(const_cast<char*>(portSetting.c_str()));
        environment.push_back(const_cast<char*>(pauseSetting.c_str()));
        environment.push_back(nullptr);
        std::string filter = "--gtest_filter=PageFetchPool.ChildExitingWithFetchesInFlight";
        char* argv[] = {const_cast<char*>("/proc/self/exe"), filter.data(), nullptr};
        posix_spawn_file_actions_t quiet;
        posix_spawn_file_actions_init(&quiet);
        posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
        pid_t child;
        const int spawned = posix_spawn(&child, "/proc/self/exe", &quiet, nullptr, argv, environment.data());
        posix_spawn_file_actions_destroy(&quiet);
        ASSERT_EQ(spawned, 0);
        int status = 0;
        const testing::AssertionResult ended =
            waitUntil([&] { return waitpid(child, &status, WNOHANG) == child; }, 30s);
        if (!ended) {
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
        }
        ASSERT_TRUE(ended);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    }
}

} // namespace
