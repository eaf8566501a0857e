/*
 * Runs a real Server on a loopback port inside the test process and checks, mostly byte for byte,
 * what it answers, closes or refuses. A test hands the server a plain callback and then plays the
 * client through raw sockets, the engine's own Connection or curl. The echo and greet callbacks
 * log requests in a mutex-guarded list, which takeRequests empties and returns; holdFirst uses two
 * atomics instead, to keep a client in service until the test releases it. Only one server may run
 * at a time and this state is global, so tests must run one after another, each destroying its
 * server first.
 */
#include "Server.h"
#include "Connection.h"
#include "EngineError.h"
#include "LoopbackPeer.h"
#include "Network.h"
#include "Utils.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <future>
#include <memory>
#include <mutex>
#include <poll.h>
#include <stdexcept>
#include <thread>
#include <vector>

using LoopbackPeer::roundTrip;
using LoopbackPeer::runCurl;
using namespace std::string_literals;

namespace {

// Builds the exact header expected before a successful answer. The length counts the body without
// the zero byte the server adds after it: "hello" is announced as 5 although raw clients receive
// six bytes after the blank line.
std::string header(std::size_t length) {
    return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(length) +
           "\r\nConnection: close\r\nContent-Type: text/html\r\n\r\n";
}

// Callbacks run on the server's client threads while the test thread reads the list, so s_requests
// may be touched only with this lock held.
std::mutex s_requestsLock;
std::vector<std::string> s_requests;

void record(const char* request) {
    std::lock_guard<std::mutex> lock(s_requestsLock);
    s_requests.emplace_back(request);
}

// The answer is a new heap string to which the test keeps no pointer; releasing it is left to the
// server.
std::string* echo(const char* request) {
    record(request);
    return new std::string(request);
}

// Returns the requests logged so far and leaves the list empty, since move construction empties
// the source vector. Tests therefore also call it just to drop what an earlier test or case left
// behind.
std::vector<std::string> takeRequests() {
    std::lock_guard<std::mutex> lock(s_requestsLock);
    return std::move(s_requests);
}

// Fetches one page through the engine's client on a fresh connection, which ends when the function
// returns. The caller owns the returned string. The server sees the request with a line feed
// added: "next" arrives as "next\n".
std::string* simplePage(int port, const char* request) {
    std::string error;
    Connection connection("127.0.0.1", true, port, error, false);
    connection.connectToServer();
    return connection.getSimplePage(request);
}

std::string* greet(const char* request) {
    record(request);
    return new std::string("hello");
}

TEST(ServerAnswer, OwnClientGetsHeaderAndBodyWithoutClosingFirst) {
    takeRequests();
    Server server(greet, 0, 1, 4, false);
    std::unique_ptr<std::string> page(simplePage(server.getPort(), "GET /a HTTP/1.0\nHost: x"));
    // The client stops at the zero byte, so the page is the header and the body without it.
    EXPECT_EQ(*page, header(5) + "hello");
    // The s suffix matters wherever a literal holds a zero byte: a string built from a plain char
    // pointer would stop at the first one, and the end marker would be neither sent nor expected.
    EXPECT_EQ(roundTrip(server.getPort(), "ping\n\0"s), header(5) + "hello\0"s);
    EXPECT_EQ(takeRequests(), (std::vector<std::string>{"GET /a HTTP/1.0\nHost: x\n", "ping\n"}));
}

TEST(ServerAnswer, SendsTheBodyAndOneZeroByteUncounted) {
    const struct {
        const char* name;
        std::string sent;
        // True when the client ends its sending side after the data, so that the end of the
        // stream, not a zero byte, finishes the request.
        bool closeSending;
        std::string request;
    } cases[] = {
        {"one line", "hello\n\0"s, false, "hello\n"},
        {"empty request", "\0"s, false, ""},
        // Only a zero byte opening a line ends the request; inside a line it just ends the line.
        {"zero byte inside a line", "ab\0cd\n\0"s, false, "abcd\n"},
        // Found by fuzzing: the zero byte ends the line, so a second one opens the next and ends it all.
        {"two zero bytes inside a line", "ab\0\0cd\n\0"s, false, "ab"},
        {"lines kept with their ends", "a\r\nb\n\0ignored"s, false, "a\r\nb\n"},
        {"client closes instead of the zero byte", "bye\n", true, "bye\n"},
    };
    Server server(echo, 0, 1, 2, false);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        takeRequests();
        // The answer is compared whole, so a miscounted length shows up as well as a wrong body.
        // For "ab\0cd\n" the zero byte is dropped, the echoed body is "abcd\n" and the announced
        // length is 5.
        EXPECT_EQ(roundTrip(server.getPort(), c.sent, c.closeSending),
                  header(c.request.size()) + c.request + "\0"s);
        EXPECT_EQ(takeRequests(), std::vector<std::string>{c.request});
    }
}

