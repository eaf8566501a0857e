/*
 * Serves HTTP clients on one port with one accept thread and one short-lived thread per client
 * being answered. The accept loop polls the listening socket, the connections still without a slot
 * and those refused, and passes a connection with bytes to a free slot. That slot's thread reads
 * the request, runs the game's code, sends the answer, lingers and closes. A slot is free while
 * its sock is -1: only the accept thread takes one, and only its client thread or a failed thread
 * start gives it back. Two eventfds wake sleeping polls, one for stopping, one for a freed slot.
 */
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

// Null also means that no server is running: start() refuses to go on otherwise. It is set before
// the first thread is created and cleared once the last one has finished with the server.
Server* handleSignalObject = nullptr;

void* serverWorkWrapper(void* listenRecord) {
    Server* server = handleSignalObject;
    server->work(listenRecord);
    // Must stay the last use of the server on this thread, because the destructor may go on and
    // release everything as soon as it reads true.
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
    // Saved at once, since the calls that build the message below may change errno.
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

// ---- Server -----------------------------------------------------------------------------------

namespace {

int createEvent() {
    // Non-blocking, so a read with nothing signalled returns at once. Signals add up in the
    // counter, so several slots freed together can cost the accept loop a single wake-up.
    const int event = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (event < 0)
        Utils::dieErrorMessageToUser("cannot create listen socket");
    return event;
}

void signalEvent(int event) {
    // An eventfd takes writes of eight bytes, hence the 64-bit value.
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = write(event, &one, sizeof one);
}

int millisecondsUntil(std::chrono::steady_clock::time_point deadline) {
    // Rounded up, because 0.3 ms left would otherwise become a timeout of 0 and the caller would
    // spin until the deadline. A deadline already past gives 0, and the upper bound of one day
    // keeps the value within an int.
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
      m_headerTimeoutMs(std::max(requestTimeoutMs / 4, 1)),
      m_slots(new ClientSlot[static_cast<std::size_t>(std::max(nbClientSlots, 1))]) {
    start(port, bindAddress);
}

Server::Server(RequestHandler handler, int port, int nbClientSlots, bool verbose, int requestTimeoutMs,
               const std::string& bindAddress)
    : m_listenRecord(nullptr), m_stopRequested(false), m_acceptLoopFinished(false), m_verbose(verbose),
      m_acceptSleepMs(0), m_nbClientSlots(std::max(nbClientSlots, 1)), m_callback(nullptr),
      m_handler(std::move(handler)), m_nbResponsesInProgress(0), m_requestTimeoutMs(requestTimeoutMs),
      m_headerTimeoutMs(std::max(requestTimeoutMs / 4, 1)),
      m_slots(new ClientSlot[static_cast<std::size_t>(std::max(nbClientSlots, 1))]) {
    // The handler was moved into the member, so the member is what gets tested, and before start()
    // opens anything.
    if (!m_handler)
        Utils::dieErrorMessageToUser("Server: the request handler is empty");
    start(port, bindAddress);
}

void Server::start(int port, const std::string& bindAddress) {
#ifdef __EMSCRIPTEN__
    (void)port;
    (void)bindAddress;
    Utils::dieErrorMessageToUser("Server: the HTTP server runs on the desktop only: a web page cannot "
                                 "accept connections");
#endif
    // The thread entry points find their server through one pointer; a second server would steal it.
    if (handleSignalObject != nullptr)
        Utils::dieErrorMessageToUser("only one server may run at a time");
    if (m_verbose)
        std::cout << "Creating server ..." << std::flush;
    auto record = std::make_unique<ServerListenRecord>();
    bzeroStructure(record.get(), sizeof(ServerListenRecord));
    // Zero is the address of every interface; it stays when bindAddress is empty and is
    // overwritten by inet_aton otherwise.
    record->address.sin_addr.s_addr = htonl(0);
    if (!bindAddress.empty() && inet_aton(bindAddress.c_str(), &record->address.sin_addr) != 1)
        Utils::dieErrorMessageToUser("pb on bind for Server : not an IPv4 address: " + bindAddress);
    record->address.sin_family = AF_INET;
    record->address.sin_port = htons(static_cast<uint16_t>(port));
    record->length = sizeof(sockaddr_in);
    record->socket = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (record->socket < 0)
        Utils::dieErrorMessageToUser("cannot create listen socket");
    // The accept loop takes clients until accept4 fails, so this socket must not block: with an
    // empty queue that call would hang, deaf to the stop event.
    setNonBlockSocket(record->socket);
    // Answered clients leave the port in TIME_WAIT; a server restarted on it must still bind.
    const int reuse = 1;
    setsockopt(record->socket, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
    // From here on the socket is open, so whatever raises EngineError must pass through the
    // handler below. The destructor does not run for a constructor that throws.
    try {
        bind2(record->socket, reinterpret_cast<const sockaddr*>(&record->address), record->length);
        // A queue only as long as the slots loses clients under load: a full queue may reset them.
        if (listen(record->socket, SOMAXCONN) != 0)
            Utils::dieErrorMessageToUser("pb on listen for Server");
        m_stopEvent = createEvent();
        m_slotFreedEvent = createEvent();
        m_listenRecord = record.get();
        // Set before the thread is created, as serverWorkWrapper reads it straight away.
        handleSignalObject = this;
        Threading::Thread::createThread(serverWorkWrapper, m_listenRecord);
    } catch (const EngineError&) {
        handleSignalObject = nullptr;
        close(record->socket);
        // Both start at -1, so only the events that were really created are closed.
        for (int event : {m_stopEvent, m_slotFreedEvent})
            if (event >= 0)
                close(event);
        throw;
    }
    // The accept thread is running and uses the record, so from here it belongs to m_listenRecord
    // and the destructor deletes it.
    record.release();
    if (m_verbose)
        std::cout << "done." << std::endl;
}

Server::~Server() {
    if (m_verbose)
        std::cout << "Closing server ..." << std::flush;
    // The stop event is never read, so it stays readable and ends the waits of the accept loop and
    // of every client thread, including waits that begin later.
    m_stopRequested = true;
    signalEvent(m_stopEvent);
    // Only the accept thread raises the count, so once its loop has finished the count can only
    // fall, and zero is final. Closing the descriptors earlier could pull them from under a thread
    // still using them.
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
    // Asks the system rather than the record, whose port is still 0 when the system was left to
    // choose one.
    getsockname(m_listenRecord->socket, reinterpret_cast<sockaddr*>(&bound), &length);
    return ntohs(bound.sin_port);
}

void Server::setMaxRequestBytes(std::size_t bytes) {
    m_maxRequestBytes = bytes;
}

void Server::setHeaderTimeoutMs(int milliseconds) {
    // With a request timeout of 10000, a value of 0 becomes 1 and 20000 becomes 10000. The inner
    // max keeps the upper bound from falling below the lower one, which std::clamp does not allow.
    m_headerTimeoutMs = std::clamp(milliseconds, 1, std::max(m_requestTimeoutMs, 1));
}

namespace {

// Whether a waiting connection has sent anything, without taking it.
bool hasSentBytes(int sock) {
    char c;
    // A peer that has closed without sending gives 0 and a failed connection gives -1, so both
    // count as silent.
    return recv(sock, &c, 1, MSG_PEEK | MSG_DONTWAIT) > 0;
}

// Reads what the client has sent, a mebibyte at most a call so that a client sending without end
// cannot hold the accept loop; false once it has closed (or the connection failed).
bool drainStillOpen(int sock) {
    char block[4096];
    for (int reads = 0; reads < 256; ++reads) {
        const ssize_t got = recv(sock, block, sizeof block, MSG_DONTWAIT);
        if (got <= 0)
            return got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR);
    }
    // More may be left to read; the socket then stays readable and the next poll brings the loop
    // back here.
    return true;
}

} // namespace

// Accepted connections wait here, costing no thread, until their first bytes come; then they take
// the first free slot. A flood of silent connections can therefore not keep others waiting, and a
// request that has come whole is never closed unanswered to make room for them.
int Server::work(void* listenRecord) {
    ServerListenRecord* record = static_cast<ServerListenRecord*>(listenRecord);
    std::deque<WaitingConnection> waiting;
    // Refused with a 503, until the client closes or the linger time is over.
    std::deque<WaitingConnection> closing;
    std::vector<pollfd> watched;
    while (!m_stopRequested) {
        // Only this thread takes slots, so one seen free stays free until startClient() uses it. A
        // slot freed just after this check has its event written, which makes the poll below
        // return at once.
        const bool slotFree = std::any_of(m_slots.get(), m_slots.get() + m_nbClientSlots,
                                          [](const ClientSlot& slot) { return slot.sock == -1; });
        // The positions matter further down: 0 is the stop event, 1 the freed slot, 2 the
        // listening socket, then the closing connections from 3, then the waiting ones. With two
        // closing, waiting[0] is at index 5.
        watched.assign(
            {{m_stopEvent, POLLIN, 0}, {m_slotFreedEvent, POLLIN, 0}, {record->socket, POLLIN, 0}});
        for (const WaitingConnection& connection : closing)
            watched.push_back({connection.sock, POLLIN, 0});
        const std::size_t firstWaiting = watched.size();
        // With every slot busy a connection that has sent bytes would wake the loop for nothing.
        if (slotFree)
            for (const WaitingConnection& connection : waiting)
                watched.push_back({connection.sock, POLLIN, 0});
        // Each queue adds the same time span to every entry as it joins, so its front is always
        // the first to expire and comparing the two fronts is enough. With both queues empty the
        // poll waits without limit.
        std::optional<TimePoint> next;
        if (!waiting.empty())
            next = waiting.front().deadline;
        if (!closing.empty() && (!next || closing.front().deadline < *next))
            next = closing.front().deadline;
        // After a failed poll no revents are set, so the pass below only handles deadlines; the
        // short sleep keeps a lasting failure from spinning.
        if (poll(watched.data(), watched.size(), next ? millisecondsUntil(*next) : -1) < 0 && errno != EINTR)
            Utils::sleepMs(1);
        if (watched[0].revents != 0)
            break;
        if (watched[1].revents != 0) {
            // Reading resets the counter; left unread, it would make every later poll return at
            // once.
            uint64_t count;
            [[maybe_unused]] const ssize_t got = read(m_slotFreedEvent, &count, sizeof count);
        }
        // Ready connections in the order they came, while slots last.
        std::size_t kept = 0;
        // Compacts in place: kept never passes i, so no unread entry is overwritten. If the second
        // of three is started, the third moves to index 1 and the resize leaves two. A connection
        // that finds no slot keeps its place.
        for (std::size_t i = 0; i < waiting.size(); ++i) {
            // The bounds test covers a pass in which no slot was free and the waiting connections
            // were left out of watched.
            const bool ready = firstWaiting + i < watched.size() && watched[firstWaiting + i].revents != 0;
            if (!ready || !startClient(waiting[i]))
                waiting[kept++] = waiting[i];
        }
        waiting.resize(kept);
        kept = 0;
        for (std::size_t i = 0; i < closing.size(); ++i) {
            if (watched[3 + i].revents != 0 && !drainStillOpen(closing[i].sock))
                close(closing[i].sock);
            else
                closing[kept++] = closing[i];
        }
        closing.resize(kept);
        if (watched[2].revents != 0) {
            // Limited per pass so that a rush of new clients cannot hold up slots and deadlines.
            // Those left in the queue keep the listening socket readable for the next pass.
            for (int accepted = 0; accepted < 64; ++accepted) {
                // Client sockets are non-blocking too, so a recv or send after a misleading poll
                // fails with EAGAIN instead of sleeping past the deadline and the stop event.
                const int sock = accept4(record->socket, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
                if (sock < 0)
                    break;
                // How long it may wait for a slot; its request's own time starts when it gets one.
                waiting.push_back(
                    {sock, std::chrono::steady_clock::now() + std::chrono::milliseconds(m_requestTimeoutMs)});
                if (waiting.size() > MAX_WAITING_CONNECTIONS)
                    makeRoom(waiting, closing);
            }
        }
        const TimePoint now = std::chrono::steady_clock::now();
        while (!waiting.empty() && waiting.front().deadline <= now) {
            if (hasSentBytes(waiting.front().sock))
                refuse(waiting.front().sock, closing);
            else
                close(waiting.front().sock);
            waiting.pop_front();
        }
        while (!closing.empty() && closing.front().deadline <= now) {
            close(closing.front().sock);
            closing.pop_front();
        }
    }
    // Reached only when stopping. These connections never had a slot, so no client thread will
    // close them.
    for (const WaitingConnection& connection : waiting)
        close(connection.sock);
    for (const WaitingConnection& connection : closing)
        close(connection.sock);
    return 0;
}

void Server::makeRoom(std::deque<WaitingConnection>& waiting, std::deque<WaitingConnection>& closing) {
    for (auto connection = waiting.begin(); connection != waiting.end(); ++connection) {
        if (!hasSentBytes(connection->sock)) {
            close(connection->sock);
            // Erasing invalidates the iterator, so the function must return here. One removal is
            // enough, as the caller checks the bound after each accepted connection.
            waiting.erase(connection);
            return;
        }
    }
    refuse(waiting.back().sock, closing);
    waiting.pop_back();
}

// False means only that no slot is free and the connection must go on waiting. A thread that could
// not be created still gives true, because the socket is closed by then and must leave the queue.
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
    const TimePoint now = std::chrono::steady_clock::now();
    // Both deadlines are set before the thread exists, since it reads them without a lock. By
    // default a request timeout of 10000 gives 2500 ms for the head and 10000 for the whole,
    // counted from now and not from the accept.
    slot.headDeadline = now + std::chrono::milliseconds(std::min<int>(m_headerTimeoutMs, m_requestTimeoutMs));
    slot.deadline = now + std::chrono::milliseconds(m_requestTimeoutMs);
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
        // Checked before the socket, so a client that keeps sending cannot hide the stop request.
        if (watched[1].revents != 0)
            return Wait::Stopped;
        // Also covers a hang-up or an error on the socket; the caller's recv or send then reports
        // it.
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
        // An unlisted status gets the phrase of its range: 206 gives "OK", 418 "Client Error" and
        // 502 "Server Error".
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
    // The content type is copied in as it is, so a caller must have ruled out line breaks;
    // handledAnswer() does so for what the handler returns.
    answer += "Connection: close\r\nContent-Type: " + contentType + "\r\n\r\n";
    // A HEAD answer keeps the Content-Length of the body it leaves out.
    if (!bodiless && !headOnly)
        answer += body;
    return answer;
}

std::string errorAnswer(int status) {
    // For 503 the body is "503 Service Unavailable" and a newline, with a Content-Length of 24.
    return standardAnswer(status, "text/plain; charset=utf-8",
                          std::to_string(status) + " " + reasonPhrase(status) + "\n", false);
}

// Runs the game's code; whatever it throws is the game's fault, and costs only this answer.
bool guarded(const std::function<void()>& call, const std::string& who) {
    // Nothing may be thrown past this function: response() would be left before it closes the
    // socket, frees the slot and lowers the count the destructor waits for. The warning already
    // says 500, so a caller must send that on false.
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

// Answers before closing, so that the client learns it was the server's load and may try again;
// what it sent is read first, as closing with unread bytes would reset the connection.
void Server::refuse(int sock, std::deque<WaitingConnection>& closing) {
    drainStillOpen(sock);
    const std::string answer = errorAnswer(503);
    // Tried once without waiting, because this runs on the accept thread, where one slow client
    // would delay all the others.
    [[maybe_unused]] const ssize_t sent =
        send(sock, answer.data(), answer.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    shutdown(sock, SHUT_WR);
    closing.push_back({sock, std::chrono::steady_clock::now() + std::chrono::milliseconds(LINGER_MS)});
}

Server::Wait Server::feed(ClientRequestReader& reader, int sock, const ClientSlot& slot) {
    char block[4096];
    while (reader.state() == ClientRequestReader::State::Reading) {
        // Chosen anew for each read: until the head is in, the earlier deadline holds, and after
        // that the body has what remains of the whole request's time.
        const TimePoint deadline =
            reader.headRead() ? slot.deadline : std::min(slot.headDeadline, slot.deadline);
        const Wait wait = waitFor(sock, POLLIN, deadline);
        if (wait != Wait::Ready)
            return wait;
        // Zero means the peer has closed, and the reader settles what it has. A passing error
        // leads to another wait; any other leaves the state at Reading, which the callers treat
        // like a missed deadline.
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
bool Server::readRequest(int sock, const ClientSlot& slot, std::string& request) {
    // Read once, so the reader and the warning use the same limit even if setMaxRequestBytes() is
    // called meanwhile.
    const std::size_t maxBytes = m_maxRequestBytes;
    ClientRequestReader reader(maxBytes, m_verbose);
    if (feed(reader, sock, slot) == Wait::Stopped)
        return false;
    switch (reader.state()) {
    case ClientRequestReader::State::TooLong:
        Utils::warningMessageToUser("a client request of more than " + std::to_string(maxBytes) +
                                    " bytes was closed without an answer");
        return false;
    case ClientRequestReader::State::Unframed:
        Utils::warningMessageToUser(
            "a client request whose body has no valid Content-Length was closed without an answer");
        return false;
    default:
        // Also reached in state Reading, after a timeout or a failed read; the text is then the
        // complete lines so far, possibly none.
        request = reader.request();
        return true;
    }
}

std::string Server::plainAnswer(const std::string& request) {
    std::unique_ptr<std::string> body;
    // The callback gives up ownership of its string, which is deleted here and so must come from
    // new.
    if (!guarded([&] { body.reset(m_callback(request.c_str())); }, "the server's callback"))
        return errorAnswer(500);
    if (!body) {
        Utils::warningMessageToUser("the server's callback returned no answer; the client was answered 500");
        return errorAnswer(500);
    }
    const std::unique_ptr<char[]> length(Utils::itoa(static_cast<int>(body->size())));
    std::string answer = std::string("HTTP/1.1 200 OK\r\nContent-Length: ") + length.get() + "\r\n" +
                         "Connection: close\r\n" + "Content-Type: text/html\r\n" + "\r\n";
    // The extra byte is the string's closing zero. Content-Length does not count it: "abc" is
    // announced as 3 and followed by 4 bytes.
    answer.append(body->c_str(), body->size() + 1);
    return answer;
}

// Empty when the server is stopping: that client gets no answer.
std::string Server::handledAnswer(int sock, const ClientSlot& slot) {
    const std::size_t maxBytes = m_maxRequestBytes;
    // Reads exactly, so the body keeps its zero bytes and is held apart from the head for
    // parseHTTPRequest().
    ClientRequestReader reader(maxBytes, m_verbose, true);
    if (feed(reader, sock, slot) == Wait::Stopped)
        return std::string();
    switch (reader.state()) {
    case ClientRequestReader::State::TooLong:
        Utils::warningMessageToUser("a client request of more than " + std::to_string(maxBytes) +
                                    " bytes was answered 413");
        return errorAnswer(413);
    case ClientRequestReader::State::Unframed:
        Utils::warningMessageToUser(
            "a client request whose body has no valid Content-Length was answered 411");
        return errorAnswer(411);
    case ClientRequestReader::State::Reading:
        // Still Reading after feed() means the deadline passed or a read failed before the request
        // was whole.
        return errorAnswer(408);
    default:
        break;
    }
    // A malformed request skips the parser and ends in the same 400 as one the parser turns down.
    const std::optional<HTTPRequest> request = reader.state() == ClientRequestReader::State::Complete
                                                   ? parseHTTPRequest(reader.request(), reader.body())
                                                   : std::nullopt;
    if (!request)
        return errorAnswer(400);
    HTTPResponse response;
    if (!guarded([&] { response = m_handler(*request); }, "the server's request handler"))
        return errorAnswer(500);
    // A status in the 100s is only an interim answer in HTTP, and the client would go on waiting
    // for the real one.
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
        // May take only part of the answer: if 4096 of 10000 bytes go out, the next round starts
        // at 4096 with 5904 left. MSG_NOSIGNAL turns a client that has gone into an error here,
        // where SIGPIPE could end the process.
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
    // The deadline is fixed before the loop, so a client that keeps sending does not extend it.
    // What arrives is thrown away, and a stopping server ends the wait at once.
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
        answer = handledAnswer(sock, entry);
    else if (readRequest(sock, entry, request))
        answer = plainAnswer(request);
    // Empty means that the client gets no answer; the connection is still shut down and closed
    // below.
    if (!answer.empty()) {
        if (m_verbose)
            std::cout << "   Responding to client ... " << std::flush;
        sendAnswer(sock, answer);
        if (m_verbose)
            std::cout << "done." << std::endl;
    }
    lingerAndClose(sock);
    // The order counts. The socket is closed first, as the slot may be taken again from here on.
    // The slot is freed before the signal, or the accept loop could wake, find it busy and sleep
    // again.
    entry.sock = -1;
    signalEvent(m_slotFreedEvent);
    if (m_verbose)
        std::cout << "done." << std::endl;
    // Comes after the last use of the server's members: at zero the destructor may close the
    // events and free the slots.
    --m_nbResponsesInProgress;
    return 0;
}
