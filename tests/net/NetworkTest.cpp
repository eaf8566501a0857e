/*
 * Runs Network's page fetching, connecting and local address lookup against real loopback sockets,
 * and compares the exact bytes sent and the exact messages reported. A typical fetch test starts a
 * ScriptedPeer, passes its address to getPageFromWebServer, takes ownership of the returned
 * string, then checks received(), which waits for the exchange to end. Failures come either as an
 * EngineError or as a null page with a WARNING on stdout, depending on dieOnError, so tests also
 * capture stdout. GoogleTest allows one stdout capture at a time, so errorOf, which opens its own,
 * must be called while none is open.
 */
#include "Network.h"
#include "EngineError.h"
#include "LoopbackPeer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <netdb.h>
#include <vector>

using LoopbackPeer::ScriptedPeer;

namespace {

// Fetches always go to port 80; a loopback address of this process's own keeps parallel runs apart.
std::string ownLoopbackAddress() {
    // Both varying octets stay within 1 to 250, which avoids 0 and 255. For pid 12345, 12345 / 250
    // is 49 and 12345 % 250 is 95, giving 127.77.50.96. Two processes share an address only when
    // their pids differ by a multiple of 62500.
    const int pid = static_cast<int>(getpid());
    return "127.77." + std::to_string(pid / 250 % 250 + 1) + "." + std::to_string(pid % 250 + 1);
}

// Runs the call and returns the message of the EngineError it raises, or "no error raised", which
// then shows up readably in a failed comparison. Whatever the call prints is captured and dropped,
// so tests that check the log make their own capture instead.
std::string errorOf(const std::function<void()>& call) {
    testing::internal::CaptureStdout();
    std::string message = "no error raised";
    try {
        call();
    } catch (const EngineError& error) {
        message = error.getMessage();
    }
    testing::internal::GetCapturedStdout();
    return message;
}

// A bare host and a host with a single slash must both ask for "/", and the query string stays
// part of the path, including a slash inside it.
TEST(NetworkFetch, SplitsTheUrlIntoHostAndPathOnPort80) {
    const std::string host = ownLoopbackAddress();
    const struct {
        std::string url;
        std::string requestLine;
    } cases[] = {
        {"http://" + host, "GET / HTTP/1.0"},
        {"http://" + host + "/", "GET / HTTP/1.0"},
        {"http://" + host + "/a/b.html?q=1&r=/s", "GET /a/b.html?q=1&r=/s HTTP/1.0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        const std::string request = c.requestLine + "\r\nHost: " + host + "\r\n\r\n";
        // The constructor is already listening when it returns, so the fetch can connect at once.
        // The peer answers after request.size() bytes but keeps reading until the client closes,
        // so surplus bytes also break the comparison below. Port 80 is fixed because these URLs
        // name none.
        ScriptedPeer peer("HTTP/1.0 200 OK\r\n\r\npage", request.size(), host.c_str(), 80);
        Network network;
        std::unique_ptr<std::string> page(
            network.getPageFromWebServer(c.url.c_str(), nullptr, nullptr, 0, true, "GET", false));
        ASSERT_TRUE(page);
        EXPECT_EQ(*page, "page");
        EXPECT_EQ(peer.received(), request);
    }
}

// The body is expected with k before z although the arguments are listed the other way round.
// Content-Length counts just "k=v%20w&z=", which is 10 bytes; the line ends that follow the body
// are outside it. An empty value still sends its name and equals sign.
TEST(NetworkFetch, PostsArgumentsWithoutKeepAlive) {
    const std::string host = ownLoopbackAddress();
    // Names and values go out as given: the caller has already encoded them.
    const std::string request =
        "POST /f HTTP/1.0\r\nHost: " + host +
        "\r\nContent-Length: 10\r\nContent-Type: application/x-www-form-urlencoded\r\n\r\n"
        "k=v%20w&z=\r\n\r\n";
    ScriptedPeer peer("HTTP/1.0 200 OK\r\n\r\ndone", request.size(), host.c_str(), 80);
    PostArguments arguments{{"z", ""}, {"k", "v%20w"}};
    Network network;
    std::unique_ptr<std::string> page(network.getPageFromWebServer(
        ("http://" + host + "/f").c_str(), &arguments, nullptr, 0, true, "POST", false));
    EXPECT_EQ(*page, "done");
    EXPECT_EQ(peer.received(), request);
}

TEST(NetworkFetch, StopsOnUrlsItCannotUse) {
    const std::string unknownProtocol =
        "getPageFromWebServer: unknown protocol, url not beginning by http://";
    const std::string emptyHost = "getPageFromWebServer: no host in url ";
    const struct {
        const char* url;
        std::string error;
    } cases[] = {
        {"ftp://example.org/file", unknownProtocol},
        {"HTTP://example.org/", unknownProtocol},
        {"http:/", unknownProtocol},
        {"", unknownProtocol},
        {"http:///index.html", emptyHost + "http:///index.html"},
        {"http://", emptyHost + "http://"},
    };
    Network network;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(
            errorOf([&] { network.getPageFromWebServer(c.url, nullptr, nullptr, 0, true, "GET", false); }),
            c.error);
        // Without dieOnError the same words come as the one WARNING, with a null page.
        testing::internal::CaptureStdout();
        EXPECT_EQ(network.getPageFromWebServer(c.url, nullptr, nullptr, 0, false, "GET", false), nullptr);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "WARNING: " + c.error + "\n");
    }
}

