#include "Server.h"

#include "Connection.h"
#include "EngineError.h"
#include "Threading.h"
#include "Utils.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <deque>
#include <exception>
#include <iostream>
#include <optional>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>
#include <vector>

Server* handleSignalObject = nullptr;

void* serverWorkWrapper(void* listenRecord) {
    Server* server = handleSignalObject;
    server->work(listenRecord);
    server->m_acceptLoopFinished = true;
    return nullptr;
}

void* serverResponseWrapper(void* slot) {
    handleSignalObject->response(slot);
    return nullptr;
}

int bind2(int sock, const sockaddr* address, unsigned int length) {
    if (bind(sock, address, length) == 0)
        return 0;
    const int error = errno;
    std::string name;
    switch (error) {
    case EBADF:
        name = "EBADF";
        break;
    case EINVAL:
        name = "EINVAL";
        break;
    case EADDRINUSE:
        name = "EADDRINUSE";
        break;
    case EADDRNOTAVAIL:
        name = "EADDRNOTAVAIL";
        break;
    default:
        break;
    }
    std::string where = "port ";
    if (address->sa_family == AF_INET && length >= sizeof(sockaddr_in)) {
        const sockaddr_in* ipv4 = reinterpret_cast<const sockaddr_in*>(address);
        char text[INET_ADDRSTRLEN] = "";
        inet_ntop(AF_INET, &ipv4->sin_addr, text, sizeof text);
        where += std::to_string(ntohs(ipv4->sin_port)) + " on " + text;
    } else {
        where += "unknown";
    }
    Utils::dieErrorMessageToUser("pb on bind for Server : " + name + (name.empty() ? "(" : " (") + where +
                                 ": " + std::strerror(error) + ")");
    return -1;
}

// ---- Request reading --------------------------------------------------------------------------

namespace {

// "<method> <target> HTTP/<digit>.<digit>": what every standard client sends first.
bool isRequestLine(const std::string& line) {
    const std::string text = HTTPText::withoutLineEnd(line);
    const std::size_t n = text.size();
    if (n < 13 || text.compare(n - 9, 6, " HTTP/") != 0 ||
        !std::isdigit(static_cast<unsigned char>(text[n - 3])) || text[n - 2] != '.' ||
        !std::isdigit(static_cast<unsigned char>(text[n - 1])))
        return false;
    const std::size_t blank = text.find(' ');
    return blank > 0 && blank < n - 10;
}

} // namespace

std::string HTTPRequest::header(const std::string& name) const {
    const std::string wanted = HTTPText::lowerCase(name);
    for (const auto& [key, value] : headers)
        if (HTTPText::lowerCase(key) == wanted)
            return value;
    return std::string();
}

std::optional<HTTPRequest> parseHTTPRequest(const std::string& head, std::string body) {
    if (head.find('\0') != std::string::npos)
        return std::nullopt;
    HTTPRequest request;
    std::size_t start = 0;
    bool first = true;
    while (start < head.size()) {
        const std::size_t end = std::min(head.find('\n', start), head.size());
        const std::string text = HTTPText::withoutLineEnd(head.substr(start, end - start + 1));
        start = end + 1;
        // A carriage return anywhere else could end a header line early for whatever reads it next.
        if (text.find('\r') != std::string::npos)
            return std::nullopt;
        if (first) {
            if (!isRequestLine(text))
                return std::nullopt;
            const std::size_t blank = text.find(' ');
            const std::size_t targetEnd = text.size() - 9;
            const std::string target = text.substr(blank + 1, targetEnd - blank - 1);
            if (target.empty() || target.find_first_of(" \t") != std::string::npos)
                return std::nullopt;
            request.method = text.substr(0, blank);
            const std::size_t question = target.find('?');
            request.path = target.substr(0, question);
            if (question != std::string::npos)
                request.query = target.substr(question + 1);
            first = false;
            continue;
        }
        if (text.empty())
            break;
        // Folded continuation lines are long obsolete; a name with blanks is no name.
        const std::size_t colon = text.find(':');
        if (colon == std::string::npos || colon == 0 || text.find_first_of(" \t") < colon)
            return std::nullopt;
        request.headers.emplace_back(text.substr(0, colon), HTTPText::trimmed(text.substr(colon + 1)));
    }
    if (first)
        return std::nullopt;
    request.body = std::move(body);
    return request;
}

