#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <memory>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>

/// The listening endpoint, shared with the accept thread.
struct ServerListenRecord {
    sockaddr_in address;
    int socket;
    socklen_t length;
};

/// One client's request, read as its bytes arrive. It ends at a zero byte opening a line (the
/// engine's own getSimplePage), or, when the first line is an HTTP request line, where a standard
/// client ends it: at the blank line after the headers plus the Content-Length bytes of the body.
/// A zero byte inside a line only ends that line, and in a body it only counts; either way it is
/// dropped, so the text can go to a callback taking a C string.
class ClientRequestReader {
public:
    enum class State {
        Reading,
        Complete,
        /// More than maxBytes, counted or announced.
        TooLong,
        /// A body whose end cannot be told: a Transfer-Encoding or a malformed Content-Length.
        Unframed
    };

    ClientRequestReader(std::size_t maxBytes, bool verbose);
    /// Takes the next bytes; those after the end of the request are ignored.
    State feed(const char* data, std::size_t size);
    /// The peer closed: the request is what came, with its last line even without a line end.
    void finishAtClose();
    State state() const { return m_state; }
    /// The complete lines so far, or the whole request once complete.
    const std::string& request() const { return m_request; }

private:
    void endLine();
    void readHeader(const std::string& text);

    std::size_t m_maxBytes;
    bool m_verbose;
    State m_state = State::Reading;
    std::string m_request;
    std::string m_line;
    bool m_firstLine = true;
    bool m_standard = false;
    bool m_inBody = false;
    std::size_t m_bodyLeft = 0;
    bool m_lengthSeen = false;
};

/// A small threaded server for one-shot exchanges: each client's request goes to the callback,
/// whose text comes back as an HTTP/1.1 200 answer followed by a zero byte, then the connection is
/// closed. A connection takes a client slot and thread only once its first bytes have arrived; the
/// whole request must come within one deadline. Only one server may exist at a time.
class Server {
public:
    /// A request longer than this is dropped without an answer.
    static constexpr std::size_t MAX_REQUEST_BYTES = 1024 * 1024;
    /// Accepted connections that have sent nothing yet; past this the oldest is closed.
    static constexpr std::size_t MAX_WAITING_CONNECTIONS = 256;
    /// How long an answer may still take to go out, or a client to close after it, once the
    /// server is being destroyed.
    static constexpr int STOP_GRACE_MS = 1000;
    /// How long a client may take to close its end after its answer, so that late bytes of its
    /// request do not reset the connection before it has read the answer.
    static constexpr int LINGER_MS = 1000;

    /// Listens on bindAddress (a dotted IPv4 address; every interface when empty); a port of 0 lets
    /// the system choose (see getPort). A client gets requestTimeoutMs from its connection for the
    /// whole request, and as long again for its answer to go out. acceptSleepMs is no longer
    /// needed: the accept loop wakes on new clients and on the stop request. Raises EngineError
    /// when the port cannot be opened or another server is running.
    Server(std::string* (*callback)(const char*), int port, int acceptSleepMs, int nbClientSlots,
           bool verbose, int requestTimeoutMs = 10000, const std::string& bindAddress = "");
    /// Closes every client connection still being read and returns once every thread has ended:
    /// within about a second, whatever the clients do, unless the callback itself takes longer.
    ~Server();

    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    int work(void* listenRecord);
    int response(void* slot);

    /// The port actually listened on.
    int getPort() const;

private:
    friend void* serverWorkWrapper(void* listenRecord);

    typedef std::chrono::steady_clock::time_point TimePoint;
    struct ClientSlot {
        std::atomic<int> sock{-1};
        TimePoint deadline;
    };
    struct WaitingConnection {
        int sock;
        TimePoint deadline;
    };
    enum class Wait { Ready, TimedOut, Stopped };

    Wait waitFor(int sock, short events, TimePoint deadline) const;
    bool readRequest(int sock, TimePoint deadline, std::string& request);
    void sendAnswer(int sock, const std::string& bytes);
    void lingerAndClose(int sock);
    bool startClient(const WaitingConnection& connection);

    ServerListenRecord* m_listenRecord;
    std::atomic<bool> m_stopRequested;
    std::atomic<bool> m_acceptLoopFinished;
    bool m_verbose;
    [[maybe_unused]] int m_acceptSleepMs;
    int m_nbClientSlots;
    std::string* (*m_callback)(const char*);
    std::atomic<int> m_nbResponsesInProgress;
    int m_requestTimeoutMs;
    std::unique_ptr<ClientSlot[]> m_slots;
    /// Readable once the server stops, which wakes every wait at once.
    int m_stopEvent = -1;
    /// Written by a client thread that has freed its slot, so the accept loop looks again.
    int m_slotFreedEvent = -1;
};

/// The running server, reached by the thread entry points.
extern Server* handleSignalObject;

void* serverWorkWrapper(void* listenRecord);
void* serverResponseWrapper(void* slot);

/// bind, 0 on success; a failure raises EngineError naming the error code.
int bind2(int sock, const sockaddr* address, unsigned int length);