TEST(NetworkFetch, UnknownHostIsNullOrAnErrorAsAsked) {
    Network network;
    // The .invalid top-level domain is reserved and never resolves, so the lookup fails with or
    // without a network.
    const char* url = "http://no-such-host.invalid:8080/x";
    // One capture spans both calls, so the expected log is their two warnings in call order, the
    // first with the port from the URL and the second with the port argument.
    testing::internal::CaptureStdout();
    EXPECT_EQ(network.getPageFromWebServer(url, nullptr, nullptr, 0, false, "GET", false), nullptr);
    EXPECT_EQ(network.createConnection("no-such-host.invalid", false, 80, false, false), nullptr);
    // Null alone would leave the player's log silent about why the scores never came.
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "WARNING: unknown host no-such-host.invalid:8080 (Unknown host)\n"
              "WARNING: unknown host no-such-host.invalid:80 (Unknown host)\n");
    // Unlike the warnings, this text names the host without its port, which is why the same string
    // serves for port 8080 and port 80.
    const std::string expected =
        "La connection a echoue. Verifiez votre connection Internet.\n"
        "Connection failed. Check your Internet connection.\nDetails of the failure :\n"
        "(he = gethostbyname(hostName)) == 0 failed: Unknown host ; Server:no-such-host.invalid";
    EXPECT_EQ(errorOf([&] { network.getPageFromWebServer(url, nullptr, nullptr, 0, true, "GET", false); }),
              expected);
    EXPECT_EQ(errorOf([&] { network.createConnection("no-such-host.invalid", false, 80, true, false); }),
              expected);
}

// The port decides where the client connects but is left out of the Host header. The peer listens
// on port 0, so the system picks a free port and port() reports it.
TEST(NetworkFetch, TakesThePortFromTheUrl) {
    const std::string request = "GET /x HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n";
    ScriptedPeer peer("HTTP/1.0 200 OK\r\n\r\nported", request.size());
    const std::string url = "http://127.0.0.1:" + std::to_string(peer.port()) + "/x";
    std::unique_ptr<std::string> page(
        Network().getPageFromWebServer(url.c_str(), nullptr, nullptr, 0, true, "GET", false));
    ASSERT_TRUE(page);
    EXPECT_EQ(*page, "ported");
    EXPECT_EQ(peer.received(), request);
}

TEST(NetworkFetch, InvalidPortsStopNamingTheUrl) {
    Network network;
    // The valid range is 1 to 65535: 0 and 65536 lie just outside it, and 99999999999 does not fit
    // in 32 bits. An empty port, a sign, a trailing letter and a second colon are refused too,
    // rather than read as far as the digits go.
    for (const char* url :
         {"http://127.0.0.1:0/", "http://127.0.0.1:65536/", "http://127.0.0.1:/x", "http://127.0.0.1:8o/",
          "http://127.0.0.1:-1", "http://127.0.0.1:99999999999/", "http://127.0.0.1:80:80/"}) {
        SCOPED_TRACE(url);
        EXPECT_EQ(
            errorOf([&] { network.getPageFromWebServer(url, nullptr, nullptr, 0, true, "GET", false); }),
            std::string("getPageFromWebServer: invalid port in url ") + url);
    }
}

