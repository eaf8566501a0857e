#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <netinet/in.h>
#include <optional>
#include <string>

/// Socket helpers shared by the HTTP client and the embedded server. sendLine ends its line in a
/// single line feed, as the engine's own server reads them (getSimplePage); HTTP requests
/// (getHTTPPage) end every line in CR LF.
void bzeroStructure(void* p, int size);
int setNonBlockSocket(int sock);
void sendLine(int sock, std::string line, bool verbose);
void sendBinaryData(int sock, const char* data, long long size, bool verbose);
/// One line, read a byte at a time: ends with its "\n", or is what was read before the peer closed
/// or a zero byte came; empty when a read fails (a timed-out read counts as failed).
std::string receiveLine(int sock, bool verbose);
/// Raises EngineError naming the host, the port and the system's reason when the peer cannot be
/// reached. On a non-blocking socket the connection is awaited for at most timeoutMs (a negative
/// value waits as long as the system does), or until cancelEvent (when not -1) becomes readable.
void connectToServer2(const char* hostName, int sock, in_addr address, int port, int timeoutMs = -1,
                      int cancelEvent = -1);

/// Raises EngineError with the message, logged as an ERROR line; while a NetworkFailuresUnlogged
/// lives on this thread, a std::runtime_error with the message instead, logged nowhere.
[[noreturn]] void raiseNetworkError(const std::string& message);

/// While one lives on a thread, the networking code's failures there raise std::runtime_error and
/// leave the log alone: for a caller that hands them on in its own way (a background fetch, whose
/// failures are the game's to report or not).
class NetworkFailuresUnlogged {
public:
    NetworkFailuresUnlogged();
    ~NetworkFailuresUnlogged();
    NetworkFailuresUnlogged(const NetworkFailuresUnlogged&) = delete;
    NetworkFailuresUnlogged& operator=(const NetworkFailuresUnlogged&) = delete;

private:
    bool m_before;
};
/// True when the text would end a request line or header early (carriage return, line feed or zero
/// byte), which would let it forge headers.
bool breaksHeaderLine(const std::string& text);

/// Small text helpers for HTTP lines, shared by the client's and the server's readers.
namespace HTTPText {
/// The line without its "\n" and a "\r" before it.
std::string withoutLineEnd(const std::string& line);
/// Without leading and trailing blanks and tabs.
std::string trimmed(const std::string& text);
std::string lowerCase(std::string text);
/// A Content-Length value: digits only, and few enough that the value cannot overflow.
std::optional<std::size_t> parseLength(const std::string& text);
} // namespace HTTPText

/// Where an answer reader takes its bytes from: fills at most size bytes of buffer and returns how
/// many it filled, 0 once the peer has closed. Raises EngineError on a failed read or a deadline.
typedef std::function<std::size_t(char* buffer, std::size_t size)> ByteSource;

/// An answer's status code and its decoded body.
struct HTTPAnswer {
    int status = 0;
    std::string body;
};

/// One HTTP answer: status line, headers, and a body framed by chunked coding, by Content-Length
/// (exactly that many bytes, nothing read past them) or by the peer's close. Interim 1xx answers
/// are skipped; HEAD requests (bodyExpected false), 204 and 304 have no body. Malformed framing, a
/// truncated answer or one of more than maxBytes raise EngineError naming `what`.
HTTPAnswer readHTTPAnswer(const ByteSource& source, std::size_t maxBytes, bool bodyExpected, bool verbose,
                          const std::string& what);

class TlsChannel;

/// A minimal HTTP/1.0 client over one IPv4 TCP socket (1.0: the server closes after its answer
/// unless keep-alive is asked for, and never answers in chunks it was not told the client reads), plain or
/// over TLS, for one exchange (or a few, with keep-alive). Each exchange (the first one counting the connect
/// and the TLS handshake) has one deadline and the answer a size cap; past either it raises EngineError.
class Connection {
public:
    /// Orders POST arguments by name.
    struct ltstrPostArgumentListType {
        bool operator()(const std::string& a, const std::string& b) const { return a < b; }
    };
    typedef std::map<std::string, std::string, ltstrPostArgumentListType> PostArguments;

    static constexpr int DEFAULT_TIMEOUT_MS = 30000;
    static constexpr std::size_t DEFAULT_MAX_ANSWER_BYTES = 64 * 1024 * 1024;

    /// A failed lookup or address parse leaves its reason in errorMessage (untouched otherwise).
    Connection(const char* hostName, bool isIpAddress, int port, std::string& errorMessage, bool verbose);
    ~Connection();

    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    /// Both apply from the next connectToServer on: the deadline starts when connecting starts.
    void setTimeoutMs(int milliseconds);
    void setMaxAnswerBytes(std::size_t bytes);
    /// HTTPS: from the next connectToServer on, everything goes over TLS. The server's certificate
    /// must chain to the system's trust store (or the file SSL_CERT_FILE names) and name the host
    /// given to the constructor; otherwise connectToServer raises EngineError saying why, and not
    /// one byte of the request goes out.
    void setTls(bool enabled);
    /// Once this descriptor (an eventfd, say) becomes readable, whatever the connection is waiting
    /// for is given up and the call raises EngineError ending in "cancelled". -1: none.
    void setCancelEvent(int event);

    void connectToServer();
    /// Sends one request and returns the answer's body (owned by the caller), byte for byte. A
    /// method, path or host holding a line break or zero byte raises EngineError and nothing is sent.
    std::string* getHTTPPage(const char* path, const PostArguments* postArguments, const char* data,
                             long long dataSize, bool keepAlive, const std::string& method);
    /// The status code of the last answer getHTTPPage read, 0 before one.
    int getLastStatusCode() const;
    /// Sends the caller's lines and a zero byte, and returns everything received up to a zero byte
    /// opening a line or the peer's close (owned by the caller).
    std::string* getSimplePage(const char* request);
    void unconnect();

private:
    void startDeadline();
    int remainingMs(const std::string& what) const;
    void waitFor(short events, const std::string& what);
    void handshake();
    void sendAll(const char* data, std::size_t size, const std::string& what);
    /// At least one byte, 0 once the peer has closed, -1 when the read failed (m_ioError says why).
    long long receiveSome(char* buffer, std::size_t size, const std::string& what);
    ByteSource receiver(const std::string& what);

    int m_sock;
    std::string m_hostName;
    std::optional<in_addr> m_address;
    int m_port;
    bool m_verbose;
    int m_timeoutMs = DEFAULT_TIMEOUT_MS;
    std::size_t m_maxAnswerBytes = DEFAULT_MAX_ANSWER_BYTES;
    std::optional<std::chrono::steady_clock::time_point> m_deadline;
    bool m_exchangeDone = false;
    int m_lastStatusCode = 0;
    bool m_useTls = false;
    std::unique_ptr<TlsChannel> m_tls;
    int m_cancelEvent = -1;
    std::string m_ioError;
};

typedef Connection::PostArguments PostArguments;
