#pragma once

#include "Connection.h"

#include <string>

class Server;

/// The entry point of networking: the local address, one-call page fetches, and factories for
/// client connections and embedded servers. Holds no state.
class Network {
public:
    Network() {}
    ~Network() {}

    /// The last IPv4 address the host's own name resolves to.
    std::string getLocalIp();
    /// Only "http://host[:port]/path" URLs (port 80 when none is given). An answer whose status is
    /// not 2xx is a failure. Null when the host cannot be resolved or the status is not 2xx and
    /// dieOnError is false (the latter logged as a WARNING); every other failure raises EngineError.
    std::string* getPageFromWebServer(const char* url, const PostArguments* postArguments, const char* data,
                                      long long dataSize, bool dieOnError, const std::string& method,
                                      bool verbose);
    /// A connection not yet connected, or null when the lookup failed and dieOnError is false.
    Connection* createConnection(const char* hostName, bool isIpAddress, int port, bool dieOnError,
                                 bool verbose);
    /// A running server owned by the caller (see Server for the timeout and the bind address).
    Server* createServer(std::string* (*callback)(const char*), int port, int acceptSleepMs,
                         int nbClientSlots, bool verbose, int requestTimeoutMs = 10000,
                         const std::string& bindAddress = "");
};