// Only a 2xx answer is a page; any other is a failure, raised or logged as dieOnError asks.
TEST(NetworkFetch, StatusOutside2xxIsAFailure) {
    // 200 and 299 are the two ends of the accepted range. The answers have no body, so the 204
    // case, like the other successes, must give an empty page that is still not null.
    const struct {
        int status;
        bool isPage;
    } cases[] = {{200, true}, {204, true}, {299, true}, {301, false}, {404, false}, {500, false}};
    const std::string request = "GET / HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        const std::string answer = "HTTP/1.0 " + std::to_string(c.status) + " Something\r\n\r\n";
        for (bool dieOnError : {false, true}) {
            // A ScriptedPeer serves a single client, so each status and dieOnError pair needs a
            // new one, and with it a new port in the URL and the expected message.
            ScriptedPeer peer(answer, request.size());
            const std::string url = "http://127.0.0.1:" + std::to_string(peer.port()) + "/";
            const std::string failure = "getPageFromWebServer: the server answered with status " +
                                        std::to_string(c.status) + " for " + url;
            testing::internal::CaptureStdout();
            std::string raised;
            std::unique_ptr<std::string> page;
            try {
                page.reset(Network().getPageFromWebServer(url.c_str(), nullptr, nullptr, 0, dieOnError, "GET",
                                                          false));
            } catch (const EngineError& error) {
                raised = error.getMessage();
            }
            // The capture ends before the checks, because GoogleTest prints failures to stdout and
            // they would otherwise be swallowed into the log.
            const std::string log = testing::internal::GetCapturedStdout();
            if (c.isPage) {
                EXPECT_TRUE(page);
                EXPECT_EQ(raised, "");
                EXPECT_EQ(log, "");
            } else if (dieOnError) {
                EXPECT_EQ(raised, failure);
            } else {
                EXPECT_FALSE(page);
                EXPECT_EQ(log, "WARNING: " + failure + "\n");
            }
        }
    }
}

// The failures past the URL: refused, timed out, not HTTP. Without dieOnError each is a null page
// and exactly one WARNING naming host and port, never an exception; with it, an EngineError.
TEST(NetworkFetch, EachFailureIsANullPageWithOneWarningOrAnEngineError) {
    // Nothing accepts on this socket. The kernel still completes connections into the listen
    // backlog, so the client connects, sends its request and then waits for an answer that never
    // comes, which forces the timeout.
    const int silentListener = LoopbackPeer::listenOn("127.0.0.1", 0);
    const std::string silent = "127.0.0.1:" + std::to_string(LoopbackPeer::portOf(silentListener));
    const std::string request = "GET / HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n";
    for (bool dieOnError : {false, true}) {
        SCOPED_TRACE(dieOnError ? "dieOnError" : "no dieOnError");
        const int refused = LoopbackPeer::closedPort();
        // Created anew in each round because it serves one client. It waits up to 3000 ms for that
        // client, which leaves room for the 300 ms timeout of the case that runs before it.
        ScriptedPeer notHttp("SSH-2.0-OpenSSH\r\n\r\n", request.size());
        const std::string notHttpAt = "127.0.0.1:" + std::to_string(notHttp.port());
        // The error is the raised text and the warning the logged one. The warning adds the
        // function name, and for the answer that is not HTTP also host and port, since that error
        // text lacks them.
        const struct {
            std::string url;
            std::string error;
            std::string warning;
        } cases[] = {
            {"http://127.0.0.1:" + std::to_string(refused) + "/",
             "error while connecting to server: could not connect to 127.0.0.1:" + std::to_string(refused) +
                 ": Connection refused",
             "getPageFromWebServer: error while connecting to server: could not connect to 127.0.0.1:" +
                 std::to_string(refused) + ": Connection refused"},
            {"http://" + silent + "/", "getHTTPPage: timed out after 300 ms talking to " + silent,
             "getPageFromWebServer: getHTTPPage: timed out after 300 ms talking to " + silent},
            {"http://" + notHttpAt + "/", "getHTTPPage: the answer does not begin with an HTTP status line",
             "getPageFromWebServer: " + notHttpAt +
                 ": getHTTPPage: the answer does not begin with an HTTP status line"},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.url);
            testing::internal::CaptureStdout();
            std::unique_ptr<std::string> page;
            std::string raised = "no error raised";
            try {
                // The last argument is the time limit in milliseconds, the 300 quoted in the
                // expected timeout message.
                page.reset(Network().getPageFromWebServer(c.url.c_str(), nullptr, nullptr, 0, dieOnError,
                                                          "GET", false, 300));
            } catch (const EngineError& error) {
                raised = error.getMessage();
            }
            const std::string log = testing::internal::GetCapturedStdout();
            EXPECT_FALSE(page);
            if (dieOnError) {
                EXPECT_EQ(raised, c.error);
                // A raised error is also logged with an ERROR prefix. Only a substring is
                // required, so other output around it is accepted.
                EXPECT_THAT(log, testing::HasSubstr("ERROR: " + c.error + "\n"));
            } else {
                EXPECT_EQ(raised, "no error raised");
                EXPECT_EQ(log, "WARNING: " + c.warning + "\n");
            }
        }
    }
    close(silentListener);
}

