/*
 * Runs request and answer exchanges over an IPv4 TCP socket, optionally through TLS. The
 * constructor creates the socket and resolves the host, connectToServer has to come next, and then
 * getHTTPPage or getSimplePage sends a request and reads its answer. Connecting, sending and
 * receiving on a Connection share one deadline and one cancel descriptor, both checked wherever
 * the code waits for the socket. The HTTP parser knows nothing of sockets: it pulls bytes from a
 * ByteSource, which Connection supplies through receiver. Timeouts, cancellation and malformed
 * answers end in an exception from raiseNetworkError.
 */
#include "Connection.h"

#include "EngineError.h"
#include "TlsChannel.h"
#include "Utils.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <iostream>
#include <memory>
#include <netdb.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

void bzeroStructure(void* p, int size) {
    std::memset(p, 0, static_cast<std::size_t>(size));
}

// Afterwards send and recv report EAGAIN where they would have waited, so callers poll for
// readiness.
int setNonBlockSocket(int sock) {
    return fcntl(sock, F_SETFL, O_NONBLOCK);
}

// MSG_NOSIGNAL everywhere: a peer that has already gone must not end the whole process with SIGPIPE.
void sendLine(int sock, std::string line, bool verbose) {
    line += "\n";
    send(sock, line.data(), line.size(), MSG_NOSIGNAL);
    if (verbose)
        std::cout << "sendLine: " << line;
}

void sendBinaryData(int sock, const char* data, long long size, bool verbose) {
    send(sock, data, static_cast<std::size_t>(size), MSG_NOSIGNAL);
    if (verbose)
        std::cout << "sendBinaryData ( " << size << " bytes)";
}

// Reads byte by byte so that nothing beyond the line leaves the socket; the rest is there for the
// next call. A zero byte is consumed but not returned. An error gives an empty string, even when
// part of a line had arrived.
std::string receiveLine(int sock, bool verbose) {
    std::string line;
    char c;
    for (;;) {
        const ssize_t got = recv(sock, &c, 1, 0);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return std::string();
        }
        if (got == 0 || c == '\0')
            return line;
        line += c;
        if (c == '\n') {
            if (verbose)
                std::cout << "readLine: " << line;
            return line;
        }
    }
}

namespace {

// Per thread, so silencing failures in one thread leaves the logging of the others as it was.
thread_local bool t_failuresUnlogged = false;

} // namespace

// Does not return normally, which fail relies on for its noreturn promise. Code after a call may
// therefore assume that the check passed.
void raiseNetworkError(const std::string& message) {
    // EngineError logs itself, so the quiet form is the standard library's.
    if (t_failuresUnlogged)
        throw std::runtime_error(message);
    Utils::dieErrorMessageToUser(message);
    throw EngineError(message);
}

// Remembers the earlier value so that scopes nest: when an inner one ends, the flag returns to
// true and the outer scope stays quiet.
NetworkFailuresUnlogged::NetworkFailuresUnlogged() : m_before(t_failuresUnlogged) {
    t_failuresUnlogged = true;
}

NetworkFailuresUnlogged::~NetworkFailuresUnlogged() {
    t_failuresUnlogged = m_before;
}

