#include "Network.h"

#include "Server.h"
#include "Utils.h"

#include <arpa/inet.h>
#include <cstring>
#include <memory>
#include <netdb.h>
#include <unistd.h>

std::string Network::getLocalIp() {
    char hostName[80];
    if (gethostname(hostName, sizeof hostName) != 0)
        Utils::dieErrorMessageToUser("Error  when getting local host name.");
    hostName[sizeof hostName - 1] = '\0';
    hostent* host = gethostbyname(hostName);
    if (host == nullptr)
        Utils::dieErrorMessageToUser("Yow! Bad host lookup.");
    std::string result;
    for (char** address = host->h_addr_list; *address != nullptr; ++address) {
        in_addr entry;
        std::memcpy(&entry, *address, sizeof entry);
        result = inet_ntoa(entry);
    }
    return result;
}

namespace {

// A decimal number from 1 to 65535, or EngineError naming the URL.
int parsePort(const std::string& text, const char* url) {
    if (text.empty() || text.size() > 5 || text.find_first_not_of("0123456789") != std::string::npos ||
        std::stoi(text) < 1 || std::stoi(text) > 65535)
        Utils::dieErrorMessageToUser(std::string("getPageFromWebServer: invalid port in url ") + url);
    return std::stoi(text);
}

} // namespace

std::string* Network::getPageFromWebServer(const char* url, const PostArguments* postArguments,
                                           const char* data, long long dataSize, bool dieOnError,
                                           const std::string& method, bool verbose) {
    const std::string prefix = "http://";
    const int length = static_cast<int>(std::strlen(url));
    if (length < 7 || std::strncmp(url, prefix.c_str(), prefix.size()) != 0)
        Utils::dieErrorMessageToUser("getPageFromWebServer: unknown protocol, url not beginning by http://");
    const char* slash = std::strchr(url + prefix.size(), '/');
    const int authorityEnd = slash != nullptr ? static_cast<int>(slash - url) : length;
    // A port follows a colon in the host part; without one the web's default, 80.
    const char* colon =
        static_cast<const char*>(std::memchr(url + 7, ':', static_cast<std::size_t>(authorityEnd - 7)));
    const int hostEnd = colon != nullptr ? static_cast<int>(colon - url) : authorityEnd;
    std::unique_ptr<char[]> host(Utils::copyFragmentOfStringIntoNewString(url, 7, hostEnd));
    const std::string path = slash != nullptr ? std::string(slash) : std::string("/");
    // Checked before any lookup, so a forged host never even reaches the resolver.
    if (breaksHeaderLine(method) || breaksHeaderLine(path) ||
        breaksHeaderLine(std::string(url + 7, url + authorityEnd)))
        Utils::dieErrorMessageToUser("getPageFromWebServer: a line break or zero byte in the method, path or "
                                     "host would forge headers");
    const int port = colon != nullptr ? parsePort(std::string(colon + 1, url + authorityEnd), url) : 80;
    std::unique_ptr<Connection> connection(createConnection(host.get(), false, port, dieOnError, verbose));
    if (!connection)
        return nullptr;
    connection->connectToServer();
    std::unique_ptr<std::string> page(
        connection->getHTTPPage(path.c_str(), postArguments, data, dataSize, false, method));
    const int status = connection->getLastStatusCode();
    if (status >= 200 && status <= 299)
        return page.release();
    const std::string failure =
        "getPageFromWebServer: the server answered with status " + std::to_string(status) + " for " + url;
    if (dieOnError)
        Utils::dieErrorMessageToUser(failure);
    Utils::warningMessageToUser(failure);
    return nullptr;
}

Connection* Network::createConnection(const char* hostName, bool isIpAddress, int port, bool dieOnError,
                                      bool verbose) {
    std::string error;
    Connection* connection = new Connection(hostName, isIpAddress, port, error, verbose);
    if (error.empty())
        return connection;
    delete connection;
    if (dieOnError)
        Utils::dieErrorMessageToUser(error);
    return nullptr;
}

Server* Network::createServer(std::string* (*callback)(const char*), int port, int acceptSleepMs,
                              int nbClientSlots, bool verbose, int requestTimeoutMs,
                              const std::string& bindAddress) {
    return new Server(callback, port, acceptSleepMs, nbClientSlots, verbose, requestTimeoutMs, bindAddress);
}
