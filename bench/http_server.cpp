// Round trips per second of one getSimplePage exchange (connect, request, answer, close) against the
// embedded server on loopback, for the accept loop's two usual pauses and 1 or 8 client threads.
#include "Connection.h"
#include "Server.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace {

Server* s_server = nullptr;

std::string* pong(const char*) {
    return new std::string("pong");
}

void startServer(const benchmark::State& state) {
    s_server = new Server(pong, 0, static_cast<int>(state.range(0)), 8, false);
}

void stopServer(const benchmark::State&) {
    delete s_server;
    s_server = nullptr;
}

void BM_SimplePageRoundTrip(benchmark::State& state) {
    const int port = s_server->getPort();
    for (auto _ : state) {
        std::string error;
        Connection connection("127.0.0.1", true, port, error, false);
        connection.connectToServer();
        std::unique_ptr<std::string> page(connection.getSimplePage("GET /ping HTTP/1.0\nHost: bench"));
        if (page->size() < 4)
            state.SkipWithError("short answer");
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SimplePageRoundTrip)
    ->ArgName("acceptSleepMs")
    ->Arg(0)
    ->Arg(1)
    ->Threads(1)
    ->Threads(8)
    ->Setup(startServer)
    ->Teardown(stopServer)
    ->UseRealTime()
    ->MinTime(2.0);

} // namespace
