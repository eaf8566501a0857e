// What a fetch costs on loopback: the blocking fetch and the background one (its thread and the
// hand-over through the main thread's queue) against the engine's own server, and an HTTPS fetch
// (a full TLS handshake each time) against openssl s_server holding a certificate of an authority
// made for the run.
#include "LoopbackPeer.h"
#include "MainThread.h"
#include "Network.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

namespace {

Server* s_server = nullptr;

void startServer(const benchmark::State&) {
    s_server = Network().createServer(
        [](const HTTPRequest&) {
            return HTTPResponse{200, "text/plain", "ann 1200\n"};
        },
        0, 8, false, 10000, "127.0.0.1");
}

void stopServer(const benchmark::State&) {
    delete s_server;
    s_server = nullptr;
}

std::string scoresUrl() {
    return "http://127.0.0.1:" + std::to_string(s_server->getPort()) + "/scores";
}

void BM_BlockingFetch(benchmark::State& state) {
    const std::string url = scoresUrl();
    for (auto _ : state) {
        std::unique_ptr<std::string> page(
            Network().getPageFromWebServer(url.c_str(), nullptr, nullptr, 0, true, "GET", false));
        benchmark::DoNotOptimize(page->size());
    }
}
BENCHMARK(BM_BlockingFetch)->Setup(startServer)->Teardown(stopServer)->Unit(benchmark::kMicrosecond);

// Started, then the queue run until the result is there, as a frame loop would, though every
// 50 microseconds rather than once a frame (a main thread spinning on it would take the core the
// fetch's thread needs).
void BM_BackgroundFetch(benchmark::State& state) {
    const std::string url = scoresUrl();
    for (auto _ : state) {
        std::unique_ptr<PageFetch> fetch = Network().fetchPage(url);
        while (MainThread::runPosted() == 0)
            std::this_thread::sleep_for(std::chrono::microseconds(50));
        benchmark::DoNotOptimize(fetch->result().body.size());
    }
}
BENCHMARK(BM_BackgroundFetch)->Setup(startServer)->Teardown(stopServer)->Unit(benchmark::kMicrosecond);

// How long fetchPage keeps the main thread: the whole cost a frame pays to start one.
void BM_BackgroundFetchStart(benchmark::State& state) {
    const std::string url = scoresUrl();
    for (auto _ : state) {
        std::unique_ptr<PageFetch> fetch = Network().fetchPage(url);
        state.PauseTiming();
        while (MainThread::runPosted() == 0)
            std::this_thread::sleep_for(std::chrono::microseconds(50));
        state.ResumeTiming();
    }
}
BENCHMARK(BM_BackgroundFetchStart)->Setup(startServer)->Teardown(stopServer)->Unit(benchmark::kMicrosecond);

void BM_HttpsFetch(benchmark::State& state) {
    char folder[] = "/tmp/pipspire-bench-tls-XXXXXX";
    const std::string dir = mkdtemp(folder);
    const std::string make = "bash " + LoopbackPeer::sourceFile("tests/net/make_test_ca.sh") + " " + dir;
    if (std::system(make.c_str()) != 0) {
        state.SkipWithError("openssl could not make the certificates");
        return;
    }
    setenv("SSL_CERT_FILE", (dir + "/ca.pem").c_str(), 1);
    const int port = LoopbackPeer::closedPort();
    const std::string command = "openssl s_server -quiet -www -cert " + dir + "/good.pem -key " + dir +
                                "/good.key -accept 127.0.0.1:" + std::to_string(port) +
                                " >/dev/null 2>&1 & echo $! > " + dir + "/pid";
    std::system(command.c_str());
    for (int tries = 0; tries < 400; ++tries) {
        const int probe = LoopbackPeer::connectTo(port);
        if (probe >= 0) {
            close(probe);
            break;
        }
        usleep(25000);
    }
    const std::string url = "https://localhost:" + std::to_string(port) + "/";
    for (auto _ : state) {
        std::unique_ptr<std::string> page(
            Network().getPageFromWebServer(url.c_str(), nullptr, nullptr, 0, true, "GET", false));
        benchmark::DoNotOptimize(page->size());
    }
    std::system(("kill $(cat " + dir + "/pid)").c_str());
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_HttpsFetch)->Unit(benchmark::kMicrosecond);

} // namespace
