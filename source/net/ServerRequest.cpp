/*
 * Finds where an incoming HTTP request ends and splits a finished head into its parts.
 * ClientRequestReader takes bytes in whatever pieces they arrive: feed gathers a line, endLine
 * files it, and readHeader picks out what decides the body's length. m_state carries the verdict
 * between them, and once it leaves Reading, further bytes are ignored. parseHTTPRequest works on a
 * complete head instead and returns either a whole request or nothing.
 */
#include "Server.h"

#include "Connection.h"

#include <algorithm>
#include <cctype>
#include <iostream>
#include <optional>

namespace {

// "<method> <target> HTTP/<digit>.<digit>": what every standard client sends first.
bool isRequestLine(const std::string& line) {
    const std::string text = HTTPText::withoutLineEnd(line);
    const std::size_t n = text.size();
    // The version and the blank before it fill the last nine characters, so n - 9 is that blank;
    // the length test comes first to keep these subtractions from wrapping.
    if (n < 13 || text.compare(n - 9, 6, " HTTP/") != 0 ||
        !std::isdigit(static_cast<unsigned char>(text[n - 3])) || text[n - 2] != '.' ||
        !std::isdigit(static_cast<unsigned char>(text[n - 1])))
        return false;
    const std::size_t blank = text.find(' ');
    // In "GET / HTTP/1.1" n is 14 and the first blank is at 3, below 4, which leaves one character
    // for the target.
    return blank > 0 && blank < n - 10;
}

} // namespace

// Compares names without regard to case and returns the first match; a missing header and an empty
// one both give an empty string.
std::string HTTPRequest::header(const std::string& name) const {
    const std::string wanted = HTTPText::lowerCase(name);
    for (const auto& [key, value] : headers)
        if (HTTPText::lowerCase(key) == wanted)
            return value;
    return std::string();
}

std::optional<HTTPRequest> parseHTTPRequest(const std::string& head, std::string body) {
    if (head.find('\0') != std::string::npos)
        return std::nullopt;
    HTTPRequest request;
    std::size_t start = 0;
    bool first = true;
    while (start < head.size()) {
        // Without a final newline, find gives npos and the minimum turns it into the head's end,
        // so the last line is still read and the loop then stops.
        const std::size_t end = std::min(head.find('\n', start), head.size());
        const std::string text = HTTPText::withoutLineEnd(head.substr(start, end - start + 1));
        start = end + 1;
        // A carriage return anywhere else could end a header line early for whatever reads it next.
        if (text.find('\r') != std::string::npos)
            return std::nullopt;
        if (first) {
            if (!isRequestLine(text))
                return std::nullopt;
            const std::size_t blank = text.find(' ');
            const std::size_t targetEnd = text.size() - 9;
            const std::string target = text.substr(blank + 1, targetEnd - blank - 1);
            if (target.empty() || target.find_first_of(" \t") != std::string::npos)
                return std::nullopt;
            request.method = text.substr(0, blank);
            // Only the first question mark splits: "/a?b=1" gives path "/a" and query "b=1".
            // Without one, substr takes the whole target as the path.
            const std::size_t question = target.find('?');
            request.path = target.substr(0, question);
            if (question != std::string::npos)
                request.query = target.substr(question + 1);
            first = false;
            continue;
        }
        if (text.empty())
            break;
        // Folded continuation lines are long obsolete; a name with blanks is no name.
        const std::size_t colon = text.find(':');
        // Blanks after the colon are fine: "Host: a" has its colon at 4 and its blank at 5. A
        // folded line starts with a blank, at 0, and is refused.
        if (colon == std::string::npos || colon == 0 || text.find_first_of(" \t") < colon)
            return std::nullopt;
        request.headers.emplace_back(text.substr(0, colon), HTTPText::trimmed(text.substr(colon + 1)));
    }
    if (first)
        return std::nullopt;
    request.body = std::move(body);
    return request;
}

