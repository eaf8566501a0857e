/*
 * Runs HTTP and HTTPS exchanges for URLs, either blocking the caller or in the background, and
 * creates connections and servers. Both kinds of fetch parse the URL first, on the calling thread.
 * On the desktop both then go through one shared exchange routine; in a browser build the
 * background ones go to the browser instead. A background result travels from the pool's thread to
 * the main thread, which stores it and then runs the callback. The caller's handle and the running
 * job share one state object, whose cancelled flag is checked again just before the result is
 * stored.
 */
#include "Network.h"

#include "EngineError.h"
#include "FetchPool.h"
#include "MainThread.h"
#include "Server.h"
#include "Utils.h"

#include <arpa/inet.h>
#include <atomic>
#include <cstring>
#include <memory>
#include <netdb.h>
#include <optional>
#include <sys/eventfd.h>
#ifdef __EMSCRIPTEN__
#include "BrowserFetch.h"
#endif
#include <unistd.h>

std::string Network::getLocalIp() {
    char hostName[80];
    if (gethostname(hostName, sizeof hostName) != 0)
        Utils::dieErrorMessageToUser("Error  when getting local host name.");
    // gethostname may leave a name it had to cut short without a terminator, and gethostbyname
    // reads up to one.
    hostName[sizeof hostName - 1] = '\0';
    hostent* host = gethostbyname(hostName);
    if (host == nullptr)
        Utils::dieErrorMessageToUser("Yow! Bad host lookup.");
    std::string result;
    for (char** address = host->h_addr_list; *address != nullptr; ++address) {
        in_addr entry;
        std::memcpy(&entry, *address, sizeof entry);
        // Each pass overwrites the last, so the final address in the list is returned, and an
        // empty list gives an empty string. inet_ntoa reuses one buffer, so its text is copied at
        // once.
        result = inet_ntoa(entry);
    }
    return result;
}

namespace {

struct Url {
    bool tls = false;
    std::string host;
    int port = 80;
    std::string path;
};

// A decimal number from 1 to 65535, or EngineError naming the URL.
int parsePort(const std::string& text, const std::string& caller, const char* url) {
    // The order matters: at most five characters, all digits, means std::stoi can neither throw
    // nor overflow. "70000" passes those tests and fails the range; "00080" is accepted as 80.
    if (text.empty() || text.size() > 5 || text.find_first_not_of("0123456789") != std::string::npos ||
        std::stoi(text) < 1 || std::stoi(text) > 65535)
        raiseNetworkError(caller + ": invalid port in url " + url);
    return std::stoi(text);
}

// Checked before any lookup, so that a forged host never even reaches the resolver.
Url parseUrl(const char* url, const std::string& method, const std::string& caller) {
    Url parsed;
    const std::size_t length = std::strlen(url);
    std::size_t start = 0;
    if (length >= 7 && std::strncmp(url, "http://", 7) == 0)
        start = 7;
    else if (length >= 8 && std::strncmp(url, "https://", 8) == 0)
        start = 8;
    else
        raiseNetworkError(caller + ": unknown protocol, url not beginning by http://");
    parsed.tls = start == 8;
    // Searching from start skips the two slashes of the scheme. Without a later slash the
    // authority runs to the end of the text and the path becomes "/".
    const char* slash = std::strchr(url + start, '/');
    const std::size_t authorityEnd = slash != nullptr ? static_cast<std::size_t>(slash - url) : length;
    // A port follows a colon in the host part; without one the scheme's default.
    const char* colon = static_cast<const char*>(std::memchr(url + start, ':', authorityEnd - start));
    const std::size_t hostEnd = colon != nullptr ? static_cast<std::size_t>(colon - url) : authorityEnd;
    if (hostEnd == start)
        raiseNetworkError(caller + ": no host in url " + url);
    parsed.host = std::string(url + start, url + hostEnd);
    parsed.path = slash != nullptr ? std::string(slash) : std::string("/");
    // The method is a std::string and so can hold a zero byte, which the C string url cannot. The
    // whole authority is tested, port text included.
    if (breaksHeaderLine(method) || breaksHeaderLine(parsed.path) ||
        breaksHeaderLine(std::string(url + start, url + authorityEnd)))
        raiseNetworkError(caller +
                          ": a line break or zero byte in the method, path or host would forge headers");
    // A colon with nothing after it hands parsePort an empty text, which is refused rather than
    // replaced by the default.
    parsed.port = colon != nullptr ? parsePort(std::string(colon + 1, url + authorityEnd), caller, url)
                                   : (parsed.tls ? 443 : 80);
    return parsed;
}

std::string unknownHostWarning(const std::string& host, int port, const std::string& error) {
    // Cuts out the reason between "failed: " (8 characters) and " ; Server:". In "lookup failed:
    // no such name ; Server: x" the marks are at 7 and 27, so 12 characters are taken from 15.
    // Without the second mark the count is huge and substr takes the rest.
    const std::size_t reason = error.find("failed: ");
    const std::string why =
        reason == std::string::npos ? error : error.substr(reason + 8, error.find(" ; Server:") - reason - 8);
    return "unknown host " + host + ":" + std::to_string(port) + " (" + why + ")";
}

// The message with the host and port before it, unless it names them already.
std::string naming(const std::string& caller, const std::string& host, int port, const std::string& message) {
    const std::string where = host + ":" + std::to_string(port);
    return caller + ": " + (message.find(where) != std::string::npos ? message : where + ": " + message);
}

// One exchange on a connection already made for the URL's host.
HTTPAnswer exchange(Connection& connection, const Url& url, const PostArguments* postArguments,
                    const char* data, long long dataSize, const std::string& method, int timeoutMs) {
    // The timeout and TLS settings count from the next connectToServer on, so both must come
    // before it.
    connection.setTimeoutMs(timeoutMs);
    connection.setTls(url.tls);
    connection.connectToServer();
    // getHTTPPage gives its string away; the unique_ptr frees it once the text has been moved out.
    // The status is read afterwards, because it belongs to the last answer read.
    std::unique_ptr<std::string> page(
        connection.getHTTPPage(url.path.c_str(), postArguments, data, dataSize, false, method));
    return HTTPAnswer{connection.getLastStatusCode(), std::move(*page)};
}

// Callers may rely on the text starting with the caller's name and ": "; getPageFromWebServer cuts
// exactly that off.
std::string statusFailure(const std::string& caller, int status, const std::string& url) {
    return caller + ": the server answered with status " + std::to_string(status) + " for " + url;
}

} // namespace

