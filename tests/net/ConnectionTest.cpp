#include "Connection.h"
#include "EngineError.h"
#include "LoopbackPeer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <memory>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

using LoopbackPeer::ScriptedPeer;
using namespace std::string_literals;

extern char** environ;

namespace {

const std::string OK_ANSWER = "HTTP/1.0 200 OK\r\n\r\nfine";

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
    std::string data;
    std::string expected;
};

// The request as the peer reads it: single line feeds, Content-Length counting only the body.
TEST(ConnectionRequest, WritesExactlyTheseBytes) {
    const RequestCase cases[] = {
        {"plain get", "GET", "/x", false, false, "", "GET /x HTTP/1.0\nHost: localhost\n\n"},
        {"form post with keep-alive", "POST", "/form", true, true, "",
         "POST /form HTTP/1.0\nHost: localhost\nConnection: keep-alive\nContent-Length: 7\n"
         "Content-Type: application/x-www-form-urlencoded\n\na=1&b=2\n\n"},
        {"raw data", "PUT", "/d", false, false, "a\0b"s,
         "PUT /d HTTP/1.0\nHost: localhost\nContent-Length: 3\nContent-Type: application/data\n\na\0b\n\n"s},
        {"form then data", "POST", "/both", false, true, "xyz",
         "POST /both HTTP/1.0\nHost: localhost\nContent-Length: 7\n"
         "Content-Type: application/x-www-form-urlencoded\n\na=1&b=2\n"
         "Content-Length: 3\nContent-Type: application/data\n\nxyz\n\n"},
    };
    PostArguments arguments;
    arguments["b"] = "2";
    arguments["a"] = "1";
    for (const RequestCase& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedPeer peer(OK_ANSWER, c.expected.size());
        auto connection = connectTo("localhost", false, peer.port());
        std::unique_ptr<std::string> page(connection->getHTTPPage(
            c.path, c.withArguments ? &arguments : nullptr, c.data.empty() ? nullptr : c.data.data(),
            static_cast<long long>(c.data.size()), c.keepAlive, c.method));
        connection.reset();
        EXPECT_EQ(peer.received(), c.expected);
        EXPECT_EQ(*page, "fine");
    }
}

struct AnswerCase {
    const char* name;
    std::string answer;
    std::string body;
};

TEST(ConnectionResponse, KeepsTheBodyAsReceived) {
    const AnswerCase cases[] = {
        {"body pieces joined as received", "HTTP/1.0 200 OK\r\nServer: t\r\n\r\nline one\r\nlast piece",
         "line one\r\nlast piece"},
        {"line feeds only", "HTTP/1.0 200 OK\nA: b\n\nx\ny\n", "x\ny\n"},
        {"only the first chunk size goes",
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n0\r\n\r\n",
         "hello\r\n0\r\n\r\n"},
        {"chunked named otherwise is not chunked",
         "HTTP/1.1 200 OK\r\ntransfer-encoding: chunked\r\n\r\n5\r\nhello\r\n", "5\r\nhello\r\n"},
        {"zero byte opening a body line ends it", "HTTP/1.0 200 OK\r\n\r\nkept\r\n\0lost\r\n"s, "kept\r\n"},
        {"zero byte inside a line only splits it", "HTTP/1.0 200 OK\r\n\r\nab\0cd\r\n"s, "abcd\r\n"},
        {"peer closes inside the headers", "HTTP/1.0 200 OK\r\nContent-Le", ""},
        {"no answer at all", "", ""},
        {"status and length are not examined", "HTTP/1.0 404 Not Found\r\nContent-Length: 2\r\n\r\nmissing",
         "missing"},
    };
    for (const AnswerCase& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedPeer peer(c.answer, std::string("GET / HTTP/1.0\nHost: 127.0.0.1\n\n").size());
        auto connection = connectTo("127.0.0.1", true, peer.port());
        std::unique_ptr<std::string> page(connection->getHTTPPage("/", nullptr, nullptr, 0, false, "GET"));
        EXPECT_EQ(*page, c.body);
    }
}

TEST(ConnectionSimplePage, SendsEachLineThenAZeroByteAndKeepsEverything) {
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
        EXPECT_EQ(*page, "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nhi");
    }
}