ClientRequestReader::ClientRequestReader(std::size_t maxBytes, bool verbose, bool exact)
    : m_maxBytes(maxBytes), m_verbose(verbose), m_exact(exact) {}

ClientRequestReader::State ClientRequestReader::feed(const char* data, std::size_t size) {
    for (std::size_t i = 0; i < size && m_state == State::Reading; ++i) {
        const char c = data[i];
        // Body bytes are counted, not searched for line ends. A zero byte dropped from m_request
        // still uses up one of m_bodyLeft.
        if (m_inBody) {
            if (m_exact)
                m_body += c;
            else if (c != '\0')
                m_request += c;
            if (--m_bodyLeft == 0)
                m_state = State::Complete;
            continue;
        }
        if (c == '\0' && m_exact) {
            m_state = State::Malformed;
            break;
        }
        // A zero byte ends a line as the engine's line reader does, and opening one the request.
        if (c == '\0') {
            if (m_line.empty()) {
                m_state = State::Complete;
                break;
            }
            m_request += m_line;
            m_line.clear();
            continue;
        }
        // Keeps m_request and m_line together within m_maxBytes, so the subtractions from
        // m_maxBytes in endLine and readHeader cannot wrap below zero.
        if (m_request.size() + m_line.size() >= m_maxBytes) {
            m_state = State::TooLong;
            break;
        }
        m_line += c;
        if (c == '\n')
            endLine();
    }
    return m_state;
}

// Outside exact mode the close itself ends the request, so an unfinished last line is kept and the
// request counts as complete.
void ClientRequestReader::finishAtClose() {
    if (m_state != State::Reading)
        return;
    // An exact request is whole only by its own framing.
    if (m_exact) {
        m_state = State::Malformed;
        return;
    }
    m_request += m_line;
    m_line.clear();
    m_state = State::Complete;
}

void ClientRequestReader::endLine() {
    if (m_verbose)
        std::cout << "readLine: " << m_line;
    m_request += m_line;
    const std::string text = HTTPText::withoutLineEnd(m_line);
    m_line.clear();
    if (m_firstLine) {
        m_firstLine = false;
        m_standard = isRequestLine(text);
        if (m_exact && !m_standard)
            m_state = State::Malformed;
        return;
    }
    // A request without a standard first line has no headers to look at; it runs on until a zero
    // byte, the size limit or the close.
    if (!m_standard)
        return;
    // With a limit of 100, a length of 10 passes when 90 bytes are stored, but a two-byte blank
    // line makes that 92 and leaves room for only 8.
    if (!text.empty()) {
        readHeader(text);
    } else if (m_bodyLeft > m_maxBytes - m_request.size()) {
        // Checked again here: the blank line itself may be what leaves no room for the body.
        m_state = State::TooLong;
    } else if (m_bodyLeft > 0) {
        m_inBody = true;
    } else {
        m_state = State::Complete;
    }
}

void ClientRequestReader::readHeader(const std::string& text) {
    const std::size_t colon = text.find(':');
    if (colon == std::string::npos)
        return;
    const std::string name = HTTPText::lowerCase(HTTPText::trimmed(text.substr(0, colon)));
    const std::string value = HTTPText::trimmed(text.substr(colon + 1));
    if (name == "transfer-encoding") {
        m_state = State::Unframed;
    } else if (name == "content-length") {
        const std::optional<std::size_t> length = HTTPText::parseLength(value);
        // Until the body starts, m_bodyLeft holds the declared length, so a repeated header is
        // accepted only with the same number. m_lengthSeen tells a declared 0 from no declaration.
        if (!length || (m_lengthSeen && *length != m_bodyLeft))
            m_state = State::Unframed;
        else if (*length > m_maxBytes - m_request.size())
            m_state = State::TooLong;
        else
            m_bodyLeft = *length;
        m_lengthSeen = true;
    }
}