// Returns a string the caller owns. Only statuses 200 to 299 count as success, so a redirect is a
// failure too and is not followed.
std::string* Network::getPageFromWebServer(const char* url, const PostArguments* postArguments,
                                           const char* data, long long dataSize, bool dieOnError,
                                           const std::string& method, bool verbose, int timeoutMs) {
    const std::string caller = "getPageFromWebServer";
    if (dieOnError) {
        const Url parsed = parseUrl(url, method, caller);
        std::unique_ptr<Connection> connection(
            createConnection(parsed.host.c_str(), false, parsed.port, true, verbose));
        HTTPAnswer answer = exchange(*connection, parsed, postArguments, data, dataSize, method, timeoutMs);
        if (answer.status < 200 || answer.status > 299)
            Utils::dieErrorMessageToUser(statusFailure(caller, answer.status, url));
        return new std::string(std::move(answer.body));
    }
    // Every failure here, whatever its kind, becomes a null page and one WARNING line.
    const NetworkFailuresUnlogged unlogged;
    // Declared outside the try so that the catch can tell whether the URL was understood, and so
    // whether there is a host and port to name.
    std::optional<Url> parsed;
    try {
        parsed = parseUrl(url, method, caller);
        std::unique_ptr<Connection> connection(
            createConnection(parsed->host.c_str(), false, parsed->port, false, verbose));
        // createConnection has already logged its warning, so a second one here would break the
        // rule of one line per failure.
        if (!connection)
            return nullptr;
        HTTPAnswer answer = exchange(*connection, *parsed, postArguments, data, dataSize, method, timeoutMs);
        if (answer.status >= 200 && answer.status <= 299)
            return new std::string(std::move(answer.body));
        // naming puts the caller's name in front again, so the 22 characters of
        // "getPageFromWebServer: " are removed first.
        Utils::warningMessageToUser(
            naming(caller, parsed->host, parsed->port,
                   statusFailure(caller, answer.status, url).substr(caller.size() + 2)));
    } catch (const std::exception& error) {
        Utils::warningMessageToUser(parsed ? naming(caller, parsed->host, parsed->port, error.what())
                                           : error.what());
    }
    return nullptr;
}

