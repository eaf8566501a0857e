#pragma once

#include <functional>
#include <string>

// HTTP through the browser's fetch (Emscripten's emscripten_fetch): the page's own HTTPS, cookies
// policy and same-origin rules apply. The answer arrives on the main thread while the frame loop
// yields to the browser.
namespace BrowserFetch {

struct Answer {
    int status = 0;
    std::string body;
    // Set when no answer came at all (no network, refused by the browser, timed out).
    std::string error;
};

void start(const std::string& url, const std::string& method, const std::string& contentType,
           const std::string& body, int timeoutMs, std::function<void(Answer)> done);

} // namespace BrowserFetch
