#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <netinet/in.h>
#include <optional>
#include <string>
#include <sys/socket.h>
#include <utility>
#include <vector>

/// The listening endpoint, shared with the accept thread.
struct ServerListenRecord {
    sockaddr_in address;
    int socket;
    socklen_t length;
};

/// A request as a Server::RequestHandler gets it: parsed, its body byte for byte.
struct HTTPRequest {
    std::string method;
    /// The request target up to a "?", as sent (not percent-decoded).
    std::string path;
    /// The text after the "?", as sent; empty without one.
    std::string query;
    /// Every header line in order: the name as sent, the value without surrounding blanks.
    std::vector<std::pair<std::string, std::string>> headers;
    /// Exactly the Content-Length bytes after the headers, zero bytes included.
    std::string body;

    /// The value of the first header of that name, in any case; empty when there is none.
    std::string header(const std::string& name) const;
};

/// What a Server::RequestHandler answers. It goes out as standard HTTP/1.1 with Content-Length and
/// "Connection: close" (no body for a HEAD request, nor for the statuses 204 and 304).
struct HTTPResponse {
    /// 200 to 599; anything else is answered 500.
    int status = 200;
    /// Must not hold a line break; one that does is answered 500.
    std::string contentType = "text/plain; charset=utf-8";
    std::string body;
};

/// The request line and headers (head, up to and with its blank line) of a standard request, or
/// nothing when they are not one: no "<method> <target> HTTP/<d>.<d>" first line, a header line
/// without a colon, a zero byte, or a carriage return other than one ending a line.
std::optional<HTTPRequest> parseHTTPRequest(const std::string& head, std::string body);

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
        Unframed,
        /// Only when reading exactly: not a standard request, or a zero byte before the body.
        Malformed
    };

    /// Reading exactly (for the parsed request), only standard requests are taken, and their body is
    /// kept byte for byte apart from the head (see body()).
    ClientRequestReader(std::size_t maxBytes, bool verbose, bool exact = false);
    /// Takes the next bytes; those after the end of the request are ignored.
    State feed(const char* data, std::size_t size);
    /// The peer closed: the request is what came, with its last line even without a line end.
    void finishAtClose();
    State state() const { return m_state; }
    /// True once the request line and headers are in (for the engine's own requests, which have no
    /// body: once the request is).
    bool headRead() const { return m_inBody || m_state != State::Reading; }
    /// The complete lines so far, or the whole request once complete (only its head when exact).
    const std::string& request() const { return m_request; }
    /// When reading exactly, the body's bytes as they came.
    const std::string& body() const { return m_body; }

private:
    void endLine();
    void readHeader(const std::string& text);

    std::size_t m_maxBytes;
    bool m_verbose;
    bool m_exact;
    State m_state = State::Reading;
    std::string m_request;
    std::string m_body;
    std::string m_line;
    bool m_firstLine = true;
    bool m_standard = false;
    bool m_inBody = false;
    std::size_t m_bodyLeft = 0;
    bool m_lengthSeen = false;
};

/// A small threaded server for one-shot exchanges: each client's request goes to the callback,
/// whose text comes back as an HTTP/1.1 200 answer followed by a zero byte, or to a request
/// handler, whose answer comes back as standard HTTP; then the connection is closed. A connection
/// takes a client slot and thread only once its first bytes have arrived. From then on its request
/// line and headers (all of a request to the plain callback) must come within the header timeout,
/// and the whole request within the request timeout, so a client sending slowly holds its slot for
/// no longer than that. A connection that has sent its request but found no free slot within the
/// request timeout is answered 503; one that has sent nothing by then is closed. Only one server
/// may exist at a time.
///
/// Threads: the callback or handler runs on the server's client threads, never on the main one, and
/// on several at once when several clients are served. From there a game may touch only what it
/// guards itself (a mutex, atomics, or a copy of its state it made for this): not the window, OpenGL,
/// sounds, the engine's services or the game's own objects. To act on a request, it can hand work to
/// the main thread with MainThread::post, which runs it at the start of the next frame.
///
/// An exception out of the callback or handler (any kind) is caught on its thread, logged as a
/// WARNING with its message, and answered with a 500; so is a null answer from the callback. The
/// server goes on serving.
class Server {
public:
    /// Turns a parsed request into an answer; see the class comment for its thread.
    typedef std::function<HTTPResponse(const HTTPRequest&)> RequestHandler;

