// The server's handler of parsed requests, driven by curl and by raw clients: what the handler
// gets, byte for byte, and the standard answers it and the server give back.

#include "EngineError.h"
#include "LoopbackPeer.h"
#include "Network.h"
#include "Server.h"
#include "Utils.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <vector>

using LoopbackPeer::roundTrip;
using LoopbackPeer::runCurl;
using namespace std::string_literals;

namespace {

// Builds the whole expected answer, since the tests compare it as one string: a header added,
// missing or in another order fails them. The length is counted from the body, so "odd" gives
// Content-Length: 3.
std::string answer(const std::string& statusLine, const std::string& type, const std::string& body) {
    return "HTTP/1.1 " + statusLine + "\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\nConnection: close\r\nContent-Type: " + type + "\r\n\r\n" + body;
}

// The body repeats the status line's text with a newline, so 400 with "Bad Request" expects 16
// bytes.
std::string failed(int status, const std::string& reason) {
    return answer(std::to_string(status) + " " + reason, "text/plain; charset=utf-8",
                  std::to_string(status) + " " + reason + "\n");
}

// Keeps what it was handed, and answers as the path asks.
class Recorder {
public:
    HTTPResponse operator()(const HTTPRequest& request) {
        {
            // The handler runs on the server's side while the test calls take(), so both lock. The
            // block ends before the path is looked at, so no answer or exception is made with the
            // lock held.
            const std::lock_guard<std::mutex> hold(m_lock);
            m_seen.push_back(request);
        }
        // There is no return here: the case relies on the call leaving by an exception, otherwise
        // the path would fall through to the 201 at the end.
        if (request.path == "/engine")
            Utils::dieErrorMessageToUser("the board is gone");
        if (request.path == "/runtime")
            throw std::runtime_error("no such score");
        // The query is the status to answer, so "/status?404" gives 404. A query that is not a
        // number makes std::stoi throw, which would show up as a failed handler instead.
        if (request.path == "/status")
            return {std::stoi(request.query), "text/plain", "odd"};
        // Copied as it stands, the line break in this content type would put a header line of its
        // own into the answer.
        if (request.path == "/type")
            return {200, "text/plain\r\nX-Forged: 1", "odd"};
        // A 204 carries no body, so this text must not reach the client.
        if (request.path == "/gone")
            return {204, "text/plain", "ignored"};
        // Every other path gets this 15-byte body; the HEAD test counts on that length.
        return {201, "application/json", "{\"top\":[3,2,1]}"};
    }
    // Hands over what was recorded and leaves the list empty, so a second call returns only
    // requests that came in between.
    std::vector<HTTPRequest> take() {
        const std::lock_guard<std::mutex> hold(m_lock);
        return std::move(m_seen);
    }

private:
    std::mutex m_lock;
    std::vector<HTTPRequest> m_seen;
};

class ServerHandler : public testing::Test {
protected:
    void SetUp() override {
        // Port 0 lets the system pick a free port, so getPort() has to be asked for the real one
        // before the base URL can be built.
        m_server.reset(Network().createServer([this](const HTTPRequest& r) { return m_recorder(r); }, 0, 4,
                                              false, 10000, "127.0.0.1"));
        m_base = "http://127.0.0.1:" + std::to_string(m_server->getPort());
    }