// Expects a non-blocking socket: connect then returns at once with EINPROGRESS and the poll below
// applies the timeout. On a blocking socket connect itself would wait, without regard to timeoutMs
// or cancelEvent.
void connectToServer2(const char* hostName, int sock, in_addr address, int port, int timeoutMs,
                      int cancelEvent) {
    const std::string failure = "error while connecting to server: could not connect to " +
                                std::string(hostName) + ":" + std::to_string(port) + ": ";
    sockaddr_in peer;
    bzeroStructure(&peer, sizeof peer);
    peer.sin_family = AF_INET;
    peer.sin_port = htons(static_cast<uint16_t>(port));
    peer.sin_addr = address;
    if (connect(sock, reinterpret_cast<const sockaddr*>(&peer), sizeof peer) == 0)
        return;
    if (errno != EINPROGRESS)
        raiseNetworkError(failure + std::strerror(errno));
    // The cancel descriptor sits last so that a count of 1 leaves it out when there is none.
    pollfd waiting[2] = {{sock, POLLOUT, 0}, {cancelEvent, POLLIN, 0}};
    const nfds_t count = cancelEvent >= 0 ? 2 : 1;
    int ready;
    while ((ready = poll(waiting, count, timeoutMs)) < 0 && errno == EINTR) {
    }
    // Checked before the socket's own result, so a cancellation wins when both arrive together.
    if (count == 2 && waiting[1].revents != 0)
        raiseNetworkError(failure + "cancelled");
    if (ready == 0)
        raiseNetworkError(failure + "timed out after " + std::to_string(timeoutMs) + " ms");
    // Becoming writable only says that the attempt is over, since a refused connection wakes the
    // poll too. SO_ERROR holds the actual outcome. When poll itself failed, the condition stops
    // before getsockopt, so errno is still the one poll set.
    int error = 0;
    socklen_t length = sizeof error;
    if (ready < 0 || getsockopt(sock, SOL_SOCKET, SO_ERROR, &error, &length) != 0)
        error = errno;
    if (error != 0)
        raiseNetworkError(failure + std::strerror(error));
}

bool breaksHeaderLine(const std::string& text) {
    // The explicit length 3 keeps the zero byte in the set; built from a plain C string, the set
    // would end before it.
    return text.find_first_of(std::string("\r\n\0", 3)) != std::string::npos;
}