    /// A request longer than this (unless setMaxRequestBytes says otherwise) is dropped without an
    /// answer.
    static constexpr std::size_t MAX_REQUEST_BYTES = 1024 * 1024;
    /// Accepted connections waiting for a slot; past this the oldest that has sent nothing is
    /// closed, and when every one has sent something the newest is answered 503.
    static constexpr std::size_t MAX_WAITING_CONNECTIONS = 256;
    /// How long an answer may still take to go out, or a client to close after it, once the
    /// server is being destroyed.
    static constexpr int STOP_GRACE_MS = 1000;
    /// How long a client may take to close its end after its answer, so that late bytes of its
    /// request do not reset the connection before it has read the answer.
    static constexpr int LINGER_MS = 1000;

    /// Listens on bindAddress (a dotted IPv4 address; every interface when empty); a port of 0 lets
    /// the system choose (see getPort). nbClientSlots clients are served at once, each on a thread
    /// of its own, so a slow callback holds up only its own client. A client gets requestTimeoutMs
    /// from being taken up for the whole request (a quarter of it for the request line and headers,
    /// see setHeaderTimeoutMs), and as long again for its answer to go out. acceptSleepMs is no longer
    /// needed: the accept loop wakes on new clients and on the stop request. Raises EngineError
    /// when the port cannot be opened or another server is running.
    Server(std::string* (*callback)(const char*), int port, int acceptSleepMs, int nbClientSlots,
           bool verbose, int requestTimeoutMs = 10000, const std::string& bindAddress = "");
    /// The same with a handler of parsed requests. A request that is not standard HTTP is answered
    /// 400, one whose body has no valid Content-Length (chunked, say) 411, one over
    /// MAX_REQUEST_BYTES 413, one not whole by its deadline 408.
    Server(RequestHandler handler, int port, int nbClientSlots, bool verbose, int requestTimeoutMs = 10000,
           const std::string& bindAddress = "");
    /// Closes every client connection still being read and returns once every thread has ended:
    /// within about a second, whatever the clients do, unless the callback itself takes longer.
    ~Server();

    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    int work(void* listenRecord);
    int response(void* slot);

    /// The port actually listened on.
    int getPort() const;
    /// For requests read from now on: the largest request taken (MAX_REQUEST_BYTES until set).
    void setMaxRequestBytes(std::size_t bytes);
    /// For clients taken up from now on: how long the request line and headers may take (a quarter
    /// of the request timeout until set; never more than the request timeout).
    void setHeaderTimeoutMs(int milliseconds);

private:
    friend void* serverWorkWrapper(void* listenRecord);

    typedef std::chrono::steady_clock::time_point TimePoint;
    struct ClientSlot {
        std::atomic<int> sock{-1};
        TimePoint headDeadline;
        TimePoint deadline;
    };
    struct WaitingConnection {
        int sock;
        TimePoint deadline;
    };
    enum class Wait { Ready, TimedOut, Stopped };

    void start(int port, const std::string& bindAddress);
    Wait waitFor(int sock, short events, TimePoint deadline) const;
    /// Reads until the request is whole or bad, the deadline passes or a read fails (Ready for all
    /// of these; the reader's state tells them apart), or the server stops.
    Wait feed(ClientRequestReader& reader, int sock, const ClientSlot& slot);
    bool readRequest(int sock, const ClientSlot& slot, std::string& request);
    std::string plainAnswer(const std::string& request);
    std::string handledAnswer(int sock, const ClientSlot& slot);
    /// Answers a waiting connection 503 and leaves it to the accept loop's closing list.
    void refuse(int sock, std::deque<WaitingConnection>& closing);
    /// Over the bound of waiting connections: closes the oldest silent one, or refuses the newest.
    void makeRoom(std::deque<WaitingConnection>& waiting, std::deque<WaitingConnection>& closing);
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
    RequestHandler m_handler;
    std::atomic<int> m_nbResponsesInProgress;
    int m_requestTimeoutMs;
    std::atomic<int> m_headerTimeoutMs;
    std::atomic<std::size_t> m_maxRequestBytes{MAX_REQUEST_BYTES};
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

/// bind, 0 on success; a failure raises EngineError naming the error code, the port and the
/// system's reason.
int bind2(int sock, const sockaddr* address, unsigned int length);
