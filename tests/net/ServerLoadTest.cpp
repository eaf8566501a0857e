// The server under load, from outside: clients queued behind busy slots, floods of silent
// connections, clients that send slowly, and handlers that take long. Raw sockets and curl on
// loopback; handlers wait on a gate the test opens, so what is asserted is order, not speed.

#include "LoopbackPeer.h"
#include "Server.h"
#include "support/Wait.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

using LoopbackPeer::runCurl;
using testing::HasSubstr;
using testing::StartsWith;
using testsupport::waitUntil;
using namespace std::chrono_literals;

namespace {

// Handlers wait here until the test opens it (at most ten seconds, so a failing test still ends).
class Gate {
public:
    void wait() {
        std::unique_lock<std::mutex> hold(m_lock);
        m_opened.wait_for(hold, 10s, [&] { return m_open; });
    }
    void open() {
        const std::lock_guard<std::mutex> hold(m_lock);
        m_open = true;
        m_opened.notify_all();
    }

private:
    std::mutex m_lock;
    std::condition_variable m_opened;
    bool m_open = false;
};

// A handler server whose "/hold" requests wait at the gate; every other path is answered with itself.
struct HoldingServer {
    HoldingServer(int slots, int requestTimeoutMs)
        : server(
              [this](const HTTPRequest& request) -> HTTPResponse {
                  if (request.path == "/hold") {
                      ++held;
                      gate.wait();
                      ++released;
                  }
                  return {200, "text/plain", request.path};
              },
              0, slots, false, requestTimeoutMs, "127.0.0.1") {}

    int port() const { return server.getPort(); }
    // Starts a client on a "/hold" request and waits until its handler runs.
    std::future<std::string> hold() {
        const int before = held;
        auto answer = std::async(std::launch::async, [this] { return request("/hold"); });
        EXPECT_TRUE(waitUntil([&] { return held > before; }, 10s));
        return answer;
    }
    std::string request(const std::string& path) const {
        return LoopbackPeer::roundTrip(port(), "GET " + path + " HTTP/1.1\r\nHost: x\r\n\r\n");
    }

