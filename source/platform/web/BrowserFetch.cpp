/*
 * Sends one HTTP request through the browser and hands its outcome to a callback. start() puts all
 * the request needs in a heap-allocated Request, whose pointer travels through the fetch as
 * userData. Success and failure both end in finish(), which takes the Request back, builds the
 * Answer and calls done.
 */
#include "BrowserFetch.h"

#include <emscripten/fetch.h>

#include <cstring>
#include <memory>

namespace {

struct Request {
    std::function<void(BrowserFetch::Answer)> done;
    std::string body;
    std::string contentTypeHeader[3];
    // Name, value, then a null that ends the list.
    const char* headers[3] = {nullptr, nullptr, nullptr};
};

void finish(emscripten_fetch_t* fetch, bool succeeded) {
    // Takes back the ownership start() released, so the Request is freed once done returns.
    std::unique_ptr<Request> request(static_cast<Request*>(fetch->userData));
    BrowserFetch::Answer answer;
    answer.status = fetch->status;
    if (fetch->data != nullptr && fetch->numBytes > 0) {
        answer.body.assign(fetch->data, static_cast<std::size_t>(fetch->numBytes));
    }
    // An HTTP error status is still an answer; status 0 means none came.
    if (!succeeded && fetch->status == 0) {
        answer.error = fetch->statusText[0] != '\0' ? fetch->statusText : "the browser could not fetch it";
    }
    // Closing frees the fetch with its data and status text, so the answer must have its copies by
    // now.
    emscripten_fetch_close(fetch);
    request->done(std::move(answer));
}

} // namespace

namespace BrowserFetch {

void start(const std::string& url, const std::string& method, const std::string& contentType,
           const std::string& body, int timeoutMs, std::function<void(Answer)> done) {
    auto request = std::make_unique<Request>();
    request->done = std::move(done);
    request->body = body;
    emscripten_fetch_attr_t attributes;
    emscripten_fetch_attr_init(&attributes);
    // The initialised attributes are zeroed, so copying one byte less than the array holds keeps
    // the method terminated.
    std::strncpy(attributes.requestMethod, method.c_str(), sizeof attributes.requestMethod - 1);
    attributes.attributes = EMSCRIPTEN_FETCH_LOAD_TO_MEMORY;
    attributes.timeoutMSecs = static_cast<unsigned long>(timeoutMs);
    if (!contentType.empty()) {
        request->contentTypeHeader[0] = "Content-Type";
        request->contentTypeHeader[1] = contentType;
        // These pointers lead into the Request's own strings, which must stay unmoved and
        // unchanged from here on.
        request->headers[0] = request->contentTypeHeader[0].c_str();
        request->headers[1] = request->contentTypeHeader[1].c_str();
        attributes.requestHeaders = request->headers;
    }
    if (!request->body.empty()) {
        attributes.requestData = request->body.data();
        attributes.requestDataSize = request->body.size();
    }
    attributes.onsuccess = [](emscripten_fetch_t* fetch) { finish(fetch, true); };
    attributes.onerror = [](emscripten_fetch_t* fetch) { finish(fetch, false); };
    attributes.userData = request.release();
    emscripten_fetch(&attributes, url.c_str());
}

} // namespace BrowserFetch