TEST(ServerAnswer, VerboseServerTellsEachStep) {
    testing::internal::CaptureStdout();
    {
        // The inner block destroys the server before the captured text is read; otherwise the
        // closing message would not be in it yet.
        Server server(greet, 0, 1, 2, true);
        roundTrip(server.getPort(), "hi\n\0"s);
    }
    takeRequests();
    const std::string out = testing::internal::GetCapturedStdout();
    const char* steps[] = {"Creating server ...done.\n", "Accepting client ...creating a new thread (0).\n",
                           "Reading client message ... \nreadLine: hi\n",
                           "   Responding to client ... done.\n", "Closing server ..."};
    // Each search starts where the previous step was found, so the steps must appear in this
    // order, with other output allowed between them. A missing step ends the test, because npos
    // would be useless as the next starting point.
    std::size_t at = 0;
    for (const char* step : steps) {
        const std::size_t found = out.find(step, at);
        ASSERT_NE(found, std::string::npos) << step << " missing from\n" << out;
        at = found;
    }
}

// The server's own timeout is far longer than curl's: an answer proves the request was ended where
// curl ends it, not by waiting.
TEST(ServerAnswer, AnswersCurlAtTheEndOfItsRequest) {
    const struct {
        const char* name;
        std::string arguments;
        std::string requestStart;
        std::string requestEnd;
    } cases[] = {
        {"GET", "", "GET /path?q=1 HTTP/1.1\r\n", "\r\n\r\n"},
        {"POST with a body", "-d 'a=1&b=two'", "POST /path?q=1 HTTP/1.1\r\n",
         "Content-Length: 9\r\nContent-Type: application/x-www-form-urlencoded\r\n\r\na=1&b=two"},
        {"HTTP/1.0", "-0", "GET /path?q=1 HTTP/1.0\r\n", "\r\n\r\n"},
    };
    Server server(echo, 0, 1, 2, false, 30000);
    const std::string url = "http://127.0.0.1:" + std::to_string(server.getPort()) + "/path?q=1";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        takeRequests();
        // The output holds the header and the body but no zero byte: curl stops after
        // Content-Length bytes, and the extra byte is not counted there.
        const std::string output = runCurl(c.arguments + " '" + url + "'");
        const std::vector<std::string> requests = takeRequests();
        // Must stop the test on failure, since the next line takes the first element.
        ASSERT_EQ(requests.size(), 1u) << output;
        const std::string& request = requests[0];
        // Searching backwards from position 0 can match only at the very start, which makes this a
        // prefix test.
        EXPECT_EQ(request.rfind(c.requestStart, 0), 0u) << request;
        // The size is compared first because the subtraction is unsigned and would wrap around for
        // a request shorter than the expected end.
        EXPECT_TRUE(
            request.size() >= c.requestEnd.size() &&
            request.compare(request.size() - c.requestEnd.size(), c.requestEnd.size(), c.requestEnd) == 0)
            << request;
        EXPECT_EQ(output, header(request.size()) + request);
    }
}