    Gate gate;
    std::atomic<int> held{0};
    std::atomic<int> released{0};
    Server server;
};

std::string ok(const std::string& body) {
    return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\nConnection: close\r\nContent-Type: text/plain\r\n\r\n" + body;
}

int sendRequest(int port, const std::string& path) {
    const int sock = LoopbackPeer::connectTo(port);
    LoopbackPeer::sendAll(sock, "GET " + path + " HTTP/1.1\r\nHost: x\r\n\r\n");
    return sock;
}

// Whole requests queued behind a busy slot past the request timeout are told so, not dropped.
TEST(ServerQueue, WholeRequestsThatFindNoSlotInTimeAreAnswered503) {
    HoldingServer s(1, 300);
    std::future<std::string> holder = s.hold();
    std::vector<int> queued;
    for (int i = 0; i < 5; ++i)
        queued.push_back(sendRequest(s.port(), "/queued"));
    for (int sock : queued) {
        EXPECT_THAT(LoopbackPeer::readUpTo(sock), StartsWith("HTTP/1.1 503 Service Unavailable\r\n"));
        close(sock);
    }
    // All of them while the slot was still held.
    EXPECT_EQ(s.released, 0);
    s.gate.open();
    EXPECT_EQ(holder.get(), ok("/hold"));
}

// A flood of silent connections past the bound of waiting ones costs the silent ones, never the
// queued clients that have sent their whole request.
TEST(ServerQueue, ASilentFloodNeverEvictsWholeRequests) {
    HoldingServer s(1, 30000);
    std::future<std::string> holder = s.hold();
    std::vector<int> queued;
    for (int i = 0; i < 5; ++i)
        queued.push_back(sendRequest(s.port(), "/queued" + std::to_string(i)));
    std::vector<int> silent;
    for (std::size_t i = 0; i < Server::MAX_WAITING_CONNECTIONS + 44; ++i)
        silent.push_back(LoopbackPeer::connectTo(s.port()));
    ASSERT_EQ(std::count(silent.begin(), silent.end(), -1), 0);
    // The oldest silent ones made room.
    EXPECT_TRUE(LoopbackPeer::closedByPeer(silent.front()));
    s.gate.open();
    EXPECT_EQ(holder.get(), ok("/hold"));
    for (std::size_t i = 0; i < queued.size(); ++i) {
        EXPECT_EQ(LoopbackPeer::readUpTo(queued[i]), ok("/queued" + std::to_string(i)));
        close(queued[i]);
    }
    for (int sock : silent)
        close(sock);
}

// A client that waited for a slot gets the whole request timeout once it has one: here the rest of
// its request comes after the timeout counted from its connection, and is still taken.
TEST(ServerQueue, AWaitingRequestsTimeStartsWhenItGetsASlot) {
    HoldingServer s(1, 1000);
    s.server.setHeaderTimeoutMs(1000);
    std::future<std::string> holder = s.hold();
    const int late = LoopbackPeer::connectTo(s.port());
    LoopbackPeer::sendAll(late, "GET /late HTTP/1.1\r\n");
    std::this_thread::sleep_for(600ms);
    s.gate.open();
    EXPECT_EQ(holder.get(), ok("/hold"));
    std::this_thread::sleep_for(600ms);
    LoopbackPeer::sendAll(late, "Host: x\r\n\r\n");
    EXPECT_EQ(LoopbackPeer::readUpTo(late), ok("/late"));
    close(late);
}

// Sends the request a byte at a time with a pause between bytes, until the server answers or
// closes; returns the answer and how many bytes went out.
std::pair<std::string, int> dripRequest(int port, int pauseMs) {
    const int sock = LoopbackPeer::connectTo(port);
    const std::string request = "GET /drip HTTP/1.1\r\nX-Padding: " + std::string(200, 'x') + "\r\n\r\n";
    int sent = 0;
    for (char c : request) {
        if (send(sock, &c, 1, MSG_NOSIGNAL) != 1)
            break;
        ++sent;
        pollfd answer{sock, POLLIN, 0};
        if (poll(&answer, 1, pauseMs) != 0)
            break;
    }
    std::string answer = LoopbackPeer::readUpTo(sock);
    close(sock);
    return {answer, sent};
}

// Twice as many slow senders as slots: each is cut at the header timeout (a quarter of the
// request timeout), so none holds a slot for the whole request timeout and a normal client
// is answered.
TEST(ServerSlowClients, SlowSendersHoldASlotOnlyForTheHeaderTimeout) {
    constexpr int PAUSE_MS = 100;
    constexpr int REQUEST_TIMEOUT_MS = 4000;
    HoldingServer s(4, REQUEST_TIMEOUT_MS);
    std::vector<std::future<std::pair<std::string, int>>> drippers;
    for (int i = 0; i < 8; ++i)
        drippers.push_back(std::async(std::launch::async, [&] { return dripRequest(s.port(), PAUSE_MS); }));
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(s.request("/normal"), ok("/normal"));
    for (auto& dripper : drippers) {
        const auto [answer, sent] = dripper.get();
        EXPECT_THAT(answer, StartsWith("HTTP/1.1 408 Request Timeout\r\n"));
        // Well below the bytes that fit in the request timeout.
        EXPECT_LT(sent, REQUEST_TIMEOUT_MS / PAUSE_MS * 3 / 4);
    }
}

// A handler that takes long holds only its own slot: with eight slots, six slow requests from curl
// leave room, and an unrelated request is answered while all six still run.
TEST(ServerSlowClients, SlowHandlersHoldOnlyTheirOwnSlots) {
    HoldingServer s(8, 30000);
    const std::string base = "http://127.0.0.1:" + std::to_string(s.port());
    std::vector<std::future<std::string>> slow;
    for (int i = 0; i < 6; ++i)
        slow.push_back(std::async(std::launch::async, [&] { return runCurl(base + "/hold"); }));
    ASSERT_TRUE(waitUntil([&] { return s.held == 6; }, 10s));
    EXPECT_THAT(runCurl(base + "/other"), HasSubstr("\r\n\r\n/other"));
    EXPECT_EQ(s.released, 0);
    s.gate.open();
    for (auto& answer : slow)
        EXPECT_THAT(answer.get(), HasSubstr("\r\n\r\n/hold"));
}

TEST(ServerLimits, TheRequestSizeLimitCanBeSet) {
    HoldingServer s(2, 10000);
    s.server.setMaxRequestBytes(300);
    const std::string url = "http://127.0.0.1:" + std::to_string(s.port()) + "/post";
    testing::internal::CaptureStdout();
    EXPECT_THAT(runCurl("-d " + std::string(100, 'a') + " " + url), StartsWith("HTTP/1.1 200 OK\r\n"));
    EXPECT_THAT(runCurl("-d " + std::string(400, 'a') + " " + url), StartsWith("HTTP/1.1 413 "));
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "WARNING: a client request of more than 300 bytes was answered 413\n");
}

} // namespace
