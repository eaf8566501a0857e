#pragma once

#include <cstddef>
#include <memory>
#include <string>

/// TLS on a connected, non-blocking TCP socket, through OpenSSL, which no other file includes.
/// The peer's certificate must chain to the system's trust store (or to the file SSL_CERT_FILE
/// names, as with OpenSSL's own tools) and name the host; TLS 1.2 is the oldest version spoken.
/// There is no way to turn these checks off. Channels share one OpenSSL context per trust store. Every call
/// returns at once: Want* says which way the socket must become ready before the same call is made again.
class TlsChannel {
public:
    enum class Result { Done, WantRead, WantWrite, Closed, Failed };

    /// The host name goes out as SNI and is what the certificate must name (a dotted address is
    /// checked against the certificate's IP addresses). The socket stays the caller's.
    TlsChannel(int sock, const std::string& hostName);
    ~TlsChannel();

    /// Starts the TLS library if it is not yet. Whatever calls this before its own static object is
    /// made has that object destroyed before the library ends at exit: threads it joins then can
    /// still release what the library holds for them.
    static void prepare();

    TlsChannel(const TlsChannel&) = delete;
    TlsChannel& operator=(const TlsChannel&) = delete;

    Result handshake();
    /// Done with got > 0, or Closed once the peer has ended the stream.
    Result read(char* buffer, std::size_t size, std::size_t& got);
    Result write(const char* data, std::size_t size, std::size_t& written);
    /// Tells the peer the stream ends, without waiting for its answer.
    void close();
    /// Why the last call Failed, in words: the certificate check's reason when that was it.
    const std::string& error() const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};
