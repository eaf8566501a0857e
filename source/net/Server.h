#pragma once

#include <atomic>
#include <cstddef>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>

/// The listening endpoint, shared with the accept thread; accept reuses its address for the peer.
struct ServerListenRecord {
    sockaddr_in address;
    int socket;
    socklen_t length;
};

/// A small threaded server for one-shot exchanges: each client's request (lines up to a zero byte,
/// the peer's close or a failed read) goes to the callback, whose text comes back as an
/// HTTP/1.1 200 answer followed by a zero byte, then the connection is closed. Only one server may
/// exist at a time.
class Server {
public:
    /// A request longer than this is dropped without an answer.
    static constexpr std::size_t MAX_REQUEST_BYTES = 1024 * 1024;

    /// Listens on every interface; a port of 0 lets the system choose (see getPort). A client whose
    /// reads or writes stall for receiveTimeoutMs loses its connection. Raises EngineError when the
    /// port cannot be opened or another server is running.
    Server(std::string* (*callback)(const char*), int port, int acceptSleepMs, int nbClientSlots,
           bool verbose, int receiveTimeoutMs = 10000);
    /// Returns once the accept thread and every client thread have ended.
    ~Server();

    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    int work(void* listenRecord);
    int response(void* slot);

    /// The port actually listened on.
    int getPort() const;

private:
    friend void* serverWorkWrapper(void* listenRecord);

    void startClient(std::atomic<int>& slot);

    ServerListenRecord* m_listenRecord;
    std::atomic<bool> m_stopRequested;
    std::atomic<bool> m_acceptLoopFinished;
    bool m_verbose;
    int m_acceptSleepMs;
    int m_nbClientSlots;
    std::string* (*m_callback)(const char*);
    std::atomic<int> m_nbResponsesInProgress;
    int m_receiveTimeoutMs;
};

/// The running server, reached by the thread entry points.
extern Server* handleSignalObject;

void* serverWorkWrapper(void* listenRecord);
void* serverResponseWrapper(void* slot);

/// The request of one client: lines up to a zero byte opening a line, the peer's close or a failed
/// (or timed-out) read, exactly as successive receiveLine calls would gather them, but read in blocks.
/// Past maxBytes it stops, sets tooLong and returns nothing.
std::string readClientRequest(int sock, bool verbose, std::size_t maxBytes, bool& tooLong);

/// bind, 0 on success; a failure raises EngineError naming the error code.
int bind2(int sock, const sockaddr* address, unsigned int length);