// Text that ends a line early would let a caller's input add headers of its own.
TEST(ConnectionRequest, RefusesLineBreaksAndZeroBytesInTheRequestLineOrHost) {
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
        ScriptedPeer peer("", 0);
        auto connection = connectTo(c.host, true, peer.port());
        try {
            connection->getHTTPPage(c.path, nullptr, nullptr, 0, false, c.method);
            ADD_FAILURE() << "no error raised";
        } catch (const EngineError& error) {
            EXPECT_NE(error.getMessage().find("getHTTPPage"), std::string::npos);
        }
        connection.reset();
        EXPECT_EQ(peer.received(), "");
    }
}

TEST(ConnectionLookup, ReportsFailuresOnlyThroughTheErrorText) {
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
        std::string error = "untouched";
        Connection connection(c.host, c.isIpAddress, 80, error, false);
        EXPECT_EQ(error, c.error);
    }
}

TEST(ConnectionConnect, RefusedOrUnresolvedRaisesEngineError) {
    testing::internal::CaptureStdout();
    std::string error;
    Connection refused("127.0.0.1", true, LoopbackPeer::closedPort(), error, false);
    EXPECT_THROW(refused.connectToServer(), EngineError);
    Connection unresolved("no-such-host.invalid", false, 80, error, false);
    EXPECT_THROW(unresolved.connectToServer(), EngineError);
    const std::string log = testing::internal::GetCapturedStdout();
    EXPECT_EQ(log.find("ERROR: error while connecting to server\n"), 0u) << log;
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
    const char* steps[] = {"Getting ip 127.0.0.1...done.\n",
                           "Connecting to 127.0.0.1 on port ",
                           "Sending ...\nsendLine: GET /v HTTP/1.0\nsendLine: Host: 127.0.0.1\nsendLine: \n",
                           "End sending, waiting for response ...\n",
                           "readLine: HTTP/1.0 200 OK\nreadLine: \nreadLine: body\nEnd response.\n",
                           "Closing socket "};
    std::size_t at = 0;
    for (const char* step : steps) {
        const std::size_t found = out.find(step, at);
        ASSERT_NE(found, std::string::npos) << step << " missing from\n" << out;
        at = found;
    }
}

// A real HTTP/1.0 server in another process, serving a folder made here.
class PythonFileServer {
public:
    explicit PythonFileServer(const std::filesystem::path& folder) : m_port(LoopbackPeer::closedPort()) {
        const std::string port = std::to_string(m_port);
        const std::string directory = folder.string();
        const char* arguments[] = {"python3",         "-m",         "http.server",
                                   "--bind",          "127.0.0.1",  "--directory",
                                   directory.c_str(), port.c_str(), nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        m_started =
            posix_spawnp(&m_pid, "python3", &actions, nullptr, const_cast<char**>(arguments), environ) == 0;
        posix_spawn_file_actions_destroy(&actions);
        for (int tries = 0; m_started && tries < 200; ++tries) {
            const int probe = LoopbackPeer::connectTo(m_port);
            if (probe >= 0) {
                close(probe);
                m_ready = true;
                break;
            }
            usleep(25000);
        }
    }
    ~PythonFileServer() {
        if (m_started) {
            kill(m_pid, SIGTERM);
            waitpid(m_pid, nullptr, 0);
        }
    }
    bool ready() const { return m_ready; }
    int port() const { return m_port; }

private:
    int m_port;
    pid_t m_pid = 0;
    bool m_started = false;
    bool m_ready = false;
};

TEST(ConnectionAgainstHttpServer, GetReturnsTheFileBytesExactly) {
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("pipspire-net-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    std::string content;
    for (int i = 0; i < 2000; ++i)
        content += "line " + std::to_string(i) + (i % 3 == 0 ? "\r\n" : "\n") + "\t\xff\x01";
    content += "no line end";
    std::ofstream(folder / "file.bin", std::ios::binary) << content;

    PythonFileServer server(folder);
    ASSERT_TRUE(server.ready());
    auto connection = connectTo("127.0.0.1", true, server.port());
    std::unique_ptr<std::string> page(
        connection->getHTTPPage("/file.bin", nullptr, nullptr, 0, false, "GET"));
    EXPECT_EQ(*page, content);
    std::filesystem::remove_all(folder);
}

} // namespace
