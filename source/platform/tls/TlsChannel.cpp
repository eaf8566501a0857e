#include "TlsChannel.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <sys/socket.h>
#include <sys/stat.h>

namespace {

// OpenSSL's own socket layer writes with write(), and a peer that has gone would end the whole
// process with SIGPIPE; this one sends with MSG_NOSIGNAL instead.
int socketOf(BIO* bio) {
    return static_cast<int>(reinterpret_cast<intptr_t>(BIO_get_data(bio)));
}

int bioWrite(BIO* bio, const char* data, int size) {
    BIO_clear_retry_flags(bio);
    const ssize_t n = send(socketOf(bio), data, static_cast<std::size_t>(size), MSG_NOSIGNAL);
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
        BIO_set_retry_write(bio);
    return static_cast<int>(n);
}

int bioRead(BIO* bio, char* buffer, int size) {
    BIO_clear_retry_flags(bio);
    const ssize_t n = recv(socketOf(bio), buffer, static_cast<std::size_t>(size), 0);
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
        BIO_set_retry_read(bio);
    return static_cast<int>(n);
}

long bioControl(BIO*, int command, long, void*) {
    return command == BIO_CTRL_FLUSH ? 1 : 0;
}

BIO_METHOD* socketMethod() {
    static BIO_METHOD* method = nullptr;
    static std::once_flag once;
    std::call_once(once, [] {
        method = BIO_meth_new(BIO_get_new_index() | BIO_TYPE_SOURCE_SINK, "pipspire socket");
        BIO_meth_set_write(method, bioWrite);
        BIO_meth_set_read(method, bioRead);
        BIO_meth_set_ctrl(method, bioControl);
    });
    return method;
}

std::string openSslErrors() {
    std::string text;
    while (const unsigned long code = ERR_get_error()) {
        char line[256];
        ERR_error_string_n(code, line, sizeof line);
        if (!text.empty())
            text += "; ";
        text += line;
    }
    return text;
}

// Which trust store a context was loaded from: the variables OpenSSL reads, and the file's identity
// and age, so that a store rewritten in place is loaded again.
std::string trustStoreKey() {
    std::string key;
    for (const char* name : {"SSL_CERT_FILE", "SSL_CERT_DIR"}) {
        const char* value = std::getenv(name);
        key += std::string(value != nullptr ? value : "") + '\n';
    }
    struct stat file;
    const char* bundle = std::getenv("SSL_CERT_FILE");
    if (bundle != nullptr && stat(bundle, &file) == 0)
        key += std::to_string(file.st_ino) + ":" + std::to_string(file.st_size) + ":" +
               std::to_string(file.st_mtim.tv_sec) + "." + std::to_string(file.st_mtim.tv_nsec);
    return key;
}

SSL_CTX* newContext() {
    SSL_CTX* context = SSL_CTX_new(TLS_client_method());
    if (context == nullptr)
        return nullptr;
    SSL_CTX_set_min_proto_version(context, TLS1_2_VERSION);
    SSL_CTX_set_verify(context, SSL_VERIFY_PEER, nullptr);
    // Reads SSL_CERT_FILE and SSL_CERT_DIR when set, the system's store otherwise.
    SSL_CTX_set_default_verify_paths(context);
    // A server that closes without TLS's own end marker still ends the stream: the HTTP framing
    // above tells a whole answer from a cut one.
    SSL_CTX_set_options(context, SSL_OP_IGNORE_UNEXPECTED_EOF);
    return context;
}

// One context per trust store for the whole process, with a reference for each caller: loading the
// system's bundle costs over half a megabyte a time, and a context set up once is safe to share
// between connections on any threads. The table is never freed, so it stays reachable to the end.
SSL_CTX* sharedContext() {
    static std::mutex lock;
    static auto* contexts = new std::map<std::string, SSL_CTX*>();
    const std::string key = trustStoreKey();
    const std::lock_guard<std::mutex> hold(lock);
    SSL_CTX*& context = (*contexts)[key];
    if (context == nullptr)
        context = newContext();
    if (context == nullptr) {
        contexts->erase(key);
        return nullptr;
    }
    SSL_CTX_up_ref(context);
    return context;
}

} // namespace

struct TlsChannel::Impl {
    SSL_CTX* context = nullptr;
    SSL* session = nullptr;
    std::string error;
    bool handshakeDone = false;