// Raw clients that neither close nor send the zero byte: only the request's own framing ends it.
TEST(ServerAnswer, EndsAStandardRequestAtItsBlankLineAndBody) {
    // Each case pairs the bytes sent with the part the callback should see. With a Content-Length
    // of 3 and the body "a\0bc", the three counted bytes are a, zero and b; the zero is then
    // dropped, which leaves "ab", and c is never part of the request.
    const struct {
        const char* name;
        std::string sent;
        std::string request;
    } cases[] = {
        {"blank line", "GET / HTTP/1.0\r\nHost: x\r\n\r\nignored", "GET / HTTP/1.0\r\nHost: x\r\n\r\n"},
        {"line feeds only", "GET /a HTTP/1.1\n\n", "GET /a HTTP/1.1\n\n"},
        {"body of its Content-Length", "POST /p HTTP/1.1\r\nContent-Length: 5\r\n\r\nhello, and more",
         "POST /p HTTP/1.1\r\nContent-Length: 5\r\n\r\nhello"},
        {"zero bytes counted but dropped", "PUT /p HTTP/1.1\r\ncontent-length:  3\r\n\r\na\0bc"s,
         "PUT /p HTTP/1.1\r\ncontent-length:  3\r\n\r\nab"},
        {"empty body", "POST / HTTP/1.0\nContent-Length: 0\n\nx", "POST / HTTP/1.0\nContent-Length: 0\n\n"},
        {"the engine's zero byte still ends it", "GET / HTTP/1.0\nHost: x\n\0"s, "GET / HTTP/1.0\nHost: x\n"},
        // Without an HTTP request line a blank line is only text.
        {"blank line in other text", "a\n\nb\n\0"s, "a\n\nb\n"},
    };
    takeRequests();
    // The 30 second timeout is there so that a request whose end goes unnoticed shows up as a long
    // stall or a wrong answer instead of being ended quickly by the deadline.
    Server server(echo, 0, 1, 2, false, 30000);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(roundTrip(server.getPort(), c.sent), header(c.request.size()) + c.request + "\0"s);
        EXPECT_EQ(takeRequests(), std::vector<std::string>{c.request});
    }
}

TEST(ServerAnswer, RequestsWithoutAUsableLengthAreClosedWithAWarning) {
    const struct {
        const char* name;
        std::string sent;
        std::string warning;
    } cases[] = {
        {"chunked body", "POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n",
         "a client request whose body has no valid Content-Length was closed without an answer"},
        {"malformed length", "POST / HTTP/1.1\r\nContent-Length: 5x\r\n\r\nhello",
         "a client request whose body has no valid Content-Length was closed without an answer"},
        {"two lengths", "POST / HTTP/1.1\r\nContent-Length: 5\r\nContent-Length: 6\r\n\r\nhello",
         "a client request whose body has no valid Content-Length was closed without an answer"},
        {"announced body over the limit", "POST / HTTP/1.1\r\nContent-Length: 1048577\r\n\r\nhello",
         "a client request of more than 1048576 bytes was closed without an answer"},
        // Found by fuzzing: the blank line after the headers was not counted against the limit.
        {"body over the limit by the blank line",
         "POST / HTTP/1.1\r\nX: " + std::string(Server::MAX_REQUEST_BYTES - 53, 'x') +
             "\r\nContent-Length: 10\r\n\r\n0123456789",
         "a client request of more than 1048576 bytes was closed without an answer"},
    };
    takeRequests();
    Server server(echo, 0, 1, 2, false, 30000);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testing::internal::CaptureStdout();
        const int sock = LoopbackPeer::connectTo(server.getPort());
        LoopbackPeer::sendAll(sock, c.sent);
        // The client keeps its own side open until here, so the close that is seen must come from
        // the server.
        EXPECT_TRUE(LoopbackPeer::closedByPeer(sock));
        close(sock);
        // The output is taken as soon as the connection is seen closed, so the warning has to be
        // printed before the close. Comparing the whole text also rules out a second warning.
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "WARNING: " + c.warning + "\n");
    }
    // The echo callback logs whatever it is given, so an empty list shows that none of these
    // requests reached it.
    EXPECT_EQ(takeRequests().size(), 0u);
}

// Handshake between holdFirst and the tests: s_calls tells a test that the callback has been
// entered, and s_release lets the held call return. Both outlive a test, so each test that uses
// them resets them before it starts its server.
std::atomic<int> s_calls{0};
std::atomic<bool> s_release{false};

