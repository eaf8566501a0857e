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
    /// Blocks the calling thread for the whole exchange, at most timeoutMs. An answer whose status
    /// is not 2xx is a failure. Null when the host cannot be resolved (logged as a WARNING naming
    /// it) or the status is not 2xx (logged too), and dieOnError is false; every other failure
    /// raises EngineError saying what failed. A game's main thread wants fetchPage instead.
    std::string* getPageFromWebServer(const char* url, const PostArguments* postArguments, const char* data,
                                      long long dataSize, bool dieOnError, const std::string& method,
                                      bool verbose, int timeoutMs = Connection::DEFAULT_TIMEOUT_MS);
    /// Starts fetching the URL on a thread of its own and returns at once (see PageFetch for when
    /// the result comes and how to give it up). Failures, an unknown host included, come back in
    /// the result; only a URL that cannot be used at all raises EngineError here.
    std::unique_ptr<PageFetch> fetchPage(const std::string& url, PageFetch::Callback onDone = {},
                                         const FetchOptions& options = {});
    /// A connection not yet connected, or null when the lookup failed and dieOnError is false
    /// (logged as a WARNING naming the host).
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