    Result outcome(int returned) {
        switch (SSL_get_error(session, returned)) {
        case SSL_ERROR_WANT_READ:
            return Result::WantRead;
        case SSL_ERROR_WANT_WRITE:
            return Result::WantWrite;
        case SSL_ERROR_ZERO_RETURN:
            return Result::Closed;
        case SSL_ERROR_SYSCALL:
            error = errno != 0 ? std::strerror(errno) : "the connection closed during the TLS exchange";
            ERR_clear_error();
            return Result::Failed;
        default:
            describeFailure();
            return Result::Failed;
        }
    }

    void describeFailure() {
        const long verified = SSL_get_verify_result(session);
        const std::string details = openSslErrors();
        if (!handshakeDone && verified != X509_V_OK)
            error = std::string("the server's certificate was not accepted: ") +
                    X509_verify_cert_error_string(verified);
        else
            error = details.empty() ? "TLS failure" : details;
    }
};

TlsChannel::TlsChannel(int sock, const std::string& hostName) : m_impl(new Impl) {
    Impl& tls = *m_impl;
    tls.context = sharedContext();
    if (tls.context == nullptr) {
        tls.error = "cannot start TLS: " + openSslErrors();
        return;
    }
    tls.session = SSL_new(tls.context);
    BIO* bio = BIO_new(socketMethod());
    if (tls.session == nullptr || bio == nullptr) {
        BIO_free(bio);
        tls.error = "cannot start TLS: " + openSslErrors();
        return;
    }
    BIO_set_data(bio, reinterpret_cast<void*>(static_cast<intptr_t>(sock)));
    BIO_set_init(bio, 1);
    SSL_set_bio(tls.session, bio, bio);
    in_addr literal;
    in6_addr literal6;
    const bool isAddress = inet_pton(AF_INET, hostName.c_str(), &literal) == 1 ||
                           inet_pton(AF_INET6, hostName.c_str(), &literal6) == 1;
    X509_VERIFY_PARAM* check = SSL_get0_param(tls.session);
    X509_VERIFY_PARAM_set_hostflags(check, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
    const int named = isAddress ? X509_VERIFY_PARAM_set1_ip_asc(check, hostName.c_str())
                                : X509_VERIFY_PARAM_set1_host(check, hostName.c_str(), hostName.size());
    // Server name indication carries names only, never addresses.
    if (named != 1 || (!isAddress && SSL_set_tlsext_host_name(tls.session, hostName.c_str()) != 1))
        tls.error = "cannot check the certificate against the host name " + hostName;
    SSL_set_connect_state(tls.session);
}

void TlsChannel::prepare() {
    OPENSSL_init_ssl(0, nullptr);
}

TlsChannel::~TlsChannel() {
    SSL_free(m_impl->session);
    SSL_CTX_free(m_impl->context);
}

TlsChannel::Result TlsChannel::handshake() {
    Impl& tls = *m_impl;
    if (!tls.error.empty() && !tls.handshakeDone)
        return Result::Failed;
    ERR_clear_error();
    const int returned = SSL_do_handshake(tls.session);
    if (returned == 1) {
        tls.handshakeDone = true;
        return Result::Done;
    }
    const Result result = tls.outcome(returned);
    // The peer hung up while being checked: say so rather than leave a bare "closed".
    if (result == Result::Closed) {
        tls.error = "the server closed the connection during the TLS handshake";
        return Result::Failed;
    }
    return result;
}

TlsChannel::Result TlsChannel::read(char* buffer, std::size_t size, std::size_t& got) {
    ERR_clear_error();
    got = 0;
    const int returned = SSL_read_ex(m_impl->session, buffer, size, &got) == 1 ? 1 : 0;
    return returned == 1 ? Result::Done : m_impl->outcome(returned);
}

TlsChannel::Result TlsChannel::write(const char* data, std::size_t size, std::size_t& written) {
    ERR_clear_error();
    written = 0;
    const int returned = SSL_write_ex(m_impl->session, data, size, &written) == 1 ? 1 : 0;
    return returned == 1 ? Result::Done : m_impl->outcome(returned);
}

void TlsChannel::close() {
    if (m_impl->session != nullptr && m_impl->handshakeDone) {
        ERR_clear_error();
        SSL_shutdown(m_impl->session);
        ERR_clear_error();
    }
}

const std::string& TlsChannel::error() const {
    return m_impl->error;
}