// Holds only the request "first\n"; others return at once. The wait gives up after 3000 sleeps of
// at least 1 ms, so a test that never sets s_release is delayed by some seconds but does not hang.
std::string* holdFirst(const char* request) {
    ++s_calls;
    if (std::string(request) == "first\n") {
        for (int waited = 0; !s_release && waited < 3000; ++waited)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return new std::string(request);
}

TEST(ServerSlots, OneSlotServesOneClientAtATime) {
    s_calls = 0;
    s_release = false;
    Server server(holdFirst, 0, 1, 1, false);
    const int port = server.getPort();
    std::string firstAnswer;
    std::thread first([&] { firstAnswer = roundTrip(port, "first\n\0"s); });
    // Once the callback has been entered, the only slot is certainly taken. Connecting the second
    // client earlier could let it win the slot.
    while (s_calls == 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));

    // The second client is queued by the system but not taken while the only slot is busy.
    const int second = LoopbackPeer::connectTo(port);
    LoopbackPeer::sendAll(second, "second\n\0"s);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // Still one call after the pause: the second request was sent in full but has not been handed
    // to the callback.
    EXPECT_EQ(s_calls, 1);

    // Release comes before the join; the other way round, the join would last until holdFirst gave
    // up by itself.
    s_release = true;
    first.join();
    EXPECT_EQ(firstAnswer, header(6) + "first\n\0"s);
    EXPECT_EQ(LoopbackPeer::readUpTo(second), header(7) + "second\n\0"s);
    EXPECT_EQ(s_calls, 2);
    close(second);
}

TEST(ServerTimeouts, AtTheDeadlineSilentClientsAreClosedAndOthersAnswered) {
    takeRequests();
    Server server(echo, 0, 1, 2, false, 1000);
    const int port = server.getPort();
    // This client sends nothing and the next one stops in the middle of a line, so both run into
    // the one second deadline, but with different outcomes.
    const int silent = LoopbackPeer::connectTo(port);
    const int unfinished = LoopbackPeer::connectTo(port);
    LoopbackPeer::sendAll(unfinished, "whole line\nnever ending line");

    // Answered although both other clients are still open: with two slots, the unfinished request
    // can occupy only one of them.
    std::unique_ptr<std::string> page(simplePage(port, "welcome"));
    EXPECT_EQ(*page, header(8) + "welcome\n");
    EXPECT_TRUE(LoopbackPeer::closedByPeer(silent));
    // A timed-out request is answered with its whole lines; the part line is dropped.
    EXPECT_EQ(LoopbackPeer::readUpTo(unfinished), header(11) + "whole line\n\0"s);
    close(silent);
    close(unfinished);
}

// Connections that send nothing wait without a slot, so they cannot keep the others out.
TEST(ServerTimeouts, SilentConnectionsDoNotDelayANormalClient) {
    takeRequests();
    Server server(echo, 0, 1, 8, false, 30000);
    const int port = server.getPort();
    // Goes 44 past the bound, so the server cannot keep all of these connections waiting and has
    // to give some up before the normal client arrives.
    const std::size_t flood = Server::MAX_WAITING_CONNECTIONS + 44;
    std::vector<int> silent;
    for (std::size_t i = 0; i < flood; ++i)
        silent.push_back(LoopbackPeer::connectTo(port));
    // A connection that failed at once would be stored as -1 and would make the flood smaller than
    // intended.
    ASSERT_EQ(std::count(silent.begin(), silent.end(), -1), 0);

    std::string error;
    Connection normal("127.0.0.1", true, port, error, false);
    // Far below the server's timeout, which the client would wait out behind silent connections.
    normal.setTimeoutMs(10000);
    normal.connectToServer();
    std::unique_ptr<std::string> page(normal.getSimplePage("through"));
    EXPECT_EQ(*page, header(8) + "through\n");
    // Past the bound the oldest waiting connections have made room; the newest still wait.
    EXPECT_TRUE(LoopbackPeer::closedByPeer(silent.front()));
    EXPECT_FALSE(LoopbackPeer::closedByPeer(silent.back(), 50));
    for (int sock : silent)
        close(sock);
}

// Sends a byte at every pause until the server answers or closes; returns how many it sent.
int drip(int sock, int pauseMs, int most) {
    int sent = 0;
    while (sent < most) {
        // Without MSG_NOSIGNAL, sending to a connection the server has closed would raise SIGPIPE
        // and end the whole test program.
        if (send(sock, "x", 1, MSG_NOSIGNAL) != 1)
            break;
        ++sent;
        pollfd answer{sock, POLLIN, 0};
        if (poll(&answer, 1, pauseMs) != 0)
            break;
    }
    return sent;
}

