#include "TlsChannel.h"

// A page cannot open sockets of its own, so the engine's TLS over them has nothing to run on:
// every handshake fails with this reason.
struct TlsChannel::Impl {
    std::string error = "TLS over the engine's own sockets is not available in a browser";
};

TlsChannel::TlsChannel(int, const std::string&) : m_impl(std::make_unique<Impl>()) {}

TlsChannel::~TlsChannel() = default;

void TlsChannel::prepare() {}

TlsChannel::Result TlsChannel::handshake() {
    return Result::Failed;
}

TlsChannel::Result TlsChannel::read(char*, std::size_t, std::size_t& got) {
    got = 0;
    return Result::Failed;
}

TlsChannel::Result TlsChannel::write(const char*, std::size_t, std::size_t& written) {
    written = 0;
    return Result::Failed;
}

void TlsChannel::close() {}

const std::string& TlsChannel::error() const {
    return m_impl->error;
}