namespace HTTPText {

// Takes off at most one "\n" and then one "\r", so CR LF and bare LF endings give the same text,
// while "a\r\r\n" keeps its first "\r".
std::string withoutLineEnd(const std::string& line) {
    std::size_t end = line.size();
    if (end > 0 && line[end - 1] == '\n')
        --end;
    if (end > 0 && line[end - 1] == '\r')
        --end;
    return line.substr(0, end);
}

std::string trimmed(const std::string& text) {
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos)
        return std::string();
    // For " a b " the first kept index is 1 and the last is 3, so three characters remain: "a b".
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

std::string lowerCase(std::string text) {
    // The lambda takes unsigned char because tolower is undefined for negative values other than
    // EOF, which a plain char above 127 can become.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

std::optional<std::size_t> parseLength(const std::string& text) {
    // Eighteen digits always fit 64 bits, so stoull cannot overflow. The digit check also turns
    // away signs and blanks, which stoull would accept: "-1" would wrap to a huge length.
    if (text.empty() || text.size() > 18 || text.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    return static_cast<std::size_t>(std::stoull(text));
}

} // namespace HTTPText

namespace {

using namespace HTTPText;

[[noreturn]] void fail(const std::string& what, const std::string& reason) {
    raiseNetworkError(what + ": " + reason);
}

// The bytes of one answer, pulled from the source through a buffer and counted against the cap.
class AnswerStream {
public:
    AnswerStream(const ByteSource& source, std::size_t maxBytes, const std::string& what)
        : m_source(source), m_maxBytes(maxBytes), m_what(what), m_buffer(16 * 1024) {}

    // One line with its "\n", or what came before the peer's close (empty when nothing did).
    std::string line() {
        std::string text;
        for (;;) {
            if (m_begin == m_end && !fill())
                return text;
            const char* start = m_buffer.data() + m_begin;
            const char* stop = static_cast<const char*>(std::memchr(start, '\n', m_end - m_begin));
            const std::size_t length =
                stop != nullptr ? static_cast<std::size_t>(stop - start) + 1 : m_end - m_begin;
            // Consuming before the append is fine: it only moves the indexes, and the bytes stay
            // in the buffer until the next fill. It also applies the cap first, so an endless line
            // without "\n" cannot grow past it.
            consume(length);
            text.append(start, length);
            if (stop != nullptr)
                return text;
        }
    }

    // Exactly count more bytes onto out; the peer closing first is an error.
    void take(std::size_t count, std::string& out) {
        // Written as a subtraction because m_used + count could overflow for a huge declared
        // length; m_used is at most m_maxBytes here. With a cap of 100 and 40 used, 60 more pass
        // and 61 fail. The test precedes reserve, so an oversized length allocates nothing.
        if (count > m_maxBytes - m_used)
            tooLarge();
        // Counts what out already holds, so successive chunks can be appended to one body.
        const std::size_t wanted = out.size() + count;
        out.reserve(wanted);
        while (out.size() < wanted) {
            if (m_begin == m_end && !fill())
                fail(m_what, "the connection closed " + std::to_string(wanted - out.size()) +
                                 " bytes before the end of the answer");
            const std::size_t length = std::min(wanted - out.size(), m_end - m_begin);
            out.append(m_buffer.data() + m_begin, length);
            consume(length);
        }
    }

    // For a body of undeclared length: the peer's close is its regular end, and only the cap and
    // the source's own failures stop it sooner.
    void takeToClose(std::string& out) {
        while (m_begin != m_end || fill()) {
            out.append(m_buffer.data() + m_begin, m_end - m_begin);
            consume(m_end - m_begin);
        }
    }

private:
    // Overwrites the buffer from its start, so it may be called only once everything in it has
    // been consumed. A source that returns 0 leaves the buffer empty and signals the close.
    bool fill() {
        m_begin = 0;
        m_end = m_source(m_buffer.data(), m_buffer.size());
        return m_end > 0;
    }

    // Counts bytes as they are used, not as they arrive: status lines, headers, chunk framing and
    // body all add up. An answer of exactly m_maxBytes still passes.
    void consume(std::size_t count) {
        m_begin += count;
        m_used += count;
        if (m_used > m_maxBytes)
            tooLarge();
    }

    [[noreturn]] void tooLarge() {
        fail(m_what, "the answer is larger than " + std::to_string(m_maxBytes) + " bytes");
    }

    // Held by reference, so the source must outlive the stream. A temporary passed to
    // readHTTPAnswer does, since it lives until that call's full expression ends.
    const ByteSource& m_source;
    std::size_t m_maxBytes;
    std::string m_what;
    std::vector<char> m_buffer;
    std::size_t m_begin = 0;
    std::size_t m_end = 0;
    std::size_t m_used = 0;
};

// The range is [from, to). An empty range or one running past the text is false, which lets
// parseStatusLine ask for three digits without checking the length first.
bool allDigits(const std::string& text, std::size_t from, std::size_t to) {
    if (from >= to || to > text.size())
        return false;
    return std::all_of(text.begin() + static_cast<long>(from), text.begin() + static_cast<long>(to),
                       [](unsigned char c) { return std::isdigit(c) != 0; });
}

// "HTTP/<major>.<minor> <three digits>", then the end or a blank and a reason text.
bool parseStatusLine(const std::string& line, int& status) {
    const std::string text = withoutLineEnd(line);
    if (text.compare(0, 5, "HTTP/") != 0)
        return false;
    // In "HTTP/1.1 200 OK" the dot is at 6, the blank at 8, the code at 9 to 11 and the next blank
    // at 12. "HTTP/1.1 2000" fails because position 12 holds a digit.
    const std::size_t dot = text.find('.', 5);
    const std::size_t blank = text.find(' ', 5);
    if (dot == std::string::npos || blank == std::string::npos || dot > blank || !allDigits(text, 5, dot) ||
        !allDigits(text, dot + 1, blank) || !allDigits(text, blank + 1, blank + 4))
        return false;
    if (text.size() > blank + 4 && text[blank + 4] != ' ')
        return false;
    // Codes start at 100; below, 0 would read as "no answer yet" to the caller.
    status = std::stoi(text.substr(blank + 1, 3));
    return status >= 100;
}

// An absent contentLength means that none was declared, which differs from a declared 0. Both
// fields may be set; readHTTPAnswer then goes by chunked.
struct Framing {
    bool chunked = false;
    std::optional<std::size_t> contentLength;
};

Framing readHeaders(AnswerStream& in, bool verbose, const std::string& what) {
    Framing framing;
    for (;;) {
        const std::string line = in.line();
        if (verbose)
            std::cout << "readLine: " << line;
        // Headers end with a blank line, so a line lacking its "\n" can only come from a close in
        // mid-header.
        if (line.empty() || line.back() != '\n')
            fail(what, "the connection closed inside the answer's headers");
        const std::string text = withoutLineEnd(line);
        if (text.empty())
            return framing;
        const std::size_t colon = text.find(':');
        // A line without a colon is passed over rather than refused.
        if (colon == std::string::npos)
            continue;
        const std::string name = lowerCase(trimmed(text.substr(0, colon)));
        const std::string value = trimmed(text.substr(colon + 1));
        if (name == "transfer-encoding") {
            // The last coding decides how the body ends; chunked is case-insensitive as every token.
            const std::size_t comma = value.rfind(',');
            framing.chunked =
                lowerCase(trimmed(comma == std::string::npos ? value : value.substr(comma + 1))) == "chunked";
        } else if (name == "content-length") {
            const std::optional<std::size_t> length = parseLength(value);
            // Repeating the same length is accepted, but two different ones leave the end of the
            // body undecided and fail.
            if (!length || (framing.contentLength && *framing.contentLength != *length))
                fail(what, "malformed Content-Length \"" + value + "\"");
            framing.contentLength = length;
        }
    }
}

// Hexadecimal digits, optionally followed by ";" and extensions, which are ignored.
std::size_t parseChunkSize(const std::string& line, const std::string& what) {
    if (line.empty())
        fail(what, "the connection closed before the last chunk");
    const std::string text = withoutLineEnd(line);
    // Without a ";" the find gives npos and the whole line is kept. "1A;x=1" leaves "1A", which is
    // 26 bytes. Up to 15 hexadecimal digits make 60 bits, so the conversion below cannot overflow.
    const std::string digits = trimmed(text.substr(0, text.find(';')));
    if (line.empty() || line.back() != '\n' || digits.empty() || digits.size() > 15 ||
        digits.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
        fail(what, "malformed chunk size \"" + text.substr(0, 40) + "\"");
    return static_cast<std::size_t>(std::stoull(digits, nullptr, 16));
}

// Each round reads a size line, that many bytes and a line end. "3\r\nabc\r\n0\r\n\r\n" gives the
// body "abc": the 0 ends the loop and the blank line ends the trailer.
void readChunkedBody(AnswerStream& in, std::string& body, const std::string& what) {
    for (;;) {
        const std::size_t size = parseChunkSize(in.line(), what);
        if (size == 0)
            break;
        in.take(size, body);
        // take stops right after the chunk's data, so anything but a bare line end here means that
        // the size and the data disagree.
        const std::string end = in.line();
        if (end != "\r\n" && end != "\n")
            fail(what, "a chunk of " + std::to_string(size) + " bytes is not followed by a line end");
    }
    // Trailer fields up to the blank line; a peer that closes instead has still sent the whole body.
    for (std::string line = in.line(); !line.empty() && withoutLineEnd(line) != ""; line = in.line()) {
    }
}

} // namespace

HTTPAnswer readHTTPAnswer(const ByteSource& source, std::size_t maxBytes, bool bodyExpected, bool verbose,
                          const std::string& what) {
    AnswerStream in(source, maxBytes, what);
    HTTPAnswer answer;
    Framing framing;
    // Interim 1xx answers are read and dropped until the final one arrives. The framing is
    // replaced each round, so headers of an interim answer do not affect the final body.
    do {
        const std::string statusLine = in.line();
        if (statusLine.empty())
            fail(what, "the server closed the connection without answering");
        if (verbose)
            std::cout << "readLine: " << statusLine;
        if (!parseStatusLine(statusLine, answer.status))
            fail(what, "the answer does not begin with an HTTP status line");
        framing = readHeaders(in, verbose, what);
    } while (answer.status >= 100 && answer.status < 200);

    // Such answers carry no body even when their headers declare a length; reading one would wait
    // for bytes that never come.
    if (!bodyExpected || answer.status == 204 || answer.status == 304)
        return answer;
    if (framing.chunked)
        readChunkedBody(in, answer.body, what);
    else if (framing.contentLength)
        in.take(*framing.contentLength, answer.body);
    else
        in.takeToClose(answer.body);
    if (verbose)
        std::cout << "readBody ( " << answer.body.size() << " bytes)" << std::endl;
    return answer;
}

namespace {

// The resolver's reentrant form: connections may be built on several threads at once.
std::optional<in_addr> lookUpHost(const char* hostName, int& errorCode) {
    hostent entry;
    hostent* found = nullptr;
    std::vector<char> scratch(1024);
    int result;
    // ERANGE means that the scratch space was too small for the host's data, so the lookup repeats
    // with twice as much.
    while ((result = gethostbyname_r(hostName, &entry, scratch.data(), scratch.size(), &found, &errorCode)) ==
           ERANGE)
        scratch.resize(scratch.size() * 2);
    // A failed lookup can also show as result 0 with found left null, so both are tested.
    if (result != 0 || found == nullptr || found->h_addr_list[0] == nullptr) {
        if (errorCode == 0)
            errorCode = HOST_NOT_FOUND;
        return std::nullopt;
    }
    in_addr address;
    // The entry points into scratch, which is freed on return, so the address is copied out. Only
    // the first address of the host is used.
    std::memcpy(&address, found->h_addr_list[0], sizeof address);
    return address;
}

} // namespace

Connection::Connection(const char* hostName, bool isIpAddress, int port, std::string& errorMessage,
                       bool verbose)
    : m_sock(socket(AF_INET, SOCK_STREAM, 0)), m_hostName(hostName), m_port(port), m_verbose(verbose) {
    // A failed lookup does not throw: it fills errorMessage and leaves m_address empty, and
    // connectToServer refuses later. On success errorMessage is left untouched. The socket exists
    // either way, and unconnect closes it.
    if (m_verbose)
        std::cout << "Getting ip " << m_hostName << "..." << std::flush;
    std::string error;
    if (isIpAddress) {
        in_addr address;
        if (inet_aton(hostName, &address) == 1)
            m_address = address;
        else
            error = "inet_aton failed";
    } else {
        int errorCode = 0;
        m_address = lookUpHost(hostName, errorCode);
        if (!m_address) {
            error = std::string("La connection a echoue. Verifiez votre connection Internet.\n") +
                    "Connection failed. Check your Internet connection.\n" + "Details of the failure :\n" +
                    "(he = gethostbyname(hostName)) == 0 failed: " + hstrerror(errorCode) +
                    " ; Server:" + m_hostName;
        }
    }
    if (m_verbose) {
        if (!error.empty())
            std::cout << "Error in connection: " << error << "\n";
        std::cout << "done." << std::endl;
    }
    if (!error.empty())
        errorMessage = error;
}

Connection::~Connection() {
    unconnect();
    m_address.reset();
}

void Connection::setTimeoutMs(int milliseconds) {
    // poll would take a negative timeout as no limit at all. A new value counts from the next
    // startDeadline; a deadline already running keeps its end.
    if (milliseconds <= 0)
        raiseNetworkError("setTimeoutMs: the timeout must be a positive number of milliseconds");
    m_timeoutMs = milliseconds;
}

void Connection::setMaxAnswerBytes(std::size_t bytes) {
    m_maxAnswerBytes = bytes;
}

int Connection::getLastStatusCode() const {
    return m_lastStatusCode;
}

void Connection::startDeadline() {
    // A fixed point in time instead of a timeout per wait, so a peer that trickles bytes cannot
    // prolong the exchange. The steady clock ignores changes to the system time.
    m_deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(m_timeoutMs);
}

// What is left of the exchange's deadline, at least 1 ms; past it the exchange has failed.
int Connection::remainingMs(const std::string& what) const {
    // Needs a deadline already started. Rounding up turns a remaining 0.3 ms into 1; rounded down
    // it would be 0 and count as expired.
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(*m_deadline - std::chrono::steady_clock::now()).count();
    if (left <= 0)
        fail(what, "timed out after " + std::to_string(m_timeoutMs) + " ms talking to " + m_hostName + ":" +
                       std::to_string(m_port));
    return static_cast<int>(left);
}

void Connection::setTls(bool enabled) {
    // Read only by connectToServer, so it has to be set before that call. Afterwards the presence
    // of m_tls decides how bytes travel.
    m_useTls = enabled;
}

void Connection::setCancelEvent(int event) {
    // A negative value means no cancellation. The descriptor is only polled here, neither read nor
    // closed, so once signalled it cancels later waits as well until its owner resets it.
    m_cancelEvent = event;
}

void Connection::waitFor(short events, const std::string& what) {
    pollfd watched[2] = {{m_sock, events, 0}, {m_cancelEvent, POLLIN, 0}};
    const nfds_t count = m_cancelEvent >= 0 ? 2 : 1;
    for (;;) {
        // The time left is worked out anew each round, so an interrupted poll does not restart the
        // full timeout. When poll runs out, the next round's remainingMs throws.
        const int ready = poll(watched, count, remainingMs(what));
        if (count == 2 && watched[1].revents != 0)
            fail(what, "cancelled");
        // Error and hang-up events also count as ready; the send or recv that follows then reports
        // what happened.
        if (ready > 0)
            return;
    }
}

void Connection::connectToServer() {
    if (m_verbose)
        std::cout << "Connecting to " << m_hostName << " on port " << m_port << " using socket " << m_sock
                  << "..." << std::flush;
    // Without an address the connect would silently go to 0.0.0.0, which Linux treats as this host.
    if (!m_address)
        raiseNetworkError("error while connecting to server: could not connect to " + m_hostName + ":" +
                          std::to_string(m_port) + ": the host name was not resolved");
    // This deadline also covers the handshake and the first request, since the page methods start
    // a new one only after a finished exchange or when none is set.
    startDeadline();
    // Non-blocking from here on, so that no step of the exchange can outlast its deadline.
    setNonBlockSocket(m_sock);
    connectToServer2(m_hostName.c_str(), m_sock, *m_address, m_port, remainingMs("connectToServer"),
                     m_cancelEvent);
    if (m_useTls)
        handshake();
    if (m_verbose)
        std::cout << "done." << std::endl;
}

namespace {

// Which way the socket must become ready before TLS can go on; 0 when it is not waiting.
short tlsWaitEvents(TlsChannel::Result result) {
    return result == TlsChannel::Result::WantRead    ? POLLIN
           : result == TlsChannel::Result::WantWrite ? POLLOUT
                                                     : 0;
}

} // namespace

void Connection::handshake() {
    const std::string what = "error while connecting to server: could not set up TLS with " + m_hostName +
                             ":" + std::to_string(m_port);
    m_tls = std::make_unique<TlsChannel>(m_sock, m_hostName);
    // On a non-blocking socket the handshake advances in steps: each call goes as far as it can,
    // then says which direction it waits for.
    for (;;) {
        const TlsChannel::Result result = m_tls->handshake();
        if (result == TlsChannel::Result::Done)
            return;
        if (const short events = tlsWaitEvents(result))
            waitFor(events, what);
        else
            fail(what, m_tls->error());
    }
}

void Connection::sendAll(const char* data, std::size_t size, const std::string& what) {
    if (m_sock < 0)
        fail(what, "the connection is closed");
    std::size_t sent = 0;
    while (sent < size) {
        if (m_tls) {
            std::size_t written = 0;
            // Tried before any wait, because only TLS knows which direction it needs; even a write
            // may first have to read. Bytes taken are added before the result is looked at, so
            // partial progress is not sent twice.
            const TlsChannel::Result result = m_tls->write(data + sent, size - sent, written);
            sent += written;
            if (const short events = tlsWaitEvents(result))
                waitFor(events, what);
            else if (result != TlsChannel::Result::Done)
                fail(what, "sending the request failed: " + m_tls->error());
            continue;
        }
        waitFor(POLLOUT, what);
        // send may take only part: if 600 of 1000 bytes go out, the next round starts at 600.
        // EAGAIN or EINTR simply leads back to the wait, still under the deadline.
        const ssize_t n = send(m_sock, data + sent, size - sent, MSG_NOSIGNAL);
        if (n >= 0)
            sent += static_cast<std::size_t>(n);
        else if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
            fail(what, std::string("sending the request failed: ") + std::strerror(errno));
    }
}

// Returns the number of bytes, 0 when the peer has closed, or -1 with the reason in m_ioError.
// Timeout and cancellation throw instead. This leaves each caller to choose what a read error
// means: receiver raises it, getSimplePage ends the page.
long long Connection::receiveSome(char* buffer, std::size_t size, const std::string& what) {
    if (m_sock < 0)
        fail(what, "the connection is closed");
    for (;;) {
        if (m_tls) {
            // Before any wait: TLS may already hold bytes that the socket no longer signals.
            std::size_t got = 0;
            const TlsChannel::Result result = m_tls->read(buffer, size, got);
            if (result == TlsChannel::Result::Done || result == TlsChannel::Result::Closed)
                return static_cast<long long>(got);
            if (const short events = tlsWaitEvents(result)) {
                waitFor(events, what);
                continue;
            }
            m_ioError = m_tls->error();
            return -1;
        }
        waitFor(POLLIN, what);
        const ssize_t n = recv(m_sock, buffer, size, 0);
        if (n >= 0)
            return n;
        if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
            m_ioError = std::strerror(errno);
            return -1;
        }
    }
}

ByteSource Connection::receiver(const std::string& what) {
    // Captures this, so the function must not outlive the Connection; what is copied and may go
    // out of scope.
    return [this, what](char* buffer, std::size_t size) -> std::size_t {
        const long long got = receiveSome(buffer, size, what);
        if (got < 0)
            fail(what, "receiving the answer failed: " + m_ioError);
        return static_cast<std::size_t>(got);
    };
}

// The returned string is allocated with new and belongs to the caller. Status codes such as 404 do
// not throw; they are read through getLastStatusCode.
std::string* Connection::getHTTPPage(const char* path, const PostArguments* postArguments, const char* data,
                                     long long dataSize, bool keepAlive, const std::string& method) {
    const std::string what = "getHTTPPage";
    if (breaksHeaderLine(method) || breaksHeaderLine(path) || breaksHeaderLine(m_hostName))
        raiseNetworkError(
            "getHTTPPage: a line break or zero byte in the method, path or host would forge headers");
    if (data != nullptr && dataSize < 0)
        raiseNetworkError("getHTTPPage: negative data size");
    // A keep-alive connection's later exchanges each get a deadline of their own.
    if (!m_deadline || m_exchangeDone)
        startDeadline();
    m_exchangeDone = false;
    // Cleared up front, so an exchange that throws leaves 0 rather than the status of an earlier
    // one.
    m_lastStatusCode = 0;
    if (m_verbose)
        std::cout << "Sending ..." << std::endl;
    // The lines go out together, so a request is one write rather than one per line. Each ends in
    // CR LF, as HTTP has it: strict servers refuse a bare line feed.
    std::string request;
    const auto line = [&](const std::string& text) {
        request += text + "\r\n";
        if (m_verbose)
            std::cout << "sendLine: " << text << "\n";
    };
    line(method + " " + path + " HTTP/1.0");
    line("Host: " + m_hostName);
    if (keepAlive)
        line("Connection: keep-alive");
    if (postArguments != nullptr) {
        std::string body;
        // Names and values go out unchanged, so the caller must already have encoded characters
        // such as "&" and "=". Arguments a=1 and b=2 give "a=1&b=2" and a length of 7.
        for (const auto& [name, value] : *postArguments) {
            if (!body.empty())
                body += "&";
            body += name + "=" + value;
        }
        line("Content-Length: " + Utils::intToString(static_cast<int64_t>(body.size())));
        line("Content-Type: application/x-www-form-urlencoded");
        line("");
        line(body);
    }
    if (data != nullptr) {
        // The full size: a Content-Length cut to 32 bits would misdescribe a body of 2 GiB or more.
        line("Content-Length: " + Utils::intToString(dataSize));
        line("Content-Type: application/data");
        line("");
        // The headers go out first and the data straight from the caller's buffer, which avoids
        // copying a large body into request. Clearing request keeps the final sendAll from
        // repeating the headers.
        sendAll(request.data(), request.size(), what);
        request.clear();
        sendAll(data, static_cast<std::size_t>(dataSize), what);
        if (m_verbose)
            std::cout << "sendBinaryData ( " << dataSize << " bytes)";
        line("");
    }
    // For a request without a body this is the blank line that ends the headers; without it the
    // server would go on waiting.
    line("");
    sendAll(request.data(), request.size(), what);
    if (m_verbose)
        std::cout << "End sending, waiting for response ..." << std::endl;
    const HTTPAnswer answer =
        readHTTPAnswer(receiver(what), m_maxAnswerBytes, method != "HEAD", m_verbose, what);
    m_lastStatusCode = answer.status;
    // Set only once the whole answer has been read; this is what gives the next exchange a fresh
    // deadline.
    m_exchangeDone = true;
    if (m_verbose)
        std::cout << "End response." << std::endl;
    return new std::string(answer.body);
}

std::string* Connection::getSimplePage(const char* request) {
    const std::string what = "getSimplePage";
    if (!m_deadline || m_exchangeDone)
        startDeadline();
    if (m_verbose)
        std::cout << "Sending ..." << std::endl;
    const std::string text(request);
    std::string wire;
    std::size_t start = 0;
    for (;;) {
        // min turns the npos of the last piece into the text's size. The piece after a final "\n"
        // is sent as well: "a" goes out as "a\n" and "a\n" as "a\n\n", each followed by the
        // closing zero byte.
        const std::size_t end = std::min(text.find('\n', start), text.size());
        wire += text.substr(start, end - start) + "\n";
        if (m_verbose)
            std::cout << "sendLine: " << text.substr(start, end - start) << "\n";
        if (end == text.size())
            break;
        start = end + 1;
    }
    wire += '\0';
    sendAll(wire.data(), wire.size(), what);
    if (m_verbose)
        std::cout << "sendBinaryData ( 1 bytes)"
                  << "End sending, waiting for response ..." << std::endl;

    // Lines as receiveLine gives them: a zero byte ends a line, and opening one it ends the answer.
    std::unique_ptr<std::string> page(new std::string());
    // Holds an unfinished line across blocks, since a line may begin in one read and end in
    // another.
    std::string line;
    char block[4096];
    for (;;) {
        const long long got = receiveSome(block, sizeof block, what);
        // A read error ends the page with the lines completed so far and drops the unfinished one,
        // whereas a regular close below keeps it.
        if (got < 0)
            break;
        if (got == 0) {
            *page += line;
            break;
        }
        bool ended = false;
        for (long long i = 0; i < got && !ended; ++i) {
            const char c = block[i];
            if (c == '\0') {
                // In "ab\0\0" the first zero byte ends the line "ab" and the second finds line
                // empty and ends the answer. After "ab\n" a single zero byte is enough.
                ended = line.empty();
                *page += line;
                line.clear();
                continue;
            }
            line += c;
            if (c == '\n') {
                if (m_verbose)
                    std::cout << "readLine: " << line;
                *page += line;
                line.clear();
            }
        }
        // The unfinished line counts too, so an answer without any "\n" is also held to the cap.
        // The check comes after each block, so page and line may exceed it by less than one block
        // before it throws.
        if (page->size() + line.size() > m_maxAnswerBytes)
            fail(what, "the answer is larger than " + std::to_string(m_maxAnswerBytes) + " bytes");
        if (ended)
            break;
    }
    if (m_verbose)
        std::cout << "End response." << std::endl;
    // Ownership passes to the caller only here; until then an exception frees the page.
    return page.release();
}
void Connection::unconnect() {
    // Idempotent: the destructor closes again after an explicit unconnect.
    if (m_sock < 0)
        return;
    if (m_verbose)
        std::cout << "Closing socket " << m_sock << "..." << std::flush;
    // The TLS channel works on this descriptor, so it must finish while the descriptor is still
    // open.
    if (m_tls) {
        m_tls->close();
        m_tls.reset();
    }
    close(m_sock);
    // Marks the connection closed, so sendAll and receiveSome refuse with a clear message and the
    // number, which the system may hand out again, is not closed twice.
    m_sock = -1;
    if (m_verbose)
        std::cout << "done." << std::endl;
}
