// HTTPS through the client and the facade, against Python's TLS servers holding certificates the
// tests make with openssl: one good, one for another name, one expired, one from an unknown
// authority. SSL_CERT_FILE names the test authority as the trust store.

#include "Connection.h"
#include "EngineError.h"
#include "LoopbackPeer.h"
#include "MainThread.h"
#include "Network.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>

using LoopbackPeer::PythonPeer;
using LoopbackPeer::ScriptedPeer;
using namespace std::string_literals;

namespace {

// Carries a zero byte and a line end inside the body, so a reader that stopped at either instead
// of counting Content-Length would return too little.
const std::string LENGTH_BODY = "kept\0alive\r\n\0"s;

// Starts the TLS peers once for the whole suite, since making certificates and launching servers
// is slow, and keeps them in static members that the tests share. Each test opens its own
// connections and finds a peer by the name of its certificate.
class Tls : public testing::Test {
protected:
    static void SetUpTestSuite() {
        // A writable array, not a pointer to a literal, because mkdtemp replaces the X characters
        // in place.
        char folder[] = "/tmp/pipspire-tls-XXXXXX";
        s_folder = mkdtemp(folder);
        const std::string make =
            "bash " + LoopbackPeer::sourceFile("tests/net/make_test_ca.sh") + " " + s_folder;
        // Only noted here; SetUp checks it, so that each test fails with a clear message instead
        // of with odd connection errors.
        s_made = std::system(make.c_str()) == 0;
        for (const char* name : {"good", "wronghost", "expired", "unknown"})
            s_peers[name] = new PythonPeer({LoopbackPeer::sourceFile("tests/net/http11_peer.py"),
                                            s_folder + "/" + name + ".pem", s_folder + "/" + name + ".key"});
        // Uses the good certificate with an old protocol, so that a refusal can be due only to the
        // protocol.
        s_peers["outdated"] = new PythonPeer({LoopbackPeer::sourceFile("tests/net/http11_peer.py"),
                                              s_folder + "/good.pem", s_folder + "/good.key", "tls1.1"});
    }
    static void TearDownTestSuite() {
        // The peers are deleted before their certificate folder is removed.
        for (auto& [name, peer] : s_peers)
            delete peer;
        s_peers.clear();
        std::filesystem::remove_all(s_folder);
    }
    void SetUp() override {
        ASSERT_TRUE(s_made) << "openssl could not make the test certificates";
        for (auto& [name, peer] : s_peers)
            ASSERT_TRUE(peer->ready()) << name;
        // Set again before each test, because one test removes the variable midway; TearDown
        // clears it so that it does not reach other suites.
        setenv("SSL_CERT_FILE", (s_folder + "/ca.pem").c_str(), 1);
    }
    void TearDown() override { unsetenv("SSL_CERT_FILE"); }

    // Uses at() because the index operator would insert a null peer for a mistyped name and then
    // dereference it.
    static int port(const std::string& name) { return s_peers.at(name)->port(); }

    static std::unique_ptr<Connection> connected(const std::string& name, const char* host = "localhost") {
        std::string error;
        auto connection = std::make_unique<Connection>(host, false, port(name), error, false);
        connection->setTimeoutMs(10000);
        // TLS has to be chosen before connecting, since the handshake and the certificate check
        // are part of connectToServer and their errors are raised there.
        connection->setTls(true);
        connection->connectToServer();
        return connection;
    }

    // The message connectToServer raises, or "connected".
    static std::string handshakeFailure(const std::string& name) {
        // Captures standard output so that the expected error text does not clutter the test log.
        testing::internal::CaptureStdout();
        std::string message = "connected";
        try {
            connected(name);
        } catch (const EngineError& error) {
            message = error.getMessage();
        }
        testing::internal::GetCapturedStdout();
        return message;
    }

    // Builds the full message of a refused certificate. With an empty reason it gives the common
    // beginning, which serves as a prefix to match.
    static std::string rejected(const std::string& name, const std::string& reason) {
        return "error while connecting to server: could not set up TLS with localhost:" +
               std::to_string(port(name)) + ": the server's certificate was not accepted: " + reason;
    }