// The constructor reports a failed lookup only through the error text, so an empty text means
// success. Nothing is connected yet. The caller owns the connection; null comes back only when
// dieOnError is false.
Connection* Network::createConnection(const char* hostName, bool isIpAddress, int port, bool dieOnError,
                                      bool verbose) {
    std::string error;
    Connection* connection = new Connection(hostName, isIpAddress, port, error, verbose);
    if (error.empty())
        return connection;
    delete connection;
    if (dieOnError)
        Utils::dieErrorMessageToUser(error);
    Utils::warningMessageToUser(unknownHostWarning(hostName, port, error));
    return nullptr;
}

// ---- Background fetches -----------------------------------------------------------------------

struct PageFetch::Shared {
    Callback callback;
    // Atomic because any thread may set it, while the pool's thread and the main thread read it.
    std::atomic<bool> cancelled{false};
#ifdef __EMSCRIPTEN__
    // The browser's fetch runs on no thread of ours: a cancelled one is only left unanswered.
    int cancelEvent = -1;
#else
    // Readable once cancelled: wakes the fetch's thread out of any wait on the peer.
    int cancelEvent = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
#endif
    // Written and read on the main thread only.
    bool done = false;
    FetchResult result;

    // Runs when the last holder lets go. The job holds the state too, so the descriptor stays open
    // while a fetch waits on it, even if its PageFetch is gone.
    ~Shared() {
        if (cancelEvent >= 0)
            close(cancelEvent);
    }
};

PageFetch::PageFetch(std::string url, std::shared_ptr<Shared> shared)
    : m_url(std::move(url)), m_shared(std::move(shared)) {}

// Dropping the handle gives up an unfinished fetch, and its callback then never runs. Keep the
// handle for as long as the answer is wanted.
PageFetch::~PageFetch() {
    cancel();
}

bool PageFetch::isDone() const {
    return m_shared->done;
}

// Holds default values until isDone is true.
const FetchResult& PageFetch::result() const {
    return m_shared->result;
}

bool PageFetch::isCancelled() const {
    return m_shared->cancelled;
}

namespace {

// Callable from any thread: it reads nothing that only the main thread writes.
void signalCancel(PageFetch::Shared& shared) {
    // The exchange lets only the first call through to the write. The flag is set before the
    // event, so a thread woken by the event already finds cancelled true.
    if (shared.cancelled.exchange(true) || shared.cancelEvent < 0)
        return;
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = write(shared.cancelEvent, &one, sizeof one);
}

} // namespace

// Reads done, so it belongs to the main thread; the pool's cancel calls signalCancel directly for
// that reason.
void PageFetch::cancel() {
    if (!m_shared->done)
        signalCancel(*m_shared);
}

namespace {

// Runs on the fetch's own thread; everything it needs is copied in, nothing shared but the state.
FetchResult runFetch(const Url& url, const std::string& text, const FetchOptions& options, int cancelEvent) {
    FetchResult result;
    const NetworkFailuresUnlogged unlogged;
    try {
        std::string lookupError;
        Connection connection(url.host.c_str(), false, url.port, lookupError, options.verbose);
        // The host lookup happens in the constructor, before the cancel event is set, so a cancel
        // cannot interrupt it.
        if (!lookupError.empty()) {
            result.error = "fetchPage: " + unknownHostWarning(url.host, url.port, lookupError);
            return result;
        }
        connection.setCancelEvent(cancelEvent);
        const HTTPAnswer answer =
            exchange(connection, url, options.postArguments.empty() ? nullptr : &options.postArguments,
                     options.data ? options.data->data() : nullptr,
                     options.data ? static_cast<long long>(options.data->size()) : 0, options.method,
                     options.timeoutMs);
        // Status and body are kept for a failed answer too, so the caller can read the page that
        // came with a 404.
        result.status = answer.status;
        result.body = answer.body;
        result.ok = answer.status >= 200 && answer.status <= 299;
        if (!result.ok)
            result.error = statusFailure("fetchPage", answer.status, text);
    } catch (const EngineError& error) {
        result.error = "fetchPage: " + text + ": " + error.getMessage();
    } catch (const std::exception& error) {
        result.error = "fetchPage: " + text + ": " + error.what();
    }
    return result;
}

#ifdef __EMSCRIPTEN__
// The page's own fetch carries the request; its answer is judged as the desktop's is, and reaches
// the game from the frame loop in the same way.
void fetchInBrowser(const std::shared_ptr<PageFetch::Shared>& shared, const std::string& url,
                    const FetchOptions& options) {
    std::string body;
    std::string contentType;
    // The separator is added only once the body has text: a=1 and b=2 give "a=1&b=2".
    for (const auto& [name, value] : options.postArguments) {
        body += (body.empty() ? "" : "&") + name + "=" + value;
        contentType = "application/x-www-form-urlencoded";
    }
    if (options.data) {
        body += *options.data;
        contentType = "application/data";
    }
    // The answer comes after this function has returned, so the state and the URL are captured by
    // value.
    BrowserFetch::start(url, options.method, contentType, body, options.timeoutMs,
                        [shared, url](BrowserFetch::Answer answer) {
                            FetchResult result;
                            result.status = answer.status;
                            result.body = std::move(answer.body);
                            result.ok = answer.error.empty() && answer.status >= 200 && answer.status <= 299;
                            if (!answer.error.empty())
                                result.error = "fetchPage: " + url + ": " + answer.error;
                            else if (!result.ok)
                                result.error = statusFailure("fetchPage", answer.status, url);
                            MainThread::post([shared, result = std::move(result)]() mutable {
                                if (shared->cancelled)
                                    return;
                                if (!result.ok && !result.error.empty())
                                    Utils::warningMessageToUser(result.error);
                                shared->result = std::move(result);
                                // Set before the callback, which thus sees isDone true and can
                                // drop the PageFetch: the captured state keeps the result alive.
                                shared->done = true;
                                if (shared->callback)
                                    shared->callback(shared->result);
                            });
                        });
}
#endif

} // namespace