TEST(ServerTimeouts, ADrippingClientGetsOneDeadlineForItsWholeRequest) {
    takeRequests();
    Server server(echo, 0, 1, 1, false, 500);
    const int port = server.getPort();
    const int dripping = LoopbackPeer::connectTo(port);
    // Each byte well inside the deadline: a timeout restarted by every byte would never end it.
    EXPECT_LT(drip(dripping, 50, 200), 200);
    // The bytes never formed a whole line, so the callback gets an empty request and the echoed
    // body has length 0.
    EXPECT_EQ(LoopbackPeer::readUpTo(dripping), header(0) + "\0"s);
    close(dripping);
    // With a single slot, this request can be answered only if the timed-out client has given its
    // slot back.
    std::unique_ptr<std::string> page(simplePage(port, "next"));
    EXPECT_EQ(*page, header(5) + "next\n");
}

// Answers with the request's size as text, so a request of a mebibyte can be checked without
// sending it all back.
std::string* measure(const char* request) {
    return new std::string(std::to_string(std::string(request).size()));
}

TEST(ServerLimits, RequestsOverOneMebibyteAreDroppedWithAWarning) {
    // Each line is 1023 characters and a line feed, 1024 bytes in all, so 1024 of them hit the
    // limit of 1048576 exactly.
    std::string line(1023, 'x');
    line += '\n';
    std::string atLimit;
    while (atLimit.size() < Server::MAX_REQUEST_BYTES)
        atLimit += line;

    testing::internal::CaptureStdout();
    {
        Server server(measure, 0, 1, 2, false);
        // Exactly at the limit is still accepted, and the closing zero byte does not count towards
        // it. The answer "1048576" has seven digits, hence the length 7.
        EXPECT_EQ(roundTrip(server.getPort(), atLimit + "\0"s), header(7) + "1048576\0"s);
        // One more byte goes over the limit, and the client receives nothing at all, not even a
        // header.
        EXPECT_EQ(roundTrip(server.getPort(), atLimit + "y\0"s), "");
    }
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "WARNING: a client request of more than 1048576 bytes was closed without an answer\n");
}

// Fails in a different way for each of four requests: an engine error, a standard exception, a
// thrown int and a null answer. The comparisons include the line feed because the server hands
// lines over with their ends. Other text is echoed.
std::string* unruly(const char* request) {
    const std::string text(request);
    if (text == "engine\n")
        Utils::dieErrorMessageToUser("handler failed");
    if (text == "runtime\n")
        throw std::runtime_error("no such score");
    if (text == "int\n")
        throw 42;
    if (text == "null\n")
        return nullptr;
    return new std::string(text);
}

// Whatever the callback does, the client gets a standard answer and the server keeps serving.
TEST(ServerLimits, AFailingCallbackCostsOnlyItsOwnAnswerWhichIsA500) {
    // Length 26 is the error line of 25 characters plus its line feed. Unlike a normal answer,
    // this one is expected without a zero byte at the end.
    const std::string failed =
        "HTTP/1.1 500 Internal Server Error\r\nContent-Length: 26\r\nConnection: close\r\n"
        "Content-Type: text/plain; charset=utf-8\r\n\r\n500 Internal Server Error\n";
    const struct {
        const char* request;
        std::string warning;
    } cases[] = {
        {"engine", "WARNING: the server's callback failed: handler failed; the client was answered 500\n"},
        {"runtime", "WARNING: the server's callback failed: no such score; the client was answered 500\n"},
        {"int", "WARNING: the server's callback failed: an exception that is no std::exception; the client "
                "was answered 500\n"},
        {"null", "WARNING: the server's callback returned no answer; the client was answered 500\n"},
    };
    Server server(unruly, 0, 1, 1, false);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.request);
        testing::internal::CaptureStdout();
        EXPECT_EQ(roundTrip(server.getPort(), c.request + "\n\0"s), failed);
        EXPECT_THAT(testing::internal::GetCapturedStdout(), testing::HasSubstr(c.warning));
        // Run after each failure on the only slot, so a failure that kept the slot or ended the
        // server would show here.
        EXPECT_EQ(roundTrip(server.getPort(), "fine\n\0"s), header(5) + "fine\n\0"s);
    }
}