    static std::string s_folder;
    static bool s_made;
    static std::map<std::string, PythonPeer*> s_peers;
};

std::string Tls::s_folder;
bool Tls::s_made = false;
std::map<std::string, PythonPeer*> Tls::s_peers;

// One connection, three exchanges: two answers framed by Content-Length, then a chunked one.
TEST_F(Tls, KeepAliveAndChunkedAnswersOverOneConnection) {
    auto connection = connected("good");
    // The second round works only if the first body was read to its exact end; leftover bytes
    // would be taken for the start of the next answer.
    for (int round = 0; round < 2; ++round) {
        std::unique_ptr<std::string> page(
            connection->getHTTPPage("/length", nullptr, nullptr, 0, true, "GET"));
        EXPECT_EQ(*page, LENGTH_BODY);
        EXPECT_EQ(connection->getLastStatusCode(), 200);
    }
    std::unique_ptr<std::string> chunked(
        connection->getHTTPPage("/chunked", nullptr, nullptr, 0, true, "GET"));
    // The body itself contains "0\r\n", which looks like the closing chunk, and zero bytes. The
    // client must go by the chunk sizes and not search the data for an end.
    EXPECT_EQ(*chunked, "hello world\r\n0\r\n\0\0\0"s + std::string(5000, 'x'));
}

TEST_F(Tls, FacadeFetchesHttpsUrlsByNameOrAddress) {
    Network network;
    // The same certificate has to match both the host name and the numeric address.
    for (const std::string host : {"localhost", "127.0.0.1"}) {
        SCOPED_TRACE(host);
        const std::string url = "https://" + host + ":" + std::to_string(port("good")) + "/length";
        std::unique_ptr<std::string> page(
            network.getPageFromWebServer(url.c_str(), nullptr, nullptr, 0, true, "GET", false, 10000));
        ASSERT_TRUE(page);
        EXPECT_EQ(*page, LENGTH_BODY);
    }
}

TEST_F(Tls, CertificatesThatDoNotCheckOutAreRefusedSayingWhy) {
    const struct {
        const char* peer;
        const char* reason;
    } cases[] = {
        {"wronghost", "hostname mismatch"},
        {"expired", "certificate has expired"},
        {"unknown", "unable to get local issuer certificate"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.peer);
        // Each case connects twice: once for the fixed beginning of the message, once for the
        // reason, which is matched loosely so that the text around it may vary.
        EXPECT_THAT(handshakeFailure(c.peer), testing::StartsWith(rejected(c.peer, "")));
        EXPECT_THAT(handshakeFailure(c.peer), testing::HasSubstr(c.reason));
    }
    // The trust store is what SSL_CERT_FILE names: without it, the test authority is a stranger.
    unsetenv("SSL_CERT_FILE");
    EXPECT_EQ(handshakeFailure("good"), rejected("good", "unable to get local issuer certificate"));
}

// A good certificate does not make an outdated protocol good enough.
TEST_F(Tls, ServersOfferingLessThanTls12AreRefused) {
    const std::string failure = handshakeFailure("outdated");
    EXPECT_THAT(failure, testing::StartsWith("error while connecting to server: could not set up TLS with "
                                             "localhost:" +
                                             std::to_string(port("outdated")) + ": "));
    EXPECT_THAT(failure, testing::HasSubstr("protocol"));
}

// Asking for no page is no way around the check: the page is null or an error is raised.
TEST_F(Tls, FacadeAndBackgroundFetchRaiseOrReportTheRefusal) {
    const std::string url = "https://localhost:" + std::to_string(port("expired")) + "/length";
    const std::string refusal = rejected("expired", "certificate has expired");
    testing::internal::CaptureStdout();
    std::unique_ptr<std::string> page(
        Network().getPageFromWebServer(url.c_str(), nullptr, nullptr, 0, false, "GET", false, 10000));
    // With the fifth argument false, the refusal is only a warning and the page is null; the call
    // below passes true and gets the same text as an exception.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "WARNING: getPageFromWebServer: " + refusal + "\n");
    EXPECT_FALSE(page);
    testing::internal::CaptureStdout();
    std::string raised;
    try {
        Network().getPageFromWebServer(url.c_str(), nullptr, nullptr, 0, true, "GET", false, 10000);
    } catch (const EngineError& error) {
        raised = error.getMessage();
    }
    std::unique_ptr<PageFetch> fetch = Network().fetchPage(url);
    // The test thread takes the part of the engine's main loop and runs posted work until the
    // fetch reports that it is done.
    while (!fetch->isDone())
        MainThread::runPosted();
    const std::string log = testing::internal::GetCapturedStdout();
    EXPECT_EQ(raised, refusal);
    EXPECT_FALSE(fetch->result().ok);
    // The handshake failed before any HTTP answer, so there is no status code to report.
    EXPECT_EQ(fetch->result().status, 0);
    EXPECT_EQ(fetch->result().error, "fetchPage: " + url + ": " + refusal);
    EXPECT_THAT(log, testing::HasSubstr("WARNING: " + fetch->result().error + "\n"));
}

// A plain-text server behind an https URL gets a TLS hello, never the request, and the client
// does not take its plain answer.
TEST_F(Tls, NeverFallsBackToPlainText) {
    ScriptedPeer peer("HTTP/1.0 200 OK\r\n\r\nplain text", 1);
    const std::string url = "https://127.0.0.1:" + std::to_string(peer.port()) + "/secret";
    testing::internal::CaptureStdout();
    std::unique_ptr<std::string> page;
    std::string raised;
    try {
        // The pointer is declared outside the try block so that it can be checked afterwards; if
        // the call throws, it stays null.
        page.reset(
            Network().getPageFromWebServer(url.c_str(), nullptr, nullptr, 0, true, "GET", false, 10000));
    } catch (const EngineError& error) {
        raised = error.getMessage();
    }
    testing::internal::GetCapturedStdout();
    EXPECT_FALSE(page);
    EXPECT_THAT(raised, testing::StartsWith("error while connecting to server: could not set up TLS with "
                                            "127.0.0.1:" +
                                            std::to_string(peer.port()) + ": "));
    const std::string received = peer.received();
    // Must stop the test when nothing arrived, since the next check reads the first byte.
    ASSERT_FALSE(received.empty());
    EXPECT_EQ(received[0], '\x16') << "not a TLS handshake record";
    // The path of the URL would appear in a plain request line, so its absence shows that the
    // request was not sent in clear.
    EXPECT_EQ(received.find("secret"), std::string::npos);
}

} // namespace