std::unique_ptr<PageFetch> Network::fetchPage(const std::string& url, PageFetch::Callback onDone,
                                              const FetchOptions& options) {
    // A bad URL raises here, in the caller, before anything is started; later network failures
    // arrive in the result instead.
    const Url parsed = parseUrl(url.c_str(), options.method, "fetchPage");
    if (options.timeoutMs <= 0)
        Utils::dieErrorMessageToUser("fetchPage: the timeout must be a positive number of milliseconds");
    auto shared = std::make_shared<PageFetch::Shared>();
    shared->callback = std::move(onDone);
    std::unique_ptr<PageFetch> fetch(new PageFetch(url, shared));
#ifdef __EMSCRIPTEN__
    fetchInBrowser(shared, url, options);
    return fetch;
#else
    // Without the event a cancel could not wake a thread waiting on the peer.
    if (shared->cancelEvent < 0)
        Utils::dieErrorMessageToUser(std::string("fetchPage: cannot create an event: ") +
                                     std::strerror(errno));
    FetchPool::Job job;
    // Everything is copied in because the job outlives this call. The strong hold on the state
    // keeps cancelEvent open until the run is over.
    job.run = [shared, parsed, url, options] {
        FetchResult result = runFetch(parsed, url, options, shared->cancelEvent);
        // Nothing reaches the log or the main thread once the process has begun to end.
        FetchPool::handOver([&] {
            if (!result.ok && !result.error.empty() && !shared->cancelled)
                Utils::warningMessageToUser(result.error);
            // The fetch may be cancelled between this post and its turn on the main thread, so the
            // flag is tested again there.
            MainThread::post([shared, result = std::move(result)]() mutable {
                if (shared->cancelled)
                    return;
                shared->result = std::move(result);
                shared->done = true;
                if (shared->callback)
                    shared->callback(shared->result);
            });
        });
    };
    // A weak hold: a fetch given up and forgotten needs no cancelling.
    job.cancel = [weak = std::weak_ptr<PageFetch::Shared>(shared)] {
        // The lock fails when the job's captures are already gone but the pool still lists it as
        // running.
        if (const auto held = weak.lock())
            signalCancel(*held);
    };
    FetchPool::submit(std::move(job));
    return fetch;
#endif
}

// Queued fetches are dropped unrun: they never become done and their callbacks are not called.
// Running ones get at most END_WAIT_MS to return. New fetches may follow.
void Network::endFetches() {
    FetchPool::cancelAll();
}

// The caller owns the Server. This form takes a plain function and an accept sleep; the other
// takes a RequestHandler and no sleep.
Server* Network::createServer(std::string* (*callback)(const char*), int port, int acceptSleepMs,
                              int nbClientSlots, bool verbose, int requestTimeoutMs,
                              const std::string& bindAddress) {
    return new Server(callback, port, acceptSleepMs, nbClientSlots, verbose, requestTimeoutMs, bindAddress);
}

Server* Network::createServer(Server::RequestHandler handler, int port, int nbClientSlots, bool verbose,
                              int requestTimeoutMs, const std::string& bindAddress) {
    return new Server(std::move(handler), port, nbClientSlots, verbose, requestTimeoutMs, bindAddress);
}
