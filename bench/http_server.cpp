// The embedded server against standard load generators, side by side with nginx serving the same
// bytes on loopback in the same run, and the cost of an idle server. First the engine's own round
// trip (connect, getSimplePage, close) as Google Benchmark cases.
//
// The load comparison needs ab (apache2-utils), wrk and nginx (nginx-light), which scripts/bench
// installs; a tool that is missing skips its lines.
#include "Connection.h"
#include "Server.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <signal.h>
#include <spawn.h>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

// Measures the embedded server in three stages, run in order by main: round trips with the
// engine's own client, throughput under ab and wrk beside nginx, and CPU time while idle. The
// first stage shares one server through a global that benchmark setup and teardown create and
// delete. The load stage runs outside tools through the shell and picks the figures out of their
// text with regular expressions, so a figure that is missing becomes -1 and marks the run as
// failed. Later stages own their servers as locals.
extern char** environ;

namespace {

// Used both as the engine's answer and as nginx's index.html, so the two loads transfer the same
// body.
const std::string PAGE = "<!DOCTYPE html>\n<html><head><title>Pipspire</title></head>"
                         "<body><p>A small page, the same bytes from both servers.</p></body></html>\n";

Server* s_server = nullptr;

std::string* pong(const char*) {
    return new std::string("pong");
}

std::string* page(const char*) {
    return new std::string(PAGE);
}

// Runs before the benchmark threads of a run start, so they all share this server. Port 0 leaves
// the choice to the system; clients ask getPort() for the result.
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
        std::unique_ptr<std::string> answer(connection.getSimplePage("GET /ping HTTP/1.0\nHost: bench"));
        // "pong" has four characters, so an empty or cut-off answer turns the case into an error
        // instead of a fast time.
        if (answer->size() < 4)
            state.SkipWithError("short answer");
    }
    state.SetItemsProcessed(state.iterations());
}
// Two argument values times two thread counts give four cases. Wall time is used because a client
// thread spends much of a round trip waiting, which its CPU time would not show.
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

// ---- Standard load generators -------------------------------------------------------------------

struct Load {
    // A non-empty problem means the figures must not be used; note is only printed beside them.
    double requestsPerSecond = 0;
    double p50Ms = 0;
    double p99Ms = 0;
    std::string note;
    std::string problem;
};

// Error output is merged in so that a tool's complaint ends up in the text shown for a failed run.
// The exit status is dropped: callers judge by the text, and a failed popen gives an empty one.
std::string run(const std::string& command) {
    std::string output;
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (pipe == nullptr)
        return output;
    char buffer[4096];
    for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        output.append(buffer, n);
    pclose(pipe);
    return output;
}

bool found(const char* program) {
    return run(std::string("command -v ") + program).find('/') != std::string::npos;
}

// Returns the first capture group. -1 can stand for "no match" because the patterns capture digits
// and dots only, never a sign.
double number(const std::string& text, const std::string& pattern) {
    std::smatch match;
    return std::regex_search(text, match, std::regex(pattern)) ? std::stod(match[1]) : -1;
}

// ab: HTTP/1.0, a connection per request, as the engine's own client and many scripts do.
Load ab(int port, int seconds) {
    // -n must follow -t: ab's -t sets a limit of 50000 requests, which at 20000 per second would
    // end a 5 s run after 2.5 s.
    const std::string out = run("ab -q -c 8 -t " + std::to_string(seconds) +
                                " -n 10000000 http://127.0.0.1:" + std::to_string(port) + "/");
    Load load;
    load.requestsPerSecond = number(out, R"(Requests per second:\s+([0-9.]+))");
    load.p50Ms = number(out, R"(\n\s+50%\s+([0-9.]+))");
    load.p99Ms = number(out, R"(\n\s+99%\s+([0-9.]+))");
    const double failed = number(out, R"(Failed requests:\s+([0-9]+))");
    // A missing "Failed requests" line gives -1, which also counts as a failure here.
    if (load.requestsPerSecond < 0 || failed != 0)
        load.problem = out;
    return load;
}

