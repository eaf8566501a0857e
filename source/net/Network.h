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
    /// Only "http://host/path" URLs, always on port 80. Null when the host cannot be resolved and
    /// dieOnError is false; every other failure raises EngineError.
    std::string* getPageFromWebServer(const char* url, const PostArguments* postArguments, const char* data,
                                      long long dataSize, bool dieOnError, const std::string& method,
                                      bool verbose);
    /// A connection not yet connected, or null when the lookup failed and dieOnError is false.
    Connection* createConnection(const char* hostName, bool isIpAddress, int port, bool dieOnError,
                                 bool verbose);
    /// A running server owned by the caller; clients silent for receiveTimeoutMs are dropped.
    Server* createServer(std::string* (*callback)(const char*), int port, int acceptSleepMs,
                         int nbClientSlots, bool verbose, int receiveTimeoutMs = 10000);
};
