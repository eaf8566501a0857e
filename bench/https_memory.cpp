// Peak memory of many HTTPS connections at once, against a Python TLS server on loopback whose
// certificate comes from an authority made for the run. The trust store is the system's whole
// bundle with that authority added, so each context that loads it pays what a real one does.
// Counters: peak resident memory above the start, in MB, and per connection in KB.
#include "LoopbackPeer.h"
#include "MainThread.h"
#include "Network.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

long statusKb(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field, 0) == 0)
            return std::atol(line.c_str() + std::strlen(field));
    return 0;
}

// The kernel's peak mark starts again from the present size.
void resetPeak() {
    std::ofstream("/proc/self/clear_refs") << "5";
}

struct TlsPeer {
    TlsPeer() {
        char folder[] = "/tmp/pipspire-bench-https-XXXXXX";
        dir = mkdtemp(folder);
        made =
            std::system(
                ("bash " + LoopbackPeer::sourceFile("tests/net/make_test_ca.sh") + " " + dir).c_str()) == 0;
        std::ofstream trust(dir + "/trust.pem");
        trust << std::ifstream("/etc/ssl/certs/ca-certificates.crt").rdbuf()
              << std::ifstream(dir + "/ca.pem").rdbuf();
        trust.close();
        setenv("SSL_CERT_FILE", (dir + "/trust.pem").c_str(), 1);
        peer = std::make_unique<LoopbackPeer::PythonPeer>(std::vector<std::string>{
            LoopbackPeer::sourceFile("tests/net/http11_peer.py"), dir + "/good.pem", dir + "/good.key"});
    }
    ~TlsPeer() {
        peer.reset();
        unsetenv("SSL_CERT_FILE");
        std::filesystem::remove_all(dir);
    }
    std::string dir;
    bool made = false;
    std::unique_ptr<LoopbackPeer::PythonPeer> peer;
};

void report(benchmark::State& state, long startKb, int connections) {
    const long peakKb = statusKb("VmHWM:") - startKb;
    state.counters["peak_MB"] = static_cast<double>(peakKb) / 1024.0;
    state.counters["KB_per_connection"] = static_cast<double>(peakKb) / connections;
}

// Connections set up one after another and all held open: what each TLS connection keeps.
void BM_HttpsConnectionsHeldOpen(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    TlsPeer tls;
    if (!tls.made || !tls.peer->ready()) {
        state.SkipWithError("no TLS peer");
        return;
    }
    for (auto _ : state) {
        std::vector<std::unique_ptr<Connection>> open;
        const long startKb = statusKb("VmRSS:");
        resetPeak();
        for (int i = 0; i < count; ++i) {
            std::string error;
            open.push_back(std::make_unique<Connection>("localhost", false, tls.peer->port(), error, false));
            open.back()->setTls(true);
            open.back()->connectToServer();
        }
        report(state, startKb, count);
    }
}
BENCHMARK(BM_HttpsConnectionsHeldOpen)->Arg(200)->Iterations(1)->Unit(benchmark::kMillisecond);

// Background fetches started together, as a game asking for many pages at once would.
void BM_HttpsBackgroundFetchesAtOnce(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    TlsPeer tls;
    if (!tls.made || !tls.peer->ready()) {
        state.SkipWithError("no TLS peer");
        return;
    }
    const std::string url = "https://localhost:" + std::to_string(tls.peer->port()) + "/length";
    for (auto _ : state) {
        const long startKb = statusKb("VmRSS:");
        resetPeak();
        std::vector<std::unique_ptr<PageFetch>> fetches;
        for (int i = 0; i < count; ++i)
            fetches.push_back(Network().fetchPage(url));
        for (int done = 0; done < count;) {
            MainThread::runPosted();
            done = 0;
            for (const auto& fetch : fetches)
                done += fetch->isDone();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        report(state, startKb, count);
    }
}
BENCHMARK(BM_HttpsBackgroundFetchesAtOnce)->Arg(200)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