double wrkMs(const std::string& out, const std::string& percentile) {
    std::smatch match;
    if (!std::regex_search(out, match, std::regex("\\s" + percentile + R"(%\s+([0-9.]+)(us|ms|s))")))
        return -1;
    const double value = std::stod(match[1]);
    return match[2] == "us" ? value / 1000 : match[2] == "s" ? value * 1000 : value;
}

// wrk speaks HTTP/1.1; asking for a close keeps both servers on a connection per request. The
// zero byte that follows each of the engine's answers reaches wrk's parser after the complete
// answer and is counted as a read error (and its bytes as unread): a note, not a failure.
Load wrk(int port, int seconds) {
    const std::string out =
        run("wrk -t 2 -c 8 -d " + std::to_string(seconds) +
            "s --latency -H 'Connection: close' http://127.0.0.1:" + std::to_string(port) + "/");
    Load load;
    load.requestsPerSecond = number(out, R"(Requests/sec:\s+([0-9.]+))");
    load.p50Ms = wrkMs(out, "50");
    load.p99Ms = wrkMs(out, "99");
    std::smatch errors;
    if (std::regex_search(
            out, errors,
            std::regex(R"(Socket errors: connect (\d+), read (\d+), write (\d+), timeout (\d+))")))
        load.note = errors[0];
    // errors stays empty when wrk prints no socket error line. Read errors, group 2, are left out
    // on purpose: "connect 0, read 412, write 0, timeout 0" passes.
    if (load.requestsPerSecond < 0 || out.find("Non-2xx") != std::string::npos ||
        (errors.size() > 0 && (errors[1] != "0" || errors[3] != "0" || errors[4] != "0")))
        load.problem = out;
    return load;
}

// Binding with port 0 makes the kernel pick one, and getsockname reads it back. The socket is
// closed so that nginx can bind the number itself.
int freePort() {
    const int sock = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof local;
    bind(sock, reinterpret_cast<sockaddr*>(&local), sizeof local);
    getsockname(sock, reinterpret_cast<sockaddr*>(&local), &length);
    close(sock);
    return ntohs(local.sin_port);
}

// nginx in the foreground with a configuration of its own in a temporary folder.
class Nginx {
public:
    Nginx()
        : m_folder(std::filesystem::temp_directory_path() / ("pipspire-nginx-" + std::to_string(getpid()))) {
        std::filesystem::create_directories(m_folder / "www");
        std::ofstream(m_folder / "www" / "index.html", std::ios::binary) << PAGE;
        m_port = freePort();
        const std::string f = m_folder.string();
        // "daemon off" keeps nginx as the spawned child, so m_pid is the process to signal and
        // wait for. All its writable paths lie in the temporary folder.
        std::ofstream(m_folder / "nginx.conf")
            << "daemon off;\nworker_processes " << std::thread::hardware_concurrency() << ";\npid " << f
            << "/nginx.pid;\nerror_log " << f
            << "/error.log;\nevents { worker_connections 1024; }\nhttp {\n  access_log off;\n"
            << "  default_type text/html;\n  client_body_temp_path " << f << "/body;\n  proxy_temp_path " << f
            << "/proxy;\n  fastcgi_temp_path " << f << "/fastcgi;\n  uwsgi_temp_path " << f
            << "/uwsgi;\n  scgi_temp_path " << f << "/scgi;\n  server {\n    listen 127.0.0.1:" << m_port
            << ";\n    root " << f << "/www;\n  }\n}\n";
        const std::string conf = (m_folder / "nginx.conf").string();
        const char* arguments[] = {"nginx", "-p", f.c_str(), "-c", conf.c_str(), nullptr};
        for (const char* program : {"nginx", "/usr/sbin/nginx"}) {
            if (posix_spawnp(&m_pid, program, nullptr, nullptr, const_cast<char**>(arguments), environ) == 0)
                break;
            // A failed spawn leaves the pid unspecified; 0 means no child to poll or stop.
            m_pid = 0;
        }
        // Spawning returns before nginx listens, so it is polled: 200 tries with 25 ms pauses,
        // about 5 s plus curl's own time.
        for (int tries = 0; m_pid != 0 && tries < 200 && !m_ready; ++tries) {
            m_ready =
                run("curl -s -o /dev/null -w '%{http_code}' http://127.0.0.1:" + std::to_string(m_port) +
                    "/") == "200";
            if (!m_ready)
                usleep(25000);
        }
    }
    ~Nginx() {
        if (m_pid != 0) {
            kill(m_pid, SIGQUIT);
            // The wait comes before the folder is removed, since nginx still uses its files while
            // it shuts down.
            waitpid(m_pid, nullptr, 0);
        }
        std::filesystem::remove_all(m_folder);
    }
    bool ready() const { return m_ready; }
    int port() const { return m_port; }

private:
    std::filesystem::path m_folder;
    int m_port = 0;
    pid_t m_pid = 0;
    bool m_ready = false;
};