ClientRequestReader::ClientRequestReader(std::size_t maxBytes, bool verbose, bool exact)
    : m_maxBytes(maxBytes), m_verbose(verbose), m_exact(exact) {}

ClientRequestReader::State ClientRequestReader::feed(const char* data, std::size_t size) {
    for (std::size_t i = 0; i < size && m_state == State::Reading; ++i) {
        const char c = data[i];
        if (m_inBody) {
            if (m_exact)
                m_body += c;
            else if (c != '\0')
                m_request += c;
            if (--m_bodyLeft == 0)
                m_state = State::Complete;
            continue;
        }
        if (c == '\0' && m_exact) {
            m_state = State::Malformed;
            break;
        }
        // A zero byte ends a line as the engine's line reader does, and opening one the request.
        if (c == '\0') {
            if (m_line.empty()) {
                m_state = State::Complete;
                break;
            }
            m_request += m_line;
            m_line.clear();
            continue;
        }
        if (m_request.size() + m_line.size() >= m_maxBytes) {
            m_state = State::TooLong;
            break;
        }
        m_line += c;
        if (c == '\n')
            endLine();
    }
    return m_state;
}

void ClientRequestReader::finishAtClose() {
    if (m_state != State::Reading)
        return;
    // An exact request is whole only by its own framing.
    if (m_exact) {
        m_state = State::Malformed;
        return;
    }
    m_request += m_line;
    m_line.clear();
    m_state = State::Complete;
}

void ClientRequestReader::endLine() {
    if (m_verbose)
        std::cout << "readLine: " << m_line;
    m_request += m_line;
    const std::string text = HTTPText::withoutLineEnd(m_line);
    m_line.clear();
    if (m_firstLine) {
        m_firstLine = false;
        m_standard = isRequestLine(text);
        if (m_exact && !m_standard)
            m_state = State::Malformed;
        return;
    }
    if (!m_standard)
        return;
    if (!text.empty()) {
        readHeader(text);
    } else if (m_bodyLeft > m_maxBytes - m_request.size()) {
        // Checked again here: the blank line itself may be what leaves no room for the body.
        m_state = State::TooLong;
    } else if (m_bodyLeft > 0) {
        m_inBody = true;
    } else {
        m_state = State::Complete;
    }
}

void ClientRequestReader::readHeader(const std::string& text) {
    const std::size_t colon = text.find(':');
    if (colon == std::string::npos)
        return;
    const std::string name = HTTPText::lowerCase(HTTPText::trimmed(text.substr(0, colon)));
    const std::string value = HTTPText::trimmed(text.substr(colon + 1));
    if (name == "transfer-encoding") {
        m_state = State::Unframed;
    } else if (name == "content-length") {
        const std::optional<std::size_t> length = HTTPText::parseLength(value);
        if (!length || (m_lengthSeen && *length != m_bodyLeft))
            m_state = State::Unframed;
        else if (*length > m_maxBytes - m_request.size())
            m_state = State::TooLong;
        else
            m_bodyLeft = *length;
        m_lengthSeen = true;
    }
}

// ---- Server -----------------------------------------------------------------------------------

namespace {

int createEvent() {
    const int event = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (event < 0)
        Utils::dieErrorMessageToUser("cannot create listen socket");
    return event;
}

void signalEvent(int event) {
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = write(event, &one, sizeof one);
}

int millisecondsUntil(std::chrono::steady_clock::time_point deadline) {
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    return static_cast<int>(std::clamp<long long>(left, 0, 24 * 3600 * 1000));
}

} // namespace

