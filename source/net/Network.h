#pragma once

#include "Connection.h"
#include "PageFetch.h"
#include "Server.h"

#include <memory>
#include <string>

/// The entry point of networking: the local address, page fetches (blocking or in the background),
/// and factories for client connections and embedded servers. Holds no state.
///
/// URLs are "http://host[:port]/path" (port 80 when none is given) or "https://host[:port]/path"
/// (port 443; see Connection::setTls for how the server is checked).
class Network {
public:
    Network() {}
    ~Network() {}

    /// The last IPv4 address the host's own name resolves to.
    std::string getLocalIp();
    /// Blocks the calling thread for the whole exchange, at most timeoutMs (a game's main thread
    /// wants fetchPage instead). It ends in one of three ways, whatever failed (a URL it cannot use,
    /// an unknown host, a refused or timed-out connection, TLS, a malformed answer, a status
    /// outside 2xx):
    /// - a 2xx answer: its body, as a new string owned by the caller;
    /// - a failure with dieOnError false: null, and one WARNING line naming the host, the port and
    ///   the reason ("WARNING: getPageFromWebServer: could not connect to 127.0.0.1:8790: ...");
    ///   nothing is thrown;
    /// - a failure with dieOnError true: EngineError saying what failed (logged as an ERROR line).
    std::string* getPageFromWebServer(const char* url, const PostArguments* postArguments, const char* data,
                                      long long dataSize, bool dieOnError, const std::string& method,
                                      bool verbose, int timeoutMs = Connection::DEFAULT_TIMEOUT_MS);
    /// Queues the fetch for the fetch threads and returns at once (see PageFetch for when
    /// the result comes and how to give it up). Failures, an unknown host included, come back in
    /// the result; only a URL that cannot be used at all raises EngineError here.
    std::unique_ptr<PageFetch> fetchPage(const std::string& url, PageFetch::Callback onDone = {},
                                         const FetchOptions& options = {});
    /// Gives up every background fetch still queued or running, as if each handle were cancelled,
    /// and waits for the running ones, at most FetchPool::END_WAIT_MS (a lookup cannot be cut
    /// short). The engine calls it at its teardown; the end of the process does the same.
    static void endFetches();
    /// A connection not yet connected, or null when the lookup failed and dieOnError is false
    /// (logged as a WARNING naming the host and port).
    Connection* createConnection(const char* hostName, bool isIpAddress, int port, bool dieOnError,
                                 bool verbose);
    /// A running server owned by the caller, answering through the plain callback (see Server for
    /// the timeout and the bind address).
    Server* createServer(std::string* (*callback)(const char*), int port, int acceptSleepMs,
                         int nbClientSlots, bool verbose, int requestTimeoutMs = 10000,
                         const std::string& bindAddress = "");
    /// A running server owned by the caller, answering through a handler that gets each request
    /// parsed and chooses status, content type and body (see Server::RequestHandler).
    Server* createServer(Server::RequestHandler handler, int port, int nbClientSlots, bool verbose,
                         int requestTimeoutMs = 10000, const std::string& bindAddress = "");
};
