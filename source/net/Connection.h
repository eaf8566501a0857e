#pragma once

#include <cstddef>
#include <map>
#include <netinet/in.h>
#include <optional>
#include <string>

/// Socket helpers shared by the HTTP client and the embedded server. Lines on the wire end in a
/// single line feed: the engine speaks HTTP/1.0 to peers that accept that.
void bzeroStructure(void* p, int size);
int setNonBlockSocket(int sock);
void sendLine(int sock, std::string line, bool verbose);
void sendBinaryData(int sock, const char* data, long long size, bool verbose);
/// One line, read a byte at a time: ends with its "\n", or is what was read before the peer closed
/// or a zero byte came; empty when a read fails (a timed-out read counts as failed).
std::string receiveLine(int sock, bool verbose);
/// Raises EngineError when the peer cannot be reached.
void connectToServer2(const char* hostName, int sock, in_addr address, int port);
/// The body of an HTTP answer read up to the peer's close: the headers are skipped, and of a
/// chunked body only the first size line is removed.
std::string* readHTTPResponseBody(int sock, bool verbose);
/// True when the text would end a request line or header early (carriage return, line feed or zero
/// byte), which would let it forge headers.
bool breaksHeaderLine(const std::string& text);

/// A minimal HTTP/1.0 client over one blocking IPv4 TCP socket, for one exchange.
class Connection {
public:
    /// Orders POST arguments by name.
    struct ltstrPostArgumentListType {
        bool operator()(const std::string& a, const std::string& b) const { return a < b; }
    };
    typedef std::map<std::string, std::string, ltstrPostArgumentListType> PostArguments;

    /// A failed lookup or address parse leaves its reason in errorMessage (untouched otherwise).
    Connection(const char* hostName, bool isIpAddress, int port, std::string& errorMessage, bool verbose);
    ~Connection();

    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    void connectToServer();
    /// Sends one request and returns the answer's body (owned by the caller). A method, path or
    /// host holding a line break or zero byte raises EngineError and nothing is sent.
    std::string* getHTTPPage(const char* path, const PostArguments* postArguments, const char* data,
                             long long dataSize, bool keepAlive, const std::string& method);
    /// Sends the caller's lines and a zero byte, and returns everything received (owned by the
    /// caller).
    std::string* getSimplePage(const char* request);
    void unconnect();

private:
    int m_sock;
    std::string m_hostName;
    std::optional<in_addr> m_address;
    int m_port;
    bool m_verbose;
};

typedef Connection::PostArguments PostArguments;