TEST(ServerErrors, PortInUseAndSecondServerStop) {
    // Port 0 lets the system choose a free port. This listener then holds it, so the server's bind
    // to the same number must fail.
    const int taken = LoopbackPeer::listenOn("0.0.0.0", 0);
    const int port = LoopbackPeer::portOf(taken);
    testing::internal::CaptureStdout();
    try {
        Server server(echo, port, 1, 2, false);
        ADD_FAILURE() << "bound a port in use";
    } catch (const EngineError& error) {
        EXPECT_EQ(error.getMessage(), "pb on bind for Server : EADDRINUSE (port " + std::to_string(port) +
                                          " on 0.0.0.0: Address already in use)");
    }
    close(taken);

    // Starts although the constructor above has thrown: a server that failed to bind does not
    // count as the one running.
    Server first(echo, 0, 1, 2, false);
    // Asks for port 0, so no port conflict is possible and the refusal can come only from the rule
    // of one server at a time.
    EXPECT_THROW(Server(echo, 0, 1, 2, false), EngineError);
    const std::string log = testing::internal::GetCapturedStdout();
    EXPECT_THAT(log, testing::HasSubstr("ERROR: pb on bind for Server : EADDRINUSE (port "));
    EXPECT_THAT(log, testing::HasSubstr("ERROR: only one server may run at a time\n"));
    // The refused servers leave the running one untouched.
    EXPECT_EQ(roundTrip(first.getPort(), "still\n\0"s), header(6) + "still\n\0"s);
}

TEST(ServerLifecycle, StoppedServerFreesItsPortForTheNext) {
    int port;
    {
        Server server(echo, 0, 5, 2, false);
        port = server.getPort();
        EXPECT_EQ(roundTrip(port, "one\n\0"s), header(4) + "one\n\0"s);
    }
    EXPECT_EQ(LoopbackPeer::connectTo(port), -1);
    // Binds the same port straight after the first server's end, so what remains of the connection
    // just served must not block it.
    Server again(echo, port, 5, 2, false);
    EXPECT_EQ(roundTrip(port, "two\n\0"s), header(4) + "two\n\0"s);
}