Server::Server(std::string* (*callback)(const char*), int port, int acceptSleepMs, int nbClientSlots,
               bool verbose, int requestTimeoutMs, const std::string& bindAddress)
    : m_listenRecord(nullptr), m_stopRequested(false), m_acceptLoopFinished(false), m_verbose(verbose),
      m_acceptSleepMs(acceptSleepMs), m_nbClientSlots(std::max(nbClientSlots, 1)), m_callback(callback),
      m_nbResponsesInProgress(0), m_requestTimeoutMs(requestTimeoutMs),
      m_slots(new ClientSlot[static_cast<std::size_t>(std::max(nbClientSlots, 1))]) {
    start(port, bindAddress);
}

Server::Server(RequestHandler handler, int port, int nbClientSlots, bool verbose, int requestTimeoutMs,
               const std::string& bindAddress)
    : m_listenRecord(nullptr), m_stopRequested(false), m_acceptLoopFinished(false), m_verbose(verbose),
      m_acceptSleepMs(0), m_nbClientSlots(std::max(nbClientSlots, 1)), m_callback(nullptr),
      m_handler(std::move(handler)), m_nbResponsesInProgress(0), m_requestTimeoutMs(requestTimeoutMs),
      m_slots(new ClientSlot[static_cast<std::size_t>(std::max(nbClientSlots, 1))]) {
    if (!m_handler)
        Utils::dieErrorMessageToUser("Server: the request handler is empty");
    start(port, bindAddress);
}

