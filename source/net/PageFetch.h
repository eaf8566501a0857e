#pragma once

#include "Connection.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

/// What a background fetch came back with.
struct FetchResult {
    /// True for an answer with a 2xx status; its body is then the page.
    bool ok = false;
    /// The answer's status code; 0 when no answer came (error says why).
    int status = 0;
    /// The body of any answer, 2xx or not, byte for byte.
    std::string body;
    /// Empty when ok; otherwise what failed, naming the host: lookup, connection, TLS, deadline,
    /// a malformed answer, or a status outside 2xx.
    std::string error;
};

/// How a background fetch asks: the same choices as Network::getPageFromWebServer.
struct FetchOptions {
    std::string method = "GET";
    /// Sent as a form body when not empty.
    PostArguments postArguments;
    /// Sent as an application/data body, byte for byte, when set.
    std::optional<std::string> data;
    /// For the whole exchange: lookup aside, connect, TLS, request and answer.
    int timeoutMs = Connection::DEFAULT_TIMEOUT_MS;
    bool verbose = false;
};

/// The handle of one fetch started by Network::fetchPage. The fetch waits its turn in a queue
/// served by a few threads (FetchPool::THREADS at most, however many fetches there are); its result reaches
/// the handle on the main thread, at the start of a frame (when the frame loop runs MainThread::runPosted),
/// and only then does the callback run. The game polls isDone() or waits for the callback, never for the
/// network. Destroying the handle cancels the fetch: the destructor returns at once and the callback never
/// runs.
class PageFetch {
public:
    typedef std::function<void(const FetchResult&)> Callback;

    ~PageFetch();
    PageFetch(const PageFetch&) = delete;
    PageFetch& operator=(const PageFetch&) = delete;

    /// True from the frame the result was handed over on.
    bool isDone() const;
    /// Empty until isDone().
    const FetchResult& result() const;
    /// Gives up the fetch: waits for nothing, and neither result nor callback will come.
    void cancel();
    bool isCancelled() const;
    const std::string& url() const { return m_url; }

    struct Shared;

private:
    friend class Network;
    PageFetch(std::string url, std::shared_ptr<Shared> shared);

    std::string m_url;
    std::shared_ptr<Shared> m_shared;
};