// Stopping while a client is being served waits for its answer, and the accept loop's slot table
// outlives the client thread that frees its entry in it.
TEST(ServerLifecycle, StopWaitsForTheClientBeingServed) {
    s_calls = 0;
    s_release = false;
    // Held by pointer so that another thread can run the destructor while this one watches.
    auto server = std::make_unique<Server>(holdFirst, 0, 1, 2, false);
    const int port = server->getPort();
    std::string answer;
    std::thread client([&] { answer = roundTrip(port, "first\n\0"s); });
    while (s_calls == 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::atomic<bool> stopped{false};
    std::thread stopper([&] {
        server.reset();
        stopped = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // The callback is still held, so a destructor that had already returned would have abandoned a
    // client in service.
    EXPECT_FALSE(stopped);
    s_release = true;
    stopper.join();
    client.join();
    EXPECT_EQ(answer, header(6) + "first\n\0"s);
}

// Waiting, reading and dripping clients all lose their connections; none holds the destructor.
TEST(ServerLifecycle, DestructionClosesClientsWhateverTheyDo) {
    takeRequests();
    // With a timeout of 60 seconds, the deadline cannot be what closes these clients within the
    // test's limits.
    auto server = std::make_unique<Server>(echo, 0, 1, 2, false, 60000);
    const int port = server->getPort();
    std::vector<int> silent;
    for (int i = 0; i < 20; ++i)
        silent.push_back(LoopbackPeer::connectTo(port));
    const int unfinished = LoopbackPeer::connectTo(port);
    LoopbackPeer::sendAll(unfinished, "no end");
    const int dripping = LoopbackPeer::connectTo(port);
    // Left alone, the drip would last about a minute: 3000 bytes at 20 ms apart. The future has to
    // be kept, because one from std::async blocks in its destructor until the task is done.
    std::future<int> dripped = std::async(std::launch::async, [&] { return drip(dripping, 20, 3000); });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));

    std::future<void> destroyed = std::async(std::launch::async, [&] { server.reset(); });
    // Generous against a busy machine, and far below the 60 s the clients would otherwise hold it.
    EXPECT_EQ(destroyed.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_EQ(dripped.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_LT(dripped.get(), 3000);
    for (int sock : silent)
        EXPECT_TRUE(LoopbackPeer::closedByPeer(sock));
    EXPECT_TRUE(LoopbackPeer::closedByPeer(unfinished));
    // The sockets are closed before the last wait on the destructor, so that if it did overrun its
    // limit, it would no longer be held up by open clients.
    for (int sock : silent)
        close(sock);
    close(unfinished);
    close(dripping);
    destroyed.wait();
    // Requests cut off by the shutdown are not passed to the callback as if they were complete.
    EXPECT_EQ(takeRequests().size(), 0u);
}

// Tries two loopback addresses against each binding. The empty string and the wildcard must be
// reachable on both, a specific address only on itself; this relies on the system answering on the
// whole loopback range, as Linux does.
TEST(ServerBind, ListensOnTheAddressGiven) {
    const struct {
        const char* bindAddress;
        bool onLoopback;
        bool onOtherAddress;
    } cases[] = {
        {"", true, true}, {"0.0.0.0", true, true}, {"127.0.0.1", true, false}, {"127.0.0.2", false, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bindAddress);
        Server server(echo, 0, 1, 2, false, 10000, c.bindAddress);
        for (const auto& [address, reachable] :
             {std::pair{"127.0.0.1", c.onLoopback}, std::pair{"127.0.0.2", c.onOtherAddress}}) {
            const int sock = LoopbackPeer::connectTo(server.getPort(), address);
            EXPECT_EQ(sock >= 0, reachable) << address;
            if (sock >= 0) {
                LoopbackPeer::sendAll(sock, "here\n\0"s);
                EXPECT_EQ(LoopbackPeer::readUpTo(sock), header(5) + "here\n\0"s);
                close(sock);
            }
        }
    }
    takeRequests();
    testing::internal::CaptureStdout();
    // One entry is a host name, which is refused because only numeric IPv4 addresses are taken;
    // the other is well formed but belongs to no local interface, so the system's bind fails.
    const struct {
        const char* bindAddress;
        std::string error;
    } refused[] = {{"localhost", "pb on bind for Server : not an IPv4 address: localhost"},
                   {"192.0.2.1", "pb on bind for Server : EADDRNOTAVAIL (port 0 on 192.0.2.1: Cannot "
                                 "assign requested address)"}};
    for (const auto& r : refused) {
        try {
            Server server(echo, 0, 1, 2, false, 10000, r.bindAddress);
            ADD_FAILURE() << "bound " << r.bindAddress;
        } catch (const EngineError& error) {
            EXPECT_EQ(error.getMessage(), r.error);
        }
    }
    testing::internal::GetCapturedStdout();
}

TEST(ServerLoad, EightSlotsAnswerFiftyClientsOfTwentyRequests) {
    constexpr int CLIENTS = 50;
    constexpr int REQUESTS = 20;
    takeRequests();
    // The facade returns a plain pointer that the test must own. The temporary Network is gone
    // after this statement, and the server goes on without it.
    std::unique_ptr<Server> server(Network().createServer(echo, 0, 1, 8, false));
    const int port = server->getPort();
    std::atomic<int> correct{0};
    std::vector<std::thread> clients;
    const auto start = std::chrono::steady_clock::now();
    for (int c = 0; c < CLIENTS; ++c) {
        // The client's number is captured by value because the loop changes it while threads run.
        // The other variables are shared by reference and stay alive until the joins below.
        clients.emplace_back([&, c] {
            for (int r = 0; r < REQUESTS; ++r) {
                const std::string request = "client " + std::to_string(c) + " request " + std::to_string(r);
                std::unique_ptr<std::string> page(simplePage(port, request.c_str()));
                if (*page == header(request.size() + 1) + request + "\n")
                    ++correct;
                else
                    ADD_FAILURE() << request << " got " << *page;
            }
        });
    }
    for (std::thread& client : clients)
        client.join();
    const auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(correct, CLIENTS * REQUESTS);
    // One log entry for each of the 1000 requests: none was lost, and none ran the callback twice.
    EXPECT_EQ(takeRequests().size(), static_cast<std::size_t>(CLIENTS * REQUESTS));
    // Generous: a lost client would wait out its whole timeout and more.
    EXPECT_LT(elapsed, std::chrono::seconds(60));
}

} // namespace
