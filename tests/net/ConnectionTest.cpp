/*
 * Drives Connection over real loopback sockets and checks the bytes it sends, the bodies it
 * returns and the errors it raises. The order of use is the same throughout: the constructor looks
 * up the host and reports trouble through a text, connectToServer opens the socket, and
 * getHTTPPage or getSimplePage sends a request and returns a new string that the caller deletes.
 * Failures after the lookup raise EngineError and are also written to standard output, which is
 * why tests that expect them capture it. The other end is a scripted peer, a Python server or a
 * bare listening socket, depending on how much of the exchange a test must control.
 */
#include "Connection.h"
#include "EngineError.h"
#include "LoopbackPeer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <memory>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <vector>

using LoopbackPeer::ScriptedPeer;
using namespace std::string_literals;

extern char** environ;

namespace {

// No Content-Length, so the body runs until the peer closes.
const std::string OK_ANSWER = "HTTP/1.0 200 OK\r\n\r\nfine";

// A failed lookup shows in the error text and fails the test here; a failed connection raises
// EngineError. The caller therefore gets a connection that is ready for a request.
std::unique_ptr<Connection> connectTo(const char* host, bool isIpAddress, int port) {
    std::string error;
    auto connection = std::make_unique<Connection>(host, isIpAddress, port, error, false);
    EXPECT_EQ(error, "");
    connection->connectToServer();
    return connection;
}

struct RequestCase {
    const char* name;
    const char* method;
    const char* path;
    bool keepAlive;
    bool withArguments;
    // A std::string so that it can hold zero bytes. When it is empty, the test passes a null
    // pointer in its place.
    std::string data;
    std::string expected;
};

// The request as the peer reads it: lines ending in CR LF, Content-Length counting only the body.
TEST(ConnectionRequest, WritesExactlyTheseBytes) {
    // "a=1&b=2" is 7 bytes, and the CR LF pairs after the body are not counted in that length. The
    // s suffix keeps text beyond a zero byte, where a plain literal converted to a string would
    // stop: "a\0b"s has 3 bytes.
    const RequestCase cases[] = {
        {"plain get", "GET", "/x", false, false, "", "GET /x HTTP/1.0\r\nHost: localhost\r\n\r\n"},
        {"form post with keep-alive", "POST", "/form", true, true, "",
         "POST /form HTTP/1.0\r\nHost: localhost\r\nConnection: keep-alive\r\nContent-Length: 7\r\n"
         "Content-Type: application/x-www-form-urlencoded\r\n\r\na=1&b=2\r\n\r\n"},
        {"raw data", "PUT", "/d", false, false, "a\0b"s,
         "PUT /d HTTP/1.0\r\nHost: localhost\r\nContent-Length: 3\r\nContent-Type: application/data\r\n\r\na\0b\r\n\r\n"s},
        {"form then data", "POST", "/both", false, true, "xyz",
         "POST /both HTTP/1.0\r\nHost: localhost\r\nContent-Length: 7\r\n"
         "Content-Type: application/x-www-form-urlencoded\r\n\r\na=1&b=2\r\n"
         "Content-Length: 3\r\nContent-Type: application/data\r\n\r\nxyz\r\n\r\n"},
    };
    PostArguments arguments;
    // Filled in with b first, yet the expected bodies begin with a: arguments are written in key
    // order, not in the order they were added.
    arguments["b"] = "2";
    arguments["a"] = "1";
    for (const RequestCase& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedPeer peer(OK_ANSWER, c.expected.size());
        auto connection = connectTo("localhost", false, peer.port());
        std::unique_ptr<std::string> page(connection->getHTTPPage(
            c.path, c.withArguments ? &arguments : nullptr, c.data.empty() ? nullptr : c.data.data(),
            static_cast<long long>(c.data.size()), c.keepAlive, c.method));
        // Closes this end first, so nothing more can be sent once the received bytes are compared.
        connection.reset();
        EXPECT_EQ(peer.received(), c.expected);
        EXPECT_EQ(*page, "fine");
    }
}

struct AnswerCase {
    const char* name;
    std::string answer;
    int status;
    std::string body;
};

// What the peer sends, then its close; the body comes back byte for byte.
TEST(ConnectionResponse, ReadsTheBodyAsItsHeadersFrameIt) {
    // Chunk sizes are hexadecimal: the A announces ten bytes, 0123456789, and the 1 after it a
    // single zero byte, eleven in all. Where a length is given, later bytes are left out, so a
    // length of 3 takes abc from abcdef. An interim 100 answer sets neither the body nor the
    // status that is reported.
    const AnswerCase cases[] = {
        {"to the close, pieces joined as received",
         "HTTP/1.0 200 OK\r\nServer: t\r\n\r\nline one\r\nlast piece", 200, "line one\r\nlast piece"},
        {"line feeds only", "HTTP/1.0 200 OK\nA: b\n\nx\ny\n", 200, "x\ny\n"},
        {"zero bytes kept, even opening a line", "HTTP/1.0 200 OK\r\n\r\nkept\r\n\0also\0\r\n"s, 200,
         "kept\r\n\0also\0\r\n"s},
        {"Content-Length stops the body", "HTTP/1.1 200 OK\r\ncontent-length: 3\r\n\r\nabcdef", 200, "abc"},
        {"chunks decoded",
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n6\r\n world\r\n0\r\n\r\n", 200,
         "hello world"},
        {"chunked in any case, with extensions and trailers, line feeds only",
         "HTTP/1.1 200 OK\ntransfer-encoding: gzip, Chunked\n\nA;x=y\n0123456789\n1\n\0\n0\nT: v\n\n"s, 200,
         "0123456789\0"s},
        {"chunked wins over Content-Length",
         "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n0\r\n\r\n",
         200, "abc"},
        {"an error status keeps its body", "HTTP/1.0 404 Not Found\r\nContent-Length: 7\r\n\r\nmissing", 404,
         "missing"},
        {"interim answers skipped", "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 201 Created\r\n\r\nnew", 201,
         "new"},
        {"204 has no body", "HTTP/1.1 204 No Content\r\n\r\nnot a body", 204, ""},
        {"status line without a reason", "HTTP/1.1 200\r\n\r\nbare", 200, "bare"},
    };
    for (const AnswerCase& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedPeer peer(c.answer, std::string("GET / HTTP/1.0\nHost: 127.0.0.1\n\n").size());
        auto connection = connectTo("127.0.0.1", true, peer.port());
        // Before any answer has been read the status is 0, which no accepted answer can have.
        EXPECT_EQ(connection->getLastStatusCode(), 0);
        std::unique_ptr<std::string> page(connection->getHTTPPage("/", nullptr, nullptr, 0, false, "GET"));
        // An answer without a body, such as the 204, still returns a string, an empty one, and so
        // can be dereferenced.
        EXPECT_EQ(*page, c.body);
        EXPECT_EQ(connection->getLastStatusCode(), c.status);
    }
}

// Returns the message of the error raised, or a fixed text that matches no expected message, so a
// call that wrongly succeeds fails the caller's comparison. When getHTTPPage throws there is no
// page to delete; when it does not, the page is freed at once.
std::string failureOf(Connection& connection, const char* method = "GET") {
    testing::internal::CaptureStdout();
    std::string message = "no error raised";
    try {
        delete connection.getHTTPPage("/", nullptr, nullptr, 0, false, method);
    } catch (const EngineError& error) {
        message = error.getMessage();
    }
    // Reached with or without an error, because the handler falls through to it. The capture must
    // end here: a second one cannot be started while it runs.
    testing::internal::GetCapturedStdout();
    return message;
}

// Lost or mangled bytes are an error, never a shorter page.
TEST(ConnectionResponse, MalformedOrTruncatedAnswersRaiseEngineError) {
    // The messages carry counts that follow from the case: a chunk of 9 with 3 bytes received
    // lacks 6, and a Content-Length of 10 with 3 received lacks 7. An announced length of 5000 is
    // refused against the cap of 1000 although only 3 bytes of the body are sent. Without any
    // length the cap applies to what arrives, in the headers as well as in the body.
    const struct {
        const char* name;
        std::string answer;
        std::size_t maxBytes;
        std::string error;
    } cases[] = {
        {"no answer at all", "", 1000, "getHTTPPage: the server closed the connection without answering"},
        {"closed inside the headers", "HTTP/1.0 200 OK\r\nContent-Le", 1000,
         "getHTTPPage: the connection closed inside the answer's headers"},
        {"not HTTP", "<html>hello</html>\n\n", 1000,
         "getHTTPPage: the answer does not begin with an HTTP status line"},
        // Found by fuzzing: a status below 100 was taken for an answer, and read back as none.
        {"status 000", "HTTP/1.0 000 \xff\xfftet-Le\0ngth:b\n\r\na\r 3c"s, 1000,
         "getHTTPPage: the answer does not begin with an HTTP status line"},
        {"status of two digits", "HTTP/1.0 20 OK\r\n\r\n", 1000,
         "getHTTPPage: the answer does not begin with an HTTP status line"},
        {"malformed chunk size", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\nzz\r\n",
         1000, "getHTTPPage: malformed chunk size \"zz\""},
        {"negative chunk size", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n-5\r\nhello\r\n", 1000,
         "getHTTPPage: malformed chunk size \"-5\""},
        {"chunk longer than its size",
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nabc\r\n0\r\n\r\n", 1000,
         "getHTTPPage: a chunk of 2 bytes is not followed by a line end"},
        {"closed inside a chunk", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n9\r\nabc", 1000,
         "getHTTPPage: the connection closed 6 bytes before the end of the answer"},
        {"closed before the last chunk", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n",
         1000, "getHTTPPage: the connection closed before the last chunk"},
        {"closed before Content-Length bytes", "HTTP/1.0 200 OK\r\nContent-Length: 10\r\n\r\nabc", 1000,
         "getHTTPPage: the connection closed 7 bytes before the end of the answer"},
        {"malformed Content-Length", "HTTP/1.0 200 OK\r\nContent-Length: 1x\r\n\r\nabc", 1000,
         "getHTTPPage: malformed Content-Length \"1x\""},
        {"two different Content-Lengths",
         "HTTP/1.0 200 OK\r\nContent-Length: 3\r\nContent-Length: 4\r\n\r\nabcd", 1000,
         "getHTTPPage: malformed Content-Length \"4\""},
        {"announced body over the cap", "HTTP/1.0 200 OK\r\nContent-Length: 5000\r\n\r\nabc", 1000,
         "getHTTPPage: the answer is larger than 1000 bytes"},
        {"body to the close over the cap", "HTTP/1.0 200 OK\r\n\r\n" + std::string(2000, 'x'), 1000,
         "getHTTPPage: the answer is larger than 1000 bytes"},
        {"endless header over the cap", "HTTP/1.0 200 OK\r\nX: " + std::string(2000, 'x'), 1000,
         "getHTTPPage: the answer is larger than 1000 bytes"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedPeer peer(c.answer, std::string("GET / HTTP/1.0\nHost: 127.0.0.1\n\n").size());
        std::string error;
        Connection connection("127.0.0.1", true, peer.port(), error, false);
        // The cap has to be set before the page is asked for, so the connection is built here and
        // not by connectTo.
        connection.setMaxAnswerBytes(c.maxBytes);
        connection.connectToServer();
        EXPECT_EQ(failureOf(connection), c.error);
    }
}

TEST(ConnectionResponse, HeadReadsNoBodyEvenWithAContentLength) {
    // The peer keeps the connection open: reading a body would wait for the deadline.
    const int listening = LoopbackPeer::listenOn("127.0.0.1", 0);
    std::string error;
    Connection connection("127.0.0.1", true, LoopbackPeer::portOf(listening), error, false);
    // Puts a bound on the wait, so that an attempt to read the 50 announced bytes would end in an
    // error and not hang.
    connection.setTimeoutMs(LoopbackPeer::WAIT_MS);
    connection.connectToServer();
    // The system completes the connection from the listening queue, so connectToServer above
    // returns before anything is accepted. That is what lets one thread play both ends.
    const int peer = LoopbackPeer::acceptWithin(listening, LoopbackPeer::WAIT_MS);
    // Sent before the request is written; the bytes wait in the socket until getHTTPPage reads
    // them.
    LoopbackPeer::sendAll(peer, "HTTP/1.1 200 OK\r\nContent-Length: 50\r\n\r\n");
    std::unique_ptr<std::string> page(connection.getHTTPPage("/", nullptr, nullptr, 0, true, "HEAD"));
    EXPECT_EQ(*page, "");
    EXPECT_EQ(connection.getLastStatusCode(), 200);
    close(peer);
    close(listening);
}

TEST(ConnectionSimplePage, SendsEachLineThenAZeroByteAndKeepsEverything) {
    // Each line is sent with a line feed, and a zero byte ends the request. A line feed at the end
    // opens one more, empty line: "a\n" counts as "a" and "", which gives "a\n\n\0". Even an empty
    // request sends one line feed.
    const struct {
        std::string request;
        std::string wire;
    } cases[] = {
        {"", "\n\0"s},
        {"a\nb", "a\nb\n\0"s},
        {"a\n", "a\n\n\0"s},
        {"\n\n", "\n\n\n\0"s},
    };
    const std::string answer = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nhi\0"s;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.request);
        ScriptedPeer peer(answer, c.wire.size());
        auto connection = connectTo("127.0.0.1", true, peer.port());
        std::unique_ptr<std::string> page(connection->getSimplePage(c.request.c_str()));
        connection.reset();
        EXPECT_EQ(peer.received(), c.wire);
        // The zero byte that closes the answer is not part of the page. The status line and
        // headers are, because getSimplePage gives HTTP text no special meaning and does not apply
        // the Content-Length.
        EXPECT_EQ(*page, "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nhi");
    }
}

// Text that ends a line early would let a caller's input add headers of its own.
TEST(ConnectionRequest, RefusesLineBreaksAndZeroBytesInTheRequestLineOrHost) {
    // The method is a std::string so that one case can hold a zero byte; the host and path are
    // passed as C strings and end at the first one.
    const struct {
        const char* name;
        const char* host;
        const char* path;
        std::string method;
    } cases[] = {
        {"line feed in the path", "127.0.0.1", "/x\nX-Forged: 1", "GET"},
        {"carriage return in the path", "127.0.0.1", "/x\rX-Forged: 1", "GET"},
        {"line feed in the method", "127.0.0.1", "/", "GET /a HTTP/1.0\nX-Forged: 1\nGET"},
        {"zero byte in the method", "127.0.0.1", "/", "GE\0T"s},
        // The address parser stops at white space, so this host is accepted and connected to.
        {"line feed after an address", "127.0.0.1\nX-Forged: 1", "/", "GET"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // This peer has nothing to answer and no request to wait for, since a refused request must
        // never reach it.
        ScriptedPeer peer("", 0);
        auto connection = connectTo(c.host, true, peer.port());
        try {
            connection->getHTTPPage(c.path, nullptr, nullptr, 0, false, c.method);
            ADD_FAILURE() << "no error raised";
        } catch (const EngineError& error) {
            EXPECT_NE(error.getMessage().find("getHTTPPage"), std::string::npos);
        }
        connection.reset();
        // The refusal has to come before the first byte is written; a request line already sent
        // could not be taken back.
        EXPECT_EQ(peer.received(), "");
    }
}

TEST(ConnectionLookup, ReportsFailuresOnlyThroughTheErrorText) {
    // The same name behaves differently by the flag: "localhost" is resolved as a host name but
    // refused as an address, because inet_aton reads only numbers. The .invalid ending is reserved
    // and never resolves.
    const struct {
        const char* host;
        bool isIpAddress;
        std::string error;
    } cases[] = {
        {"no-such-host.invalid", false,
         "La connection a echoue. Verifiez votre connection Internet.\n"
         "Connection failed. Check your Internet connection.\nDetails of the failure :\n"
         "(he = gethostbyname(hostName)) == 0 failed: Unknown host ; Server:no-such-host.invalid"},
        {"not.an.address", true, "inet_aton failed"},
        {"localhost", true, "inet_aton failed"},
        {"localhost", false, "untouched"},
        {"127.0.0.1", true, "untouched"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.host);
        // Filled beforehand to show that a successful lookup leaves the caller's text alone
        // instead of clearing it.
        std::string error = "untouched";
        // connectToServer is not called here, so nothing needs to listen on port 80.
        Connection connection(c.host, c.isIpAddress, 80, error, false);
        EXPECT_EQ(error, c.error);
    }
}

// The message names the host, the port and the system's reason.
TEST(ConnectionConnect, RefusedOrUnresolvedRaisesEngineErrorSayingWhy) {
    // A port on which nothing listens, so the system refuses the connection at once.
    const int port = LoopbackPeer::closedPort();
    const std::string refusedText =
        "error while connecting to server: could not connect to 127.0.0.1:" + std::to_string(port) +
        ": Connection refused";
    const std::string unresolvedText = "error while connecting to server: could not connect to "
                                       "no-such-host.invalid:80: the host name was not resolved";
    testing::internal::CaptureStdout();
    std::string error;
    Connection refused("127.0.0.1", true, port, error, false);
    // The failed lookup does not stop the object from being built; the error comes only when
    // connecting is tried.
    Connection unresolved("no-such-host.invalid", false, 80, error, false);
    std::vector<std::string> raised;
    for (Connection* connection : {&refused, &unresolved}) {
        try {
            connection->connectToServer();
            ADD_FAILURE() << "connected";
        } catch (const EngineError& failure) {
            raised.push_back(failure.getMessage());
        }
    }
    const std::string log = testing::internal::GetCapturedStdout();
    // Both messages are collected first and compared together, which also checks that each attempt
    // raised exactly one.
    EXPECT_EQ(raised, (std::vector<std::string>{refusedText, unresolvedText}));
    // Position 0 means the log begins with this line; the second failure is logged after it.
    EXPECT_EQ(log.find("ERROR: " + refusedText + "\n"), 0u) << log;
}

TEST(ConnectionVerbose, TellsEachStepOnStandardOutput) {
    ScriptedPeer peer("HTTP/1.0 200 OK\n\nbody\n",
                      std::string("GET /v HTTP/1.0\nHost: 127.0.0.1\n\n").size());
    testing::internal::CaptureStdout();
    {
        std::string error;
        Connection connection("127.0.0.1", true, peer.port(), error, true);
        connection.connectToServer();
        std::unique_ptr<std::string> page(connection.getHTTPPage("/v", nullptr, nullptr, 0, false, "GET"));
    }
    const std::string out = testing::internal::GetCapturedStdout();
    // The body "body\n" is 5 bytes, the number in the readBody line. Ports vary between runs, so
    // the texts that would show one stop short of it.
    const char* steps[] = {"Getting ip 127.0.0.1...done.\n",
                           "Connecting to 127.0.0.1 on port ",
                           "Sending ...\nsendLine: GET /v HTTP/1.0\nsendLine: Host: 127.0.0.1\nsendLine: \n",
                           "End sending, waiting for response ...\n",
                           "readLine: HTTP/1.0 200 OK\nreadLine: \nreadBody ( 5 bytes)\nEnd response.\n",
                           "Closing socket "};
    std::size_t at = 0;
    for (const char* step : steps) {
        const std::size_t found = out.find(step, at);
        ASSERT_NE(found, std::string::npos) << step << " missing from\n" << out;
        // The next search starts where this step was found, so the steps must appear in this
        // order, with other text allowed between them.
        at = found;
    }
}

using LoopbackPeer::PythonPeer;
using LoopbackPeer::sourceFile;

// Stream buffer iterators copy every byte, white space included. A file that cannot be opened
// gives an empty string, which the size check on the picture catches.
std::string fileBytes(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// python3 -m http.server answers HTTP/1.0 with a Content-Length and closes.
TEST(ConnectionAgainstHttpServer, GetReturnsBinaryFilesByteForByte) {
    // The process id in the name keeps test runs at the same time out of each other's files.
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("pipspire-net-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    std::string text;
    for (int i = 0; i < 2000; ++i)
        text += "line " + std::to_string(i) + (i % 3 == 0 ? "\r\n" : "\n") + "\t\xff\x01" +
                (i % 5 == 0 ? "\0"s : "");
    // The last line has no end, so a reader that adds one changes the size.
    text += "no line end";
    const std::string picture = fileBytes(sourceFile("data/auto_clockwise_mode.png"));
    // A picture of the game's, read whole: a binary body with line ends and zero bytes in it.
    ASSERT_GT(picture.size(), 10000u);
    // The s suffix makes the pattern two bytes, a line feed and a zero. Without it the search
    // would stop at the zero and match any line feed.
    ASSERT_NE(picture.find("\n\0"s), std::string::npos);
    // The unnamed streams are closed at the end of their statements, so both files are complete
    // before the server starts.
    std::ofstream(folder / "file.bin", std::ios::binary) << text;
    std::ofstream(folder / "picture.png", std::ios::binary) << picture;

    PythonPeer server({"-m", "http.server", "--bind", "127.0.0.1", "--directory", folder.string()});
    ASSERT_TRUE(server.ready());
    for (const auto& [path, content] : {std::pair{"/file.bin", text}, std::pair{"/picture.png", picture}}) {
        SCOPED_TRACE(path);
        // A new connection for each file, since the server closes the old one after its answer.
        auto connection = connectTo("127.0.0.1", true, server.port());
        std::unique_ptr<std::string> page(connection->getHTTPPage(path, nullptr, nullptr, 0, false, "GET"));
        // The sizes are compared apart from the content, so a failure prints two numbers and not
        // the whole binary body.
        EXPECT_EQ(page->size(), content.size());
        EXPECT_TRUE(*page == content);
        EXPECT_EQ(connection->getLastStatusCode(), 200);
    }
    std::filesystem::remove_all(folder);
}

// An HTTP/1.1 server that keeps every connection open: only the answer's own framing ends it.
class ConnectionAgainstHttp11Server : public testing::Test {
protected:
    // One server serves all tests of the suite, and SetUp checks before each that it is ready.
    static void SetUpTestSuite() { s_server = new PythonPeer({sourceFile("tests/net/http11_peer.py")}); }
    static void TearDownTestSuite() {
        delete s_server;
        s_server = nullptr;
    }
    void SetUp() override { ASSERT_TRUE(s_server->ready()); }

    // Waiting for a close that never comes ends at the deadline, which fails the test.
    std::unique_ptr<Connection> keepAliveConnection(int timeoutMs = 10000) {
        std::string error;
        auto connection = std::make_unique<Connection>("127.0.0.1", true, s_server->port(), error, false);
        connection->setTimeoutMs(timeoutMs);
        connection->connectToServer();
        return connection;
    }

    static PythonPeer* s_server;
};

PythonPeer* ConnectionAgainstHttp11Server::s_server = nullptr;

TEST_F(ConnectionAgainstHttp11Server, KeepAliveAnswersEndAtTheirFraming) {
    // The body contains text that looks like the last chunk, a 0 between line ends. A reader that
    // searched for the end instead of counting bytes would stop there, 19 bytes in at most, and
    // lose the 5000 that follow.
    std::string chunks = "hello world\r\n0\r\n\0\0\0"s + std::string(5000, 'x');
    const struct {
        const char* path;
        int status;
        std::string body;
    } cases[] = {
        {"/length", 200, "kept\0alive\r\n\0"s},
        {"/chunked", 200, chunks},
        {"/error", 500, "broken"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        // Each case opens its own connection, although the server would keep the last one open.
        auto connection = keepAliveConnection();
        std::unique_ptr<std::string> page(connection->getHTTPPage(c.path, nullptr, nullptr, 0, true, "GET"));
        // Compared as a bool with the size as the message, which keeps thousands of bytes out of a
        // failure's output.
        EXPECT_TRUE(*page == c.body) << page->size();
        EXPECT_EQ(connection->getLastStatusCode(), c.status);
    }
}

TEST_F(ConnectionAgainstHttp11Server, MalformedChunkSizeAndSilenceRaiseEngineError) {
    auto badChunk = keepAliveConnection();
    testing::internal::CaptureStdout();
    // The delete runs only if no error is raised, so a wrongly returned page is freed as well.
    EXPECT_THROW(delete badChunk->getHTTPPage("/bad-chunk", nullptr, nullptr, 0, true, "GET"), EngineError);
    EXPECT_THAT(testing::internal::GetCapturedStdout(),
                testing::HasSubstr("ERROR: getHTTPPage: malformed chunk size \"6x\"\n"));

    // A short limit, because this wait is meant to run out; the limit is also part of the expected
    // message.
    auto silent = keepAliveConnection(300);
    const std::string expected =
        "getHTTPPage: timed out after 300 ms talking to 127.0.0.1:" + std::to_string(s_server->port());
    testing::internal::CaptureStdout();
    try {
        delete silent->getHTTPPage("/silent", nullptr, nullptr, 0, true, "GET");
        ADD_FAILURE() << "no error raised";
    } catch (const EngineError& error) {
        EXPECT_EQ(error.getMessage(), expected);
    }
    testing::internal::GetCapturedStdout();
}

// A full accept queue leaves a connection attempt unanswered, as an unreachable host would.
TEST(ConnectionDeadline, ConnectingAndSilentPeersTimeOut) {
    const int listening = LoopbackPeer::listenOn("127.0.0.1", 0);
    // Calling listen again on a listening socket sets its queue length anew. On Linux a length of
    // 0 still leaves room for one waiting connection.
    listen(listening, 0);
    const int port = LoopbackPeer::portOf(listening);
    // Takes that one place and is never accepted, so the next attempt gets no reply at all,
    // neither success nor refusal.
    const int queued = LoopbackPeer::connectTo(port);
    ASSERT_GE(queued, 0);
    std::string error;
    Connection connection("127.0.0.1", true, port, error, false);
    // Must be set before connecting, as the limit covers the connection attempt as well as later
    // reads.
    connection.setTimeoutMs(200);
    testing::internal::CaptureStdout();
    try {
        connection.connectToServer();
        ADD_FAILURE() << "connected to a full queue";
    } catch (const EngineError& error) {
        EXPECT_EQ(error.getMessage(), "error while connecting to server: could not connect to 127.0.0.1:" +
                                          std::to_string(port) + ": timed out after 200 ms");
    }
    testing::internal::GetCapturedStdout();
    close(queued);

    // getSimplePage waits on the same deadline.
    const int accepting = LoopbackPeer::listenOn("127.0.0.1", 0);
    Connection simple("127.0.0.1", true, LoopbackPeer::portOf(accepting), error, false);
    simple.setTimeoutMs(200);
    // This queue has room, so connecting succeeds without an accept. The silence then begins with
    // the request, and it is getSimplePage that runs into the limit.
    simple.connectToServer();
    testing::internal::CaptureStdout();
    EXPECT_THROW(delete simple.getSimplePage("hello"), EngineError);
    EXPECT_THAT(testing::internal::GetCapturedStdout(),
                testing::HasSubstr("getSimplePage: timed out after 200 ms"));
    // The sockets stay open until here, so that the peers were silent and not closed, which would
    // have given a different error.
    close(accepting);
    close(listening);
}

} // namespace
