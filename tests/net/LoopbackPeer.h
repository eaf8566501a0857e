#pragma once

#include <arpa/inet.h>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <spawn.h>
#include <stdexcept>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

// Raw loopback sockets for the networking tests: what one end sends is checked at the other.
namespace LoopbackPeer {

// Bounds every wait, so a faulty exchange fails the test instead of hanging it.
constexpr int WAIT_MS = 3000;

inline int listenOn(const char* address, int port) {
    const int sock = socket(AF_INET, SOCK_STREAM, 0);
    const int reuse = 1;
    setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(static_cast<uint16_t>(port));
    inet_aton(address, &local.sin_addr);
    if (bind(sock, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 || listen(sock, 16) != 0) {
        close(sock);
        throw std::runtime_error(std::string("cannot listen on ") + address);
    }
    return sock;
}

inline int portOf(int sock) {
    sockaddr_in bound{};
    socklen_t length = sizeof bound;
    getsockname(sock, reinterpret_cast<sockaddr*>(&bound), &length);
    return ntohs(bound.sin_port);
}

inline void setTimeout(int sock, int milliseconds) {
    timeval limit{milliseconds / 1000, (milliseconds % 1000) * 1000};
    setsockopt(sock, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    setsockopt(sock, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
}

// -1 when nobody connects within the wait.
inline int acceptWithin(int listening, int milliseconds) {
    pollfd waiting{listening, POLLIN, 0};
    if (poll(&waiting, 1, milliseconds) != 1)
        return -1;
    const int sock = accept(listening, nullptr, nullptr);
    if (sock >= 0)
        setTimeout(sock, WAIT_MS);
    return sock;
}

inline int connectTo(int port, const char* address = "127.0.0.1") {
    const int sock = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in peer{};
    peer.sin_family = AF_INET;
    peer.sin_port = htons(static_cast<uint16_t>(port));
    inet_aton(address, &peer.sin_addr);
    if (connect(sock, reinterpret_cast<sockaddr*>(&peer), sizeof peer) != 0) {
        close(sock);
        return -1;
    }
    setTimeout(sock, WAIT_MS);
    return sock;
}

// True when the peer closes the connection (after sending at most whatever is discarded here)
// within the wait; false when it stays open or resets it.
inline bool closedByPeer(int sock, int milliseconds = WAIT_MS) {
    char buffer[4096];
    for (;;) {
        pollfd waiting{sock, POLLIN, 0};
        if (poll(&waiting, 1, milliseconds) != 1)
            return false;
        const ssize_t n = recv(sock, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n == 0)
            return true;
        if (n < 0)
            return false;
    }
}

// A port with nothing listening on it: bound once, then released.
inline int closedPort() {
    const int sock = listenOn("127.0.0.1", 0);
    const int port = portOf(sock);
    close(sock);
    return port;
}

inline void sendAll(int sock, const std::string& bytes) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n = send(sock, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0)
            return;
        sent += static_cast<std::size_t>(n);
    }
}

// Everything up to the peer's close, a reset or the wait running out; at most limit bytes.
inline std::string readUpTo(int sock, std::size_t limit = SIZE_MAX) {
    std::string bytes;
    char buffer[4096];
    while (bytes.size() < limit) {
        const ssize_t n = recv(sock, buffer, std::min(sizeof buffer, limit - bytes.size()), 0);
        if (n <= 0)
            break;
        bytes.append(buffer, static_cast<std::size_t>(n));
    }
    return bytes;
}

// A scripted server for one client: reads the request (requestBytes of it), sends the answer,
// closes its sending side, and keeps whatever else the client sends until the client closes.
class ScriptedPeer {
public:
    ScriptedPeer(std::string answer, std::size_t requestBytes, const char* address = "127.0.0.1",
                 int port = 0)
        : m_listening(listenOn(address, port)), m_port(portOf(m_listening)) {
        m_thread = std::thread([this, answer, requestBytes] {
            const int sock = acceptWithin(m_listening, WAIT_MS);
            if (sock < 0)
                return;
            m_accepted = true;
            m_received = readUpTo(sock, requestBytes);
            sendAll(sock, answer);
            shutdown(sock, SHUT_WR);
            m_received += readUpTo(sock);
            close(sock);
        });
    }
    ~ScriptedPeer() {
        join();
        close(m_listening);
    }

    int port() const { return m_port; }
    // Waits for the exchange to end, then returns every byte the client sent.
    std::string received() {
        join();
        return m_received;
    }
    bool accepted() {
        join();
        return m_accepted;
    }

private:
    void join() {
        if (m_thread.joinable())
            m_thread.join();
    }

    int m_listening;
    int m_port;
    bool m_accepted = false;
    std::string m_received;
    std::thread m_thread;
};

// A real server in another process: python3 with the given arguments, the port appended.
class PythonPeer {
public:
    explicit PythonPeer(std::vector<std::string> arguments) : m_port(LoopbackPeer::closedPort()) {
        arguments.insert(arguments.begin(), "python3");
        arguments.push_back(std::to_string(m_port));
        std::vector<char*> argv;
        for (std::string& argument : arguments)
            argv.push_back(argument.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        m_started = posix_spawnp(&m_pid, "python3", &actions, nullptr, argv.data(), environ) == 0;
        posix_spawn_file_actions_destroy(&actions);
        // Python may take a few seconds to start on a busy machine.
        for (int tries = 0; m_started && tries < 400; ++tries) {
            const int probe = LoopbackPeer::connectTo(m_port);
            if (probe >= 0) {
                close(probe);
                m_ready = true;
                break;
            }
            usleep(25000);
        }
    }
    ~PythonPeer() {
        if (m_started) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
    }
    bool ready() const { return m_ready; }
    int port() const { return m_port; }

private:
    int m_port;
    pid_t m_pid = 0;
    bool m_started = false;
    bool m_ready = false;
};

inline std::string sourceFile(const std::string& relative) {
    const char* root = std::getenv("PIPSPIRE_SOURCE_DIR");
    return std::string(root != nullptr ? root : ".") + "/" + relative;
}

// What a raw client gets back for the bytes it sends, up to the server's close.
inline std::string roundTrip(int port, const std::string& bytes, bool closeSending = false) {
    const int sock = connectTo(port);
    sendAll(sock, bytes);
    if (closeSending)
        shutdown(sock, SHUT_WR);
    std::string answer = readUpTo(sock);
    close(sock);
    return answer;
}

// curl with the arguments; its answer headers and body as it printed them (with its errors).
inline std::string runCurl(const std::string& arguments) {
    FILE* curl = popen(("curl -sS --max-time 5 -D - " + arguments + " 2>&1").c_str(), "r");
    if (curl == nullptr)
        return "cannot start curl";
    std::string output;
    char buffer[4096];
    for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, curl)) > 0;)
        output.append(buffer, n);
    if (pclose(curl) != 0)
        output += "\n(curl failed)";
    return output;
}

} // namespace LoopbackPeer
