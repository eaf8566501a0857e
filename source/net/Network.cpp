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

std::string* Network::getPageFromWebServer(const char* url, const PostArguments* postArguments,
                                           const char* data, long long dataSize, bool dieOnError,
                                           const std::string& method, bool verbose) {
    const std::string prefix = "http://";
    const int length = static_cast<int>(std::strlen(url));
    if (length < 7 || std::strncmp(url, prefix.c_str(), prefix.size()) != 0)
        Utils::dieErrorMessageToUser("getPageFromWebServer: unknown protocol, url not beginning by http://");
    const char* slash = std::strchr(url + prefix.size(), '/');
    const int hostEnd = slash != nullptr ? static_cast<int>(slash - url) : length;
    std::unique_ptr<char[]> host(Utils::copyFragmentOfStringIntoNewString(url, 7, hostEnd));
    const std::string path = slash != nullptr ? std::string(slash) : std::string("/");
    // Checked before any lookup, so a forged host never even reaches the resolver.
    if (breaksHeaderLine(method) || breaksHeaderLine(path) || breaksHeaderLine(host.get()))
        Utils::dieErrorMessageToUser("getPageFromWebServer: a line break or zero byte in the method, path or "
                                     "host would forge headers");
    std::unique_ptr<Connection> connection(createConnection(host.get(), false, 80, dieOnError, verbose));
    if (!connection)
        return nullptr;
    connection->connectToServer();
    return connection->getHTTPPage(path.c_str(), postArguments, data, dataSize, false, method);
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
                              int nbClientSlots, bool verbose, int receiveTimeoutMs) {
    return new Server(callback, port, acceptSleepMs, nbClientSlots, verbose, receiveTimeoutMs);
}