void Server::start(int port, const std::string& bindAddress) {
    // The thread entry points find their server through one pointer; a second server would steal it.
    if (handleSignalObject != nullptr)
        Utils::dieErrorMessageToUser("only one server may run at a time");
    if (m_verbose)
        std::cout << "Creating server ..." << std::flush;
    auto record = std::make_unique<ServerListenRecord>();
    bzeroStructure(record.get(), sizeof(ServerListenRecord));
    record->address.sin_addr.s_addr = htonl(0);
    if (!bindAddress.empty() && inet_aton(bindAddress.c_str(), &record->address.sin_addr) != 1)
        Utils::dieErrorMessageToUser("pb on bind for Server : not an IPv4 address: " + bindAddress);
    record->address.sin_family = AF_INET;
    record->address.sin_port = htons(static_cast<uint16_t>(port));
    record->length = sizeof(sockaddr_in);
    record->socket = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (record->socket < 0)
        Utils::dieErrorMessageToUser("cannot create listen socket");
    setNonBlockSocket(record->socket);
    // Answered clients leave the port in TIME_WAIT; a server restarted on it must still bind.
    const int reuse = 1;
    setsockopt(record->socket, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
    try {
        bind2(record->socket, reinterpret_cast<const sockaddr*>(&record->address), record->length);
        // A queue only as long as the slots loses clients under load: a full queue may reset them.
        if (listen(record->socket, SOMAXCONN) != 0)
            Utils::dieErrorMessageToUser("pb on listen for Server");
        m_stopEvent = createEvent();
        m_slotFreedEvent = createEvent();
        m_listenRecord = record.get();
        handleSignalObject = this;
        Threading::Thread::createThread(serverWorkWrapper, m_listenRecord);
    } catch (const EngineError&) {
        handleSignalObject = nullptr;
        close(record->socket);
        for (int event : {m_stopEvent, m_slotFreedEvent})
            if (event >= 0)
                close(event);
        throw;
    }
    record.release();
    if (m_verbose)
        std::cout << "done." << std::endl;
}

Server::~Server() {
    if (m_verbose)
        std::cout << "Closing server ..." << std::flush;
    m_stopRequested = true;
    signalEvent(m_stopEvent);
    while (!m_acceptLoopFinished || m_nbResponsesInProgress > 0)
        Utils::sleepMs(1);
    close(m_listenRecord->socket);
    close(m_stopEvent);
    close(m_slotFreedEvent);
    delete m_listenRecord;
    handleSignalObject = nullptr;
    if (m_verbose)
        std::cout << "done." << std::endl;
}

int Server::getPort() const {
    sockaddr_in bound;
    socklen_t length = sizeof bound;
    getsockname(m_listenRecord->socket, reinterpret_cast<sockaddr*>(&bound), &length);
    return ntohs(bound.sin_port);
}

// Accepted connections wait here, costing no thread, until their first bytes come; then they take
// the first free slot. A flood of silent connections can therefore not keep others waiting.
int Server::work(void* listenRecord) {
    ServerListenRecord* record = static_cast<ServerListenRecord*>(listenRecord);
    std::deque<WaitingConnection> waiting;
    std::vector<pollfd> watched;
    while (!m_stopRequested) {
        const bool slotFree = std::any_of(m_slots.get(), m_slots.get() + m_nbClientSlots,
                                          [](const ClientSlot& slot) { return slot.sock == -1; });
        watched.assign(
            {{m_stopEvent, POLLIN, 0}, {m_slotFreedEvent, POLLIN, 0}, {record->socket, POLLIN, 0}});
        // With every slot busy a connection that has sent bytes would wake the loop for nothing.
        if (slotFree)
            for (const WaitingConnection& connection : waiting)
                watched.push_back({connection.sock, POLLIN, 0});
        const int timeout = waiting.empty() ? -1 : millisecondsUntil(waiting.front().deadline);
        if (poll(watched.data(), watched.size(), timeout) < 0 && errno != EINTR)
            Utils::sleepMs(1);
        if (watched[0].revents != 0)
            break;
        if (watched[1].revents != 0) {
            uint64_t count;
            [[maybe_unused]] const ssize_t got = read(m_slotFreedEvent, &count, sizeof count);
        }
        // Ready connections in the order they came, while slots last.
        std::size_t kept = 0;
        for (std::size_t i = 0; i < waiting.size(); ++i) {
            const bool ready = 3 + i < watched.size() && watched[3 + i].revents != 0;
            if (!ready || !startClient(waiting[i]))
                waiting[kept++] = waiting[i];
        }
        waiting.resize(kept);
        if (watched[2].revents != 0) {
            for (int accepted = 0; accepted < 64; ++accepted) {
                const int sock = accept4(record->socket, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
                if (sock < 0)
                    break;
                waiting.push_back(
                    {sock, std::chrono::steady_clock::now() + std::chrono::milliseconds(m_requestTimeoutMs)});
                if (waiting.size() > MAX_WAITING_CONNECTIONS) {
                    close(waiting.front().sock);
                    waiting.pop_front();
                }
            }
        }
        while (!waiting.empty() && waiting.front().deadline <= std::chrono::steady_clock::now()) {
            close(waiting.front().sock);
            waiting.pop_front();
        }
    }
    for (const WaitingConnection& connection : waiting)
        close(connection.sock);
    return 0;
}

bool Server::startClient(const WaitingConnection& connection) {
    int i = 0;
    while (i < m_nbClientSlots && m_slots[i].sock != -1)
        ++i;
    if (i == m_nbClientSlots)
        return false;
    if (m_verbose)
        std::cout << "Accepting client ..." << std::flush << "creating a new thread (" << i << ")."
                  << std::endl;
    ClientSlot& slot = m_slots[i];
    slot.deadline = connection.deadline;
    slot.sock = connection.sock;
    // Counted before the thread starts, so the destructor cannot see zero while it is starting.
    ++m_nbResponsesInProgress;
    try {
        Threading::Thread::createThread(serverResponseWrapper, &slot);
    } catch (const EngineError&) {
        close(connection.sock);
        slot.sock = -1;
        --m_nbResponsesInProgress;
    }
    return true;
}

Server::Wait Server::waitFor(int sock, short events, TimePoint deadline) const {
    pollfd watched[2] = {{sock, events, 0}, {m_stopEvent, POLLIN, 0}};
    for (;;) {
        const int ready = poll(watched, 2, millisecondsUntil(deadline));
        if (ready < 0 && errno == EINTR)
            continue;
        if (watched[1].revents != 0)
            return Wait::Stopped;
        if (ready > 0)
            return Wait::Ready;
        if (std::chrono::steady_clock::now() >= deadline)
            return Wait::TimedOut;
    }
}

namespace {

const char* reasonPhrase(int status) {
    switch (status) {
    case 200:
        return "OK";
    case 201:
        return "Created";
    case 202:
        return "Accepted";
    case 204:
        return "No Content";
    case 301:
        return "Moved Permanently";
    case 302:
        return "Found";
    case 303:
        return "See Other";
    case 304:
        return "Not Modified";
    case 307:
        return "Temporary Redirect";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 408:
        return "Request Timeout";
    case 409:
        return "Conflict";
    case 411:
        return "Length Required";
    case 413:
        return "Content Too Large";
    case 429:
        return "Too Many Requests";
    case 500:
        return "Internal Server Error";
    case 501:
        return "Not Implemented";
    case 503:
        return "Service Unavailable";
    default:
        return status < 400 ? "OK" : status < 500 ? "Client Error" : "Server Error";
    }
}

std::string standardAnswer(int status, const std::string& contentType, const std::string& body,
                           bool headOnly) {
    std::string answer = "HTTP/1.1 " + std::to_string(status) + " " + reasonPhrase(status) + "\r\n";
    // These two carry no body at all, and so no length either.
    const bool bodiless = status == 204 || status == 304;
    if (!bodiless)
        answer += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    answer += "Connection: close\r\nContent-Type: " + contentType + "\r\n\r\n";
    if (!bodiless && !headOnly)
        answer += body;
    return answer;
}

std::string errorAnswer(int status) {
    return standardAnswer(status, "text/plain; charset=utf-8",
                          std::to_string(status) + " " + reasonPhrase(status) + "\n", false);
}

// Runs the game's code; whatever it throws is the game's fault, and costs only this answer.
bool guarded(const std::function<void()>& call, const std::string& who) {
    std::string message;
    try {
        call();
        return true;
    } catch (const EngineError& error) {
        message = error.getMessage();
    } catch (const std::exception& error) {
        message = error.what();
    } catch (...) {
        message = "an exception that is no std::exception";
    }
    Utils::warningMessageToUser(who + " failed: " + message + "; the client was answered 500");
    return false;
}

} // namespace

Server::Wait Server::feed(ClientRequestReader& reader, int sock, TimePoint deadline) {
    char block[4096];
    while (reader.state() == ClientRequestReader::State::Reading) {
        const Wait wait = waitFor(sock, POLLIN, deadline);
        if (wait != Wait::Ready)
            return wait;
        const ssize_t got = recv(sock, block, sizeof block, 0);
        if (got > 0)
            reader.feed(block, static_cast<std::size_t>(got));
        else if (got == 0)
            reader.finishAtClose();
        else if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
            break;
    }
    return Wait::Ready;
}

// False when the client is to get no answer: the server is stopping, or the request is too long
// or its end cannot be told. A read that fails or times out ends the request at its last whole line.
bool Server::readRequest(int sock, TimePoint deadline, std::string& request) {
    ClientRequestReader reader(MAX_REQUEST_BYTES, m_verbose);
    if (feed(reader, sock, deadline) == Wait::Stopped)
        return false;
    switch (reader.state()) {
    case ClientRequestReader::State::TooLong:
        Utils::warningMessageToUser("a client request of more than " + std::to_string(MAX_REQUEST_BYTES) +
                                    " bytes was closed without an answer");
        return false;
    case ClientRequestReader::State::Unframed:
        Utils::warningMessageToUser(
            "a client request whose body has no valid Content-Length was closed without an answer");
        return false;
    default:
        request = reader.request();
        return true;
    }
}

std::string Server::plainAnswer(const std::string& request) {
    std::unique_ptr<std::string> body;
    if (!guarded([&] { body.reset(m_callback(request.c_str())); }, "the server's callback"))
        return errorAnswer(500);
    if (!body) {
        Utils::warningMessageToUser("the server's callback returned no answer; the client was answered 500");
        return errorAnswer(500);
    }
    const std::unique_ptr<char[]> length(Utils::itoa(static_cast<int>(body->size())));
    std::string answer = std::string("HTTP/1.1 200 OK\r\nContent-Length: ") + length.get() + "\r\n" +
                         "Connection: close\r\n" + "Content-Type: text/html\r\n" + "\r\n";
    answer.append(body->c_str(), body->size() + 1);
    return answer;
}

// Empty when the server is stopping: that client gets no answer.
std::string Server::handledAnswer(int sock, TimePoint deadline) {
    ClientRequestReader reader(MAX_REQUEST_BYTES, m_verbose, true);
    if (feed(reader, sock, deadline) == Wait::Stopped)
        return std::string();
    switch (reader.state()) {
    case ClientRequestReader::State::TooLong:
        Utils::warningMessageToUser("a client request of more than " + std::to_string(MAX_REQUEST_BYTES) +
                                    " bytes was answered 413");
        return errorAnswer(413);
    case ClientRequestReader::State::Unframed:
        Utils::warningMessageToUser(
            "a client request whose body has no valid Content-Length was answered 411");
        return errorAnswer(411);
    case ClientRequestReader::State::Reading:
        return errorAnswer(408);
    default:
        break;
    }
    const std::optional<HTTPRequest> request = reader.state() == ClientRequestReader::State::Complete
                                                   ? parseHTTPRequest(reader.request(), reader.body())
                                                   : std::nullopt;
    if (!request)
        return errorAnswer(400);
    HTTPResponse response;
    if (!guarded([&] { response = m_handler(*request); }, "the server's request handler"))
        return errorAnswer(500);
    if (response.status < 200 || response.status > 599 || breaksHeaderLine(response.contentType)) {
        Utils::warningMessageToUser("the server's request handler answered status " +
                                    std::to_string(response.status) + " with content type \"" +
                                    response.contentType.substr(0, 80) + "\"; the client was answered 500");
        return errorAnswer(500);
    }
    return standardAnswer(response.status, response.contentType, response.body, request->method == "HEAD");
}

// Within the request timeout, shortened to the grace period once the server stops.
void Server::sendAnswer(int sock, const std::string& bytes) {
    TimePoint deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(m_requestTimeoutMs);
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        const Wait wait = waitFor(sock, POLLOUT, deadline);
        if (wait == Wait::TimedOut)
            return;
        if (wait == Wait::Stopped) {
            const TimePoint grace =
                std::chrono::steady_clock::now() + std::chrono::milliseconds(STOP_GRACE_MS);
            if (grace < deadline)
                deadline = grace;
            pollfd watched{sock, POLLOUT, 0};
            if (poll(&watched, 1, millisecondsUntil(deadline)) <= 0)
                continue;
        }
        const ssize_t n = send(sock, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n > 0)
            sent += static_cast<std::size_t>(n);
        else if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
            return;
    }
}

// Closing with unread bytes would reset the connection and could destroy the answer on its way,
// so the answer is followed by an end of sending and the client's own close is awaited, briefly.
void Server::lingerAndClose(int sock) {
    shutdown(sock, SHUT_WR);
    const TimePoint deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(LINGER_MS);
    char block[4096];
    while (waitFor(sock, POLLIN, deadline) == Wait::Ready) {
        const ssize_t got = recv(sock, block, sizeof block, 0);
        if (got == 0 || (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR))
            break;
    }
    close(sock);
}

int Server::response(void* slot) {
    ClientSlot& entry = *static_cast<ClientSlot*>(slot);
    const int sock = entry.sock;
    if (m_verbose)
        std::cout << "Reading client message ... " << std::endl;
    std::string answer;
    std::string request;
    if (m_handler)
        answer = handledAnswer(sock, entry.deadline);
    else if (readRequest(sock, entry.deadline, request))
        answer = plainAnswer(request);
    if (!answer.empty()) {
        if (m_verbose)
            std::cout << "   Responding to client ... " << std::flush;
        sendAnswer(sock, answer);
        if (m_verbose)
            std::cout << "done." << std::endl;
    }
    lingerAndClose(sock);
    entry.sock = -1;
    signalEvent(m_slotFreedEvent);
    if (m_verbose)
        std::cout << "done." << std::endl;
    --m_nbResponsesInProgress;
    return 0;
}