void printLoad(const char* generator, const char* server, const Load& load) {
    if (!load.problem.empty()) {
        std::printf("%-4s %-8s failed:\n%s\n", generator, server, load.problem.c_str());
        return;
    }
    std::printf("%-4s %-8s %10.0f req/s   p50 %7.2f ms   p99 %7.2f ms   %s\n", generator, server,
                load.requestsPerSecond, load.p50Ms, load.p99Ms, load.note.c_str());
}

void compareWithNginx() {
    constexpr int SECONDS = 5;
    std::printf("\n== %zu-byte page, 8 concurrent clients, %d s per run, loopback\n", PAGE.size(), SECONDS);
    Nginx nginx;
    if (!nginx.ready())
        std::printf("nginx could not be started: no comparison\n");
    Server server(page, 0, 0, 8, false, 10000, "127.0.0.1");
    struct Generator {
        const char* name;
        Load (*measure)(int, int);
    };
    for (const Generator& generator : {Generator{"ab", ab}, Generator{"wrk", wrk}}) {
        if (!found(generator.name)) {
            std::printf("%s not installed\n", generator.name);
            continue;
        }
        const Load engine = generator.measure(server.getPort(), SECONDS);
        printLoad(generator.name, "engine", engine);
        // Without nginx the engine's own line is still printed; only the ratio is lost.
        if (!nginx.ready())
            continue;
        const Load reference = generator.measure(nginx.port(), SECONDS);
        printLoad(generator.name, "nginx", reference);
        if (engine.problem.empty() && reference.problem.empty())
            std::printf("%-4s engine/nginx: %.2f of the requests per second\n", generator.name,
                        engine.requestsPerSecond / reference.requestsPerSecond);
    }
}

// Sums the CPU time of all threads in the process, so the server's threads are included.
double processCpuSeconds() {
    timespec now;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// Nothing else runs in this process meanwhile, so its CPU time is the server's.
void idleCost() {
    constexpr int SECONDS = 10;
    std::printf("\n== idle server, %d s, acceptSleepMs 0\n", SECONDS);
    Server server(page, 0, 0, 8, false);
    // Read after the server is constructed, so start-up is not counted. 0.05 s used over 10 s
    // prints as 0.5 %.
    const double before = processCpuSeconds();
    std::this_thread::sleep_for(std::chrono::seconds(SECONDS));
    const double used = processCpuSeconds() - before;
    std::printf("CPU time %.4f s, %.3f %% of one core\n", used, 100 * used / SECONDS);
}

} // namespace

// The idle measurement comes last, when the earlier servers are gone. A benchmark filter on the
// command line limits only the first stage.
int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    compareWithNginx();
    idleCost();
    return 0;
}