    // Declared before the server so that it is destroyed after it: the server's handler calls into
    // this object.
    Recorder m_recorder;
    std::unique_ptr<Server> m_server;
    std::string m_base;
};

TEST_F(ServerHandler, GetsTheRequestParsedWithItsBodyByteForByte) {
    // The s suffix keeps the bytes after the first zero; as a plain C string the body would end at
    // "score=12".
    const std::string body = "score=12\0\r\n\xff\x00end"s;
    const std::string file = testing::TempDir() + "/handler-body.bin";
    std::ofstream(file, std::ios::binary) << body;
    // The body goes through a file because a command argument cannot hold a zero byte, and
    // --data-binary because curl's plain -d strips line breaks from a file. The blanks around
    // "ann" are there to be trimmed.
    const std::string out =
        runCurl("-X PUT -H 'X-Player:  ann  ' -H 'Content-Type: application/octet-stream' --data-binary @" +
                file + " '" + m_base + "/scores/add?name=ann&x=%20&y'");
    EXPECT_EQ(out, answer("201 Created", "application/json", "{\"top\":[3,2,1]}"));
    // The recorder stores a request before it answers, so once curl has returned the request is in
    // the list.
    const std::vector<HTTPRequest> seen = m_recorder.take();
    ASSERT_EQ(seen.size(), 1u);
    const HTTPRequest& request = seen[0];
    EXPECT_EQ(request.method, "PUT");
    EXPECT_EQ(request.path, "/scores/add");
    // The query arrives undecoded: %20 stays as it is, and so does the y without a value.
    EXPECT_EQ(request.query, "name=ann&x=%20&y");
    EXPECT_EQ(request.body, body);
    EXPECT_EQ(request.header("x-player"), "ann");
    // Names are looked up without regard to case, and an absent one gives an empty string.
    EXPECT_EQ(request.header("CONTENT-LENGTH"), std::to_string(body.size()));
    EXPECT_EQ(request.header("Content-Type"), "application/octet-stream");
    EXPECT_EQ(request.header("X-Absent"), "");
    ASSERT_FALSE(request.headers.empty());
    EXPECT_EQ(request.headers[0].first, "Host");
}

// Whatever the handler throws or answers, the client gets standard HTTP and the server goes on.
TEST_F(ServerHandler, BadAnswersAndExceptionsBecome500sWithAWarning) {
    // Each warning is matched as a substring, so some stop early. 99 and 600 lie just outside the
    // HTTP status classes 1xx to 5xx.
    const struct {
        const char* path;
        std::string warning;
    } cases[] = {
        {"/engine",
         "WARNING: the server's request handler failed: the board is gone; the client was answered 500"},
        {"/runtime",
         "WARNING: the server's request handler failed: no such score; the client was answered 500"},
        {"/status?99",
         "WARNING: the server's request handler answered status 99 with content type \"text/plain\""},
        {"/status?600", "WARNING: the server's request handler answered status 600"},
        {"/type",
         "WARNING: the server's request handler answered status 200 with content type \"text/plain\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        testing::internal::CaptureStdout();
        // The client's text is the same for every case; the cause is told only in the log.
        EXPECT_EQ(runCurl("'" + m_base + c.path + "'"), failed(500, "Internal Server Error"));
        EXPECT_THAT(testing::internal::GetCapturedStdout(), testing::HasSubstr(c.warning));
        EXPECT_EQ(runCurl(m_base + "/"), answer("201 Created", "application/json", "{\"top\":[3,2,1]}"));
    }
}

TEST_F(ServerHandler, StatusesHeadAndBodilessAnswersAreStandard) {
    EXPECT_EQ(runCurl("'" + m_base + "/status?404'"), answer("404 Not Found", "text/plain", "odd"));
    EXPECT_EQ(runCurl("'" + m_base + "/status?299'"), answer("299 OK", "text/plain", "odd"));
    // HEAD: the length of the body a GET would get, and no body.
    EXPECT_EQ(roundTrip(m_server->getPort(), "HEAD /x HTTP/1.1\r\nHost: h\r\n\r\n"),
              "HTTP/1.1 201 Created\r\nContent-Length: 15\r\nConnection: close\r\nContent-Type: "
              "application/json\r\n\r\n");
    // The 204 has no Content-Length at all, not a zero one, and a 1.0 request is still answered
    // with a 1.1 status line.
    EXPECT_EQ(roundTrip(m_server->getPort(), "GET /gone HTTP/1.0\r\n\r\n"),
              "HTTP/1.1 204 No Content\r\nConnection: close\r\nContent-Type: text/plain\r\n\r\n");
}

// The handler never sees these; the client still gets an answer that says what was wrong.
TEST_F(ServerHandler, RequestsItCannotTakeAreAnsweredWithoutTheHandler) {
    const struct {
        const char* name;
        std::string sent;
        // True only for the short body: 5 of the 9 promised bytes come, and closing the sending
        // side tells the server that the rest will not follow.
        bool closeSending;
        std::string expected;
    } cases[] = {
        {"the engine's own request form", "ping\n\0"s, false, failed(400, "Bad Request")},
        {"a zero byte in a header", "GET / HTTP/1.0\r\nX: a\0b\r\n\r\n"s, false, failed(400, "Bad Request")},
        {"a header line without a colon", "GET / HTTP/1.0\r\nnonsense\r\n\r\n", false,
         failed(400, "Bad Request")},
        {"a folded header line", "GET / HTTP/1.0\r\nX: a\r\n b\r\n\r\n", false, failed(400, "Bad Request")},
        {"a bare carriage return in a header", "GET / HTTP/1.0\r\nX: a\rY: b\r\n\r\n", false,
         failed(400, "Bad Request")},
        {"a body cut short by the close", "POST / HTTP/1.0\r\nContent-Length: 9\r\n\r\nshort", true,
         failed(400, "Bad Request")},
        {"a chunked body", "POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n0\r\n\r\n",
         false, failed(411, "Length Required")},
    };
    std::vector<std::string> answers;
    // The answers are gathered first and compared after the capture ends, because a failed check
    // prints to stdout and its message would be swallowed.
    testing::internal::CaptureStdout();
    for (const auto& c : cases)
        answers.push_back(roundTrip(m_server->getPort(), c.sent, c.closeSending));
    testing::internal::GetCapturedStdout();
    for (std::size_t i = 0; i < answers.size(); ++i)
        EXPECT_EQ(answers[i], cases[i].expected) << cases[i].name;
    // The fixture is new for each test, so an empty list means that none of these requests got
    // through.
    EXPECT_TRUE(m_recorder.take().empty());
}

TEST(ServerHandlerLimits, OversizedRequestsAre413AndLateOnes408) {
    std::unique_ptr<Server> server(
        Network().createServer([](const HTTPRequest&) { return HTTPResponse{}; }, 0, 2, false, 300));
    testing::internal::CaptureStdout();
    // No body byte is sent: the declared 2000000 alone, over the limit of 1048576, brings the 413.
    EXPECT_EQ(roundTrip(server->getPort(), "POST / HTTP/1.0\r\nContent-Length: 2000000\r\n\r\n"),
              failed(413, "Content Too Large"));
    // The blank line that ends the headers never comes, so the server, set to 300 ms, gives up
    // waiting.
    EXPECT_EQ(roundTrip(server->getPort(), "GET / HTTP/1.0\r\nHost: slow\r\n"),
              failed(408, "Request Timeout"));
    EXPECT_THAT(
        testing::internal::GetCapturedStdout(),
        testing::HasSubstr("WARNING: a client request of more than 1048576 bytes was answered 413\n"));
}

// The same defence for the plain callback, as curl sees it.
std::string* throwing(const char*) {
    throw std::logic_error("scores not loaded");
}

TEST(ServerCallbackWithCurl, AThrowingCallbackIsA500AndTheServerGoesOn) {
    Server server(throwing, 0, 1, 2, false);
    const std::string url = "http://127.0.0.1:" + std::to_string(server.getPort()) + "/";
    testing::internal::CaptureStdout();
    // The second round shows that the first exception did not end the server.
    for (int round = 0; round < 2; ++round)
        EXPECT_EQ(runCurl(url), failed(500, "Internal Server Error"));
    EXPECT_THAT(testing::internal::GetCapturedStdout(),
                testing::HasSubstr("WARNING: the server's callback failed: scores not loaded; the client was "
                                   "answered 500\n"));
}

TEST(HTTPRequestParse, SplitsTargetAndKeepsHeadersInOrder) {
    // The target is split at its first question mark only, so the second one stays in the query.
    const std::optional<HTTPRequest> request = parseHTTPRequest(
        "GET /a/b?c=d?e HTTP/1.1\r\nHost: x\r\nX-Two:  two words \r\nhost: y\r\n\r\n", "body");
    ASSERT_TRUE(request);
    EXPECT_EQ(request->method, "GET");
    EXPECT_EQ(request->path, "/a/b");
    EXPECT_EQ(request->query, "c=d?e");
    // Repeated names are all kept, spelled as sent. Blanks around a value go, those inside stay,
    // and header() returns the first match: "x", not "y".
    EXPECT_EQ(request->headers, (std::vector<std::pair<std::string, std::string>>{
                                    {"Host", "x"}, {"X-Two", "two words"}, {"host", "y"}}));
    EXPECT_EQ(request->header("HOST"), "x");
    EXPECT_EQ(request->body, "body");
    // In order: no text, no request line, an empty target, a blank inside the target, a version
    // that is not a number, and a header without a name. Each gives an empty optional.
    for (const char* head : {"", "\r\n", "GET  HTTP/1.1\r\n\r\n", "GET /a b HTTP/1.1\r\n\r\n",
                             "GET / HTTP/x\r\n\r\n", "GET / HTTP/1.1\r\n: empty name\r\n\r\n"}) {
        SCOPED_TRACE(head);
        EXPECT_FALSE(parseHTTPRequest(head, ""));
    }
}

} // namespace
