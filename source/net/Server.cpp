#include "Server.h"

#include "Connection.h"
#include "EngineError.h"
#include "Threading.h"
#include "Utils.h"

#include <algorithm>
#include <cerrno>
#include <iostream>
#include <memory>
#include <unistd.h>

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
    Utils::dieErrorMessageToUser("pb on bind for Server : " + name);
    return -1;
}

std::string readClientRequest(int sock, bool verbose, std::size_t maxBytes, bool& tooLong) {
    tooLong = false;
    std::string request;
    std::string line;
    char block[4096];
    for (;;) {
        const ssize_t got = recv(sock, block, sizeof block, 0);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return request;
        if (got == 0)
            return request + line;
        for (ssize_t i = 0; i < got; ++i) {
            const char c = block[i];
            if (c == '\0') {
                if (line.empty())
                    return request;
                request += line;
                line.clear();
                continue;
            }
            if (request.size() + line.size() >= maxBytes) {
                tooLong = true;
                return std::string();
            }
            line += c;
            if (c == '\n') {
                if (verbose)
                    std::cout << "readLine: " << line;
                request += line;
                line.clear();
            }
        }
    }
}

namespace {

void setSocketTimeout(int sock, int option, int milliseconds) {
    timeval limit;
    limit.tv_sec = milliseconds / 1000;
    limit.tv_usec = (milliseconds % 1000) * 1000;
    setsockopt(sock, SOL_SOCKET, option, &limit, sizeof limit);
}

} // namespace

Server::Server(std::string* (*callback)(const char*), int port, int acceptSleepMs, int nbClientSlots,
               bool verbose, int receiveTimeoutMs)
    : m_listenRecord(nullptr), m_stopRequested(false), m_acceptLoopFinished(false), m_verbose(verbose),
      m_acceptSleepMs(acceptSleepMs), m_nbClientSlots(nbClientSlots), m_callback(callback),
      m_nbResponsesInProgress(0), m_receiveTimeoutMs(receiveTimeoutMs) {
    // The thread entry points find their server through one pointer; a second server would steal it.
    if (handleSignalObject != nullptr)
        Utils::dieErrorMessageToUser("only one server may run at a time");
    if (m_verbose)
        std::cout << "Creating server ..." << std::flush;
    auto record = std::make_unique<ServerListenRecord>();
    bzeroStructure(record.get(), sizeof(ServerListenRecord));
    record->address.sin_addr.s_addr = htonl(0);
    record->address.sin_family = AF_INET;
    record->address.sin_port = htons(static_cast<uint16_t>(port));
    record->length = sizeof(sockaddr_in);
    record->socket = socket(AF_INET, SOCK_STREAM, 0);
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
        m_listenRecord = record.get();
        handleSignalObject = this;
        Threading::Thread::createThread(serverWorkWrapper, m_listenRecord);
    } catch (const EngineError&) {
        handleSignalObject = nullptr;
        close(record->socket);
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
    while (!m_acceptLoopFinished || m_nbResponsesInProgress > 0)
        Utils::sleepMs(1);
    close(m_listenRecord->socket);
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

int Server::work(void* listenRecord) {
    ServerListenRecord* record = static_cast<ServerListenRecord*>(listenRecord);
    const int count = std::max(m_nbClientSlots, 1);
    std::unique_ptr<std::atomic<int>[]> slots(new std::atomic<int>[count]);
    for (int i = 0; i < count; ++i)
        slots[i] = -1;
    // With every slot busy, checking again at once would spin a core until a client finishes.
    const unsigned busyWaitMs = static_cast<unsigned>(std::max(m_acceptSleepMs, 1));
    while (!m_stopRequested) {
        int i = 0;
        while (i < count && slots[i] != -1)
            ++i;
        if (i == count) {
            Utils::sleepMs(busyWaitMs);
            continue;
        }
        while (slots[i] == -1 && !m_stopRequested) {
            Utils::sleepMs(static_cast<unsigned>(std::max(m_acceptSleepMs, 0)));
            slots[i] = accept(record->socket, reinterpret_cast<sockaddr*>(&record->address), &record->length);
        }
        if (m_stopRequested) {
            // A client accepted just as the stop came would otherwise keep an open socket nobody serves.
            if (slots[i] != -1)
                close(slots[i]);
            break;
        }
        if (m_verbose)
            std::cout << "Accepting client ..." << std::flush << "creating a new thread (" << i << ")."
                      << std::endl;
        startClient(slots[i]);
    }
    // Client threads still free their entries in this table when they finish.
    while (m_nbResponsesInProgress > 0)
        Utils::sleepMs(1);
    return 0;
}

void Server::startClient(std::atomic<int>& slot) {
    setSocketTimeout(slot, SO_RCVTIMEO, m_receiveTimeoutMs);
    setSocketTimeout(slot, SO_SNDTIMEO, m_receiveTimeoutMs);
    // Counted before the thread starts, so the destructor cannot see zero while it is starting.
    ++m_nbResponsesInProgress;
    try {
        Threading::Thread::createThread(serverResponseWrapper, &slot);
    } catch (const EngineError&) {
        close(slot);
        slot = -1;
        --m_nbResponsesInProgress;
    }
}

int Server::response(void* slot) {
    std::atomic<int>& entry = *static_cast<std::atomic<int>*>(slot);
    const int sock = entry;
    if (m_verbose)
        std::cout << "Reading client message ... " << std::endl;
    // Read in blocks rather than a byte per call: what follows the end of the request is never used.
    bool tooLong = false;
    const std::string request = readClientRequest(sock, m_verbose, MAX_REQUEST_BYTES, tooLong);
    if (tooLong) {
        Utils::warningMessageToUser("a client request of more than " + std::to_string(MAX_REQUEST_BYTES) +
                                    " bytes was closed without an answer");
    } else {
        std::string* body = nullptr;
        try {
            body = m_callback(request.c_str());
        } catch (const EngineError&) {
            // Already logged; the client only loses its answer, the server keeps running.
        }
        if (body != nullptr) {
            const std::unique_ptr<char[]> length(Utils::itoa(static_cast<int>(body->size())));
            const std::string header = std::string("HTTP/1.1 200 OK\r\nContent-Length: ") + length.get() +
                                       "\r\n" + "Connection: close\r\n" + "Content-Type: text/html\r\n" +
                                       "\r\n";
            if (m_verbose)
                std::cout << "   Responding to client ... " << std::flush;
            send(sock, header.data(), header.size(), MSG_NOSIGNAL);
            send(sock, body->c_str(), body->size() + 1, MSG_NOSIGNAL);
            if (m_verbose)
                std::cout << "done." << std::endl;
            delete body;
        }
    }
    close(sock);
    entry = -1;
    if (m_verbose)
        std::cout << "done." << std::endl;
    --m_nbResponsesInProgress;
    return 0;
}
