#include "Connection.h"

#include "Utils.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <iostream>
#include <netdb.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

void bzeroStructure(void* p, int size) {
    std::memset(p, 0, static_cast<std::size_t>(size));
}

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

void connectToServer2(const char* hostName, int sock, in_addr address, int port) {
    (void)hostName;
    sockaddr_in peer;
    bzeroStructure(&peer, sizeof peer);
    peer.sin_family = AF_INET;
    peer.sin_port = htons(static_cast<uint16_t>(port));
    peer.sin_addr = address;
    if (connect(sock, reinterpret_cast<const sockaddr*>(&peer), sizeof peer) != 0)
        Utils::dieErrorMessageToUser("error while connecting to server");
}

std::string* readHTTPResponseBody(int sock, bool verbose) {
    std::string* body = new std::string();
    bool inBody = false;
    bool chunked = false;
    for (std::string line = receiveLine(sock, verbose); !line.empty(); line = receiveLine(sock, verbose)) {
        if (inBody) {
            *body += line;
        } else if (line == "Transfer-Encoding: chunked\r\n" || line == "Transfer-Encoding: chunked\n") {
            chunked = true;
        } else if (line == "\r\n" || line == "\n") {
            inBody = true;
            if (chunked)
                receiveLine(sock, verbose);
        }
    }
    return body;
}

bool breaksHeaderLine(const std::string& text) {
    return text.find_first_of(std::string("\r\n\0", 3)) != std::string::npos;
}

namespace {

// The resolver's reentrant form: connections may be built on several threads at once.
std::optional<in_addr> lookUpHost(const char* hostName, int& errorCode) {
    hostent entry;
    hostent* found = nullptr;
    std::vector<char> scratch(1024);
    int result;
    while ((result = gethostbyname_r(hostName, &entry, scratch.data(), scratch.size(), &found, &errorCode)) ==
           ERANGE)
        scratch.resize(scratch.size() * 2);
    if (result != 0 || found == nullptr || found->h_addr_list[0] == nullptr) {
        if (errorCode == 0)
            errorCode = HOST_NOT_FOUND;
        return std::nullopt;
    }
    in_addr address;
    std::memcpy(&address, found->h_addr_list[0], sizeof address);
    return address;
}

} // namespace

Connection::Connection(const char* hostName, bool isIpAddress, int port, std::string& errorMessage,
                       bool verbose)
    : m_sock(socket(AF_INET, SOCK_STREAM, 0)), m_hostName(hostName), m_port(port), m_verbose(verbose) {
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

void Connection::connectToServer() {
    if (m_verbose)
        std::cout << "Connecting to " << m_hostName << " on port " << m_port << " using socket " << m_sock
                  << "..." << std::flush;
    // Without an address the connect would silently go to 0.0.0.0, which Linux treats as this host.
    if (!m_address)
        Utils::dieErrorMessageToUser("error while connecting to server");
    connectToServer2(m_hostName.c_str(), m_sock, *m_address, m_port);
    if (m_verbose)
        std::cout << "done." << std::endl;
}

std::string* Connection::getHTTPPage(const char* path, const PostArguments* postArguments, const char* data,
                                     long long dataSize, bool keepAlive, const std::string& method) {
    if (breaksHeaderLine(method) || breaksHeaderLine(path) || breaksHeaderLine(m_hostName))
        Utils::dieErrorMessageToUser(
            "getHTTPPage: a line break or zero byte in the method, path or host would forge headers");
    if (m_verbose)
        std::cout << "Sending ..." << std::endl;
    sendLine(m_sock, method + " " + path + " HTTP/1.0", m_verbose);
    sendLine(m_sock, "Host: " + m_hostName, m_verbose);
    if (keepAlive)
        sendLine(m_sock, "Connection: keep-alive", m_verbose);
    if (postArguments != nullptr) {
        std::string body;
        for (const auto& [name, value] : *postArguments) {
            if (!body.empty())
                body += "&";
            body += name + "=" + value;
        }
        sendLine(m_sock, "Content-Length: " + Utils::intToString(static_cast<int64_t>(body.size())),
                 m_verbose);
        sendLine(m_sock, "Content-Type: application/x-www-form-urlencoded", m_verbose);
        sendLine(m_sock, "", m_verbose);
        sendLine(m_sock, body, m_verbose);
    }
    if (data != nullptr) {
        // The full size: a Content-Length cut to 32 bits would misdescribe a body of 2 GiB or more.
        sendLine(m_sock, "Content-Length: " + Utils::intToString(dataSize), m_verbose);
        sendLine(m_sock, "Content-Type: application/data", m_verbose);
        sendLine(m_sock, "", m_verbose);
        sendBinaryData(m_sock, data, dataSize, m_verbose);
        sendLine(m_sock, "", m_verbose);
    }
    sendLine(m_sock, "", m_verbose);
    if (m_verbose)
        std::cout << "End sending, waiting for response ..." << std::endl;
    std::string* page = readHTTPResponseBody(m_sock, m_verbose);
    if (m_verbose)
        std::cout << "End response." << std::endl;
    return page;
}

std::string* Connection::getSimplePage(const char* request) {
    if (m_verbose)
        std::cout << "Sending ..." << std::endl;
    const std::string text(request);
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            sendLine(m_sock, text.substr(start), m_verbose);
            break;
        }
        sendLine(m_sock, text.substr(start, end - start), m_verbose);
        start = end + 1;
    }
    const char endOfRequest = '\0';
    sendBinaryData(m_sock, &endOfRequest, 1, m_verbose);
    if (m_verbose)
        std::cout << "End sending, waiting for response ..." << std::endl;
    std::string* page = new std::string();
    for (std::string line = receiveLine(m_sock, m_verbose); !line.empty();
         line = receiveLine(m_sock, m_verbose))
        *page += line;
    if (m_verbose)
        std::cout << "End response." << std::endl;
    return page;
}

void Connection::unconnect() {
    // Idempotent: the destructor closes again after an explicit unconnect.
    if (m_sock < 0)
        return;
    if (m_verbose)
        std::cout << "Closing socket " << m_sock << "..." << std::flush;
    close(m_sock);
    m_sock = -1;
    if (m_verbose)
        std::cout << "done." << std::endl;
}