// A server that holds to HTTP's CR LF line ends takes every kind of request the client sends.
TEST(NetworkFetch, StrictServersTakeTheRequests) {
    // The constructor returns once the server accepts a probe connection, or after 400 tries 25 ms
    // apart, about 10 seconds. The script path is relative to PIPSPIRE_SOURCE_DIR, or to the
    // working directory when that is unset.
    LoopbackPeer::PythonPeer strict({LoopbackPeer::sourceFile("tests/net/strict_peer.py")});
    ASSERT_TRUE(strict.ready());
    const std::string url = "http://127.0.0.1:" + std::to_string(strict.port()) + "/board?top=3";
    const PostArguments arguments{{"name", "ann"}, {"score", "120"}};
    // The explicit length keeps the zero byte and the b after it; built from the literal alone,
    // the string would stop at "a". The PUT case thus shows that the body is sent by its given
    // size of 3, not up to the first zero.
    const std::string data("a\0b", 3);
    const struct {
        const char* method;
        const PostArguments* arguments;
        const char* data;
        std::string page;
    } cases[] = {
        {"GET", nullptr, nullptr, "strict ok GET /board?top=3 "},
        {"POST", &arguments, nullptr, "strict ok POST /board?top=3 name=ann&score=120"},
        {"PUT", nullptr, data.data(), "strict ok PUT /board?top=3 " + data},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.method);
        std::unique_ptr<std::string> page(Network().getPageFromWebServer(
            url.c_str(), c.arguments, c.data, c.data ? static_cast<long long>(data.size()) : 0, true,
            c.method, false, 10000));
        ASSERT_TRUE(page);
        EXPECT_EQ(*page, c.page);
    }
}

// Nothing may even be looked up or connected to for such a request.
TEST(NetworkFetch, RefusesLineBreaksInMethodPathOrHost) {
    const std::string host = ownLoopbackAddress();
    // Listens where these URLs point, so that a connection made in spite of the refusal would be
    // left in the backlog and found at the end.
    const int listening = LoopbackPeer::listenOn(host.c_str(), 80);
    const struct {
        std::string url;
        std::string method;
    } cases[] = {
        {"http://" + host + "/a\r\nX-Forged: 1", "GET"},
        {"http://" + host + "\nX-Forged: 1/", "GET"},
        {"http://" + host + "/", "GET / HTTP/1.0\nX-Forged: 1\nGET"},
        {"http://" + host + "/", std::string("GET\0", 4)},
    };
    Network network;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        // The second URL also has a colon in its host part, so the line break has to be reported
        // ahead of any complaint about the port.
        EXPECT_NE(errorOf([&] {
                      network.getPageFromWebServer(c.url.c_str(), nullptr, nullptr, 0, true, c.method, false);
                  }).find("getPageFromWebServer: a line break or zero byte"),
                  std::string::npos);
    }
    // Without O_NONBLOCK, accept would wait forever in the passing case, where no client has
    // connected. With it, an empty backlog gives -1 at once.
    fcntl(listening, F_SETFL, O_NONBLOCK);
    EXPECT_EQ(accept(listening, nullptr, nullptr), -1);
    close(listening);
}

// The address must parse as IPv4 and be among those the host name resolves to; its position in the
// list is not checked.
TEST(NetworkLocalIp, IsTheLastAddressOfTheHostName) {
    char name[80];
    ASSERT_EQ(gethostname(name, sizeof name), 0);
    std::string last;
    addrinfo hints{};
    // Asking for IPv4 only makes the cast to sockaddr_in below valid, and fixing the socket type
    // avoids one entry per type for the same address.
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    ASSERT_EQ(getaddrinfo(name, nullptr, &hints, &found), 0);
    std::vector<std::string> addresses;
    // inet_ntoa reuses one static buffer, so each result is copied into a string before the next
    // call overwrites it. The copies also outlive freeaddrinfo.
    for (addrinfo* a = found; a != nullptr; a = a->ai_next)
        addresses.push_back(inet_ntoa(reinterpret_cast<sockaddr_in*>(a->ai_addr)->sin_addr));
    freeaddrinfo(found);

    const std::string ip = Network().getLocalIp();
    in_addr parsed;
    EXPECT_EQ(inet_aton(ip.c_str(), &parsed), 1) << ip;
    EXPECT_NE(std::find(addresses.begin(), addresses.end(), ip), addresses.end()) << ip;
}

} // namespace
