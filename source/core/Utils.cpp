#include "Utils.h"

#include "EngineError.h"
#include "Session.h"
#include "StackWalker.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <optional>
#include <sstream>
#include <sys/time.h>
#include <unistd.h>
#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#endif

namespace {

// The HTTP server's threads log while the main thread indents; the level needs no ordering with
// anything else, only a clean read.
std::atomic<int> s_logIndentation{0};

// Monotonic milliseconds at which the engine clock reads 0; -1 until the clock starts.
std::atomic<int64_t> s_clockOrigin{-1};
bool s_clockInitialised = false;

// The largest rand() result; as a float it rounds up to 2^31.
const float FLOAT_RAND_MAX = static_cast<float>(RAND_MAX);
const double DOUBLE_RAND_MAX = static_cast<double>(RAND_MAX);

int64_t monotonicMs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// Starts the clock unless it already runs; the first caller wins so the clock never jumps back.
int64_t clockOrigin() {
    int64_t origin = s_clockOrigin.load(std::memory_order_acquire);
    if (origin >= 0) {
        return origin;
    }
    int64_t fresh = monotonicMs();
    if (s_clockOrigin.compare_exchange_strong(origin, fresh, std::memory_order_acq_rel)) {
        return fresh;
    }
    return origin;
}

// The whole log unless the game asks for less.
std::atomic<Utils::LogLevel> s_gameLogLevel{Utils::LogLevel::DEBUG};

std::string indentation() {
    const int level = s_logIndentation.load(std::memory_order_relaxed);
    return std::string(static_cast<size_t>(std::max(level, 0)) * 2, ' ');
}

// One write and its flush at a time, so lines from several threads never share a line of the log.
std::mutex& writeLock() {
    static std::mutex* lock = new std::mutex; // never destroyed: threads may log during exit
    return *lock;
}

// Writes every byte as it is: a colour's stream form in a log line may hold zero characters.
void writeRaw(const std::string& bytes) {
    const std::lock_guard<std::mutex> hold(writeLock());
    std::fwrite(bytes.data(), 1, bytes.size(), stdout);
    std::fflush(stdout);
}

void writePiece(const std::string& text) {
    writeRaw(indentation() + text);
}

// Pieces that make one line, each after the indentation as separate calls would put it, written
// at once.
void writeLine(Utils::LogLevel level, std::initializer_list<const char*> pieces) {
    if (level > Utils::getLogLevel()) {
        return;
    }
    const std::string prefix = indentation();
    std::string line;
    for (const char* piece : pieces) {
        line += prefix;
        line += piece;
    }
    writeRaw(line);
}

// PIPSPIRE_LOG, read once, when the first piece is printed.
std::optional<Utils::LogLevel> environmentLogLevel() {
    static const std::optional<Utils::LogLevel> level = []() -> std::optional<Utils::LogLevel> {
        const char* value = std::getenv("PIPSPIRE_LOG");
        if (value == nullptr || *value == '\0') {
            return std::nullopt;
        }
        const std::string name(value);
        if (name == "warning") {
            return Utils::LogLevel::WARNING;
        }
        if (name == "info") {
            return Utils::LogLevel::INFO;
        }
        if (name == "debug") {
            return Utils::LogLevel::DEBUG;
        }
        writePiece("WARNING: PIPSPIRE_LOG=" + name + " is not warning, info or debug; ignored\n");
        return std::nullopt;
    }();
    return level;
}

bool startsWith(const std::string& text, const char* prefix) {
    return text.rfind(prefix, 0) == 0;
}

// Callers build their lines before printing them, so the start of a piece tells what it is.
Utils::LogLevel levelOf(const std::string& text) {
    if (startsWith(text, "WARNING") || startsWith(text, "ERROR")) {
        return Utils::LogLevel::WARNING;
    }
    if (startsWith(text, "Loading") || startsWith(text, "Unloading")) {
        return Utils::LogLevel::DEBUG;
    }
    return Utils::LogLevel::INFO;
}

} // namespace

namespace Utils {

void setLogLevel(LogLevel level) {
    s_gameLogLevel.store(level, std::memory_order_relaxed);
}

LogLevel getLogLevel() {
    return environmentLogLevel().value_or(s_gameLogLevel.load(std::memory_order_relaxed));
}

void print(LogLevel level, const std::string& text) {
    if (level <= getLogLevel()) {
        writePiece(text);
    }
}

void print(const char* text) {
    print(std::string(text));
}

void print(const std::string& text) {
    print(levelOf(text), text);
}

void print(const wchar_t* text) {
    print(convertWStringToString(text).c_str());
}

void print(int value) {
    std::ostringstream stream;
    stream << value;
    print(stream.str().c_str());
}

void indentLog() {
    s_logIndentation.fetch_add(1, std::memory_order_relaxed);
}

void unindentLog() {
    s_logIndentation.fetch_sub(1, std::memory_order_relaxed);
}

// The newline goes or stays with its label.
void indentLog(const char* label) {
    writeLine(levelOf(label), {label, "\n"});
    indentLog();
}

void unindentLog(const char* label) {
    unindentLog();
    writeLine(levelOf(label), {label, "\n"});
}

void resetIndentation() {
    s_logIndentation.store(0, std::memory_order_relaxed);
}

int getLogIndentation() {
    return s_logIndentation.load(std::memory_order_relaxed);
}

void warningMessageToUser(const std::string& message) {
    writeLine(LogLevel::WARNING, {"WARNING: ", message.c_str(), "\n"});
}

void dieErrorMessageToUser(const std::string& message) {
    // The one line that logs the error: the exception itself stays quiet, so a game that catches
    // it finds it in the log once.
    writeLine(LogLevel::WARNING, {"ERROR: ", message.c_str(), "\n"});
    throw EngineError(message);
}

void die() {
    printTrace();
    std::exit(1);
}

void assertion(bool condition) {
    if (!condition) {
        die();
    }
}

void assertion(int line, const char* file, bool condition) {
    if (!condition) {
        dieErrorMessageToUser("Assertion failed at line " + std::to_string(line) + " of file " + file);
    }
}

void initClock() {
    assertion(!s_clockInitialised);
    s_clockInitialised = true;
    clockOrigin();
}

int64_t getMillisecond() {
    const int64_t now = monotonicMs() - clockOrigin();
    return Session::isActive() ? Session::reading(SessionFile::ReadingKind::Millisecond, now) : now;
}

int64_t getSecond() {
    return static_cast<int64_t>(std::time(nullptr));
}

int64_t getMicrosecondTime() {
    timeval now{};
    gettimeofday(&now, nullptr);
    static const int32_t diminutor = static_cast<int32_t>(now.tv_sec);
    const int32_t seconds = static_cast<int32_t>(now.tv_sec) - diminutor;
    const int64_t microseconds = static_cast<int64_t>(seconds) * 1000000 + now.tv_usec;
    return Session::isActive() ? Session::reading(SessionFile::ReadingKind::Microsecond, microseconds)
                               : microseconds;
}

void sleepMs(unsigned int ms) {
    if (Session::isActive() && Session::skipsSleep()) {
        return;
    }
#ifdef __EMSCRIPTEN__
    // The browser gets the time: it presents the frame, runs its events and timers, then resumes.
    emscripten_sleep(ms);
#else
    usleep(static_cast<useconds_t>(ms * 1000u));
#endif
}

void initRandomSeed() {
    const auto seed = static_cast<unsigned>(std::time(nullptr));
    std::srand(Session::isActive() ? Session::seed(seed) : seed);
}

int random(int n) {
    if (n == 0) {
        return 0;
    }
    return std::rand() % n;
}

float random(float x) {
    const float result = static_cast<float>(std::rand()) * x / FLOAT_RAND_MAX;
    // Near RAND_MAX the float conversion rounds up to 2^31 and would return x itself.
    if (std::fabs(result) >= std::fabs(x)) {
        return std::nextafter(x, 0.0f);
    }
    return result;
}

double random(double x) {
    return static_cast<double>(std::rand()) * x / DOUBLE_RAND_MAX;
}

std::vector<std::string> splitString(const std::string& s, char delimiter) {
    std::vector<std::string> pieces;
    std::istringstream stream(s);
    std::string piece;
    while (std::getline(stream, piece, delimiter)) {
        pieces.push_back(piece);
    }
    return pieces;
}

std::string join(const std::vector<std::string>& pieces, const std::string& separator) {
    std::string joined;
    for (size_t i = 0; i < pieces.size(); ++i) {
        if (i > 0) {
            joined += separator;
        }
        joined += pieces[i];
    }
    return joined;
}

std::string trim(const std::string& s) {
    const size_t last = s.find_last_not_of("\n \t \r");
    if (last == std::string::npos) {
        return s;
    }
    return s.substr(0, last + 1);
}

char* itoa(int value) {
    const int length = std::snprintf(nullptr, 0, "%d", value);
    char* text = new char[length + 1];
    std::snprintf(text, length + 1, "%d", value);
    return text;
}

std::string intToString(int64_t value) {
    std::ostringstream stream;
    stream << value;
    return stream.str();
}

std::wstring stows(std::string s) {
    std::wstring wide(s.size(), L'\0');
    for (size_t i = 0; i < s.size(); ++i) {
        wide[i] = static_cast<wchar_t>(static_cast<unsigned char>(s[i]));
    }
    return wide;
}

std::string wstos(std::wstring s) {
    std::string narrow(s.size(), '\0');
    for (size_t i = 0; i < s.size(); ++i) {
        narrow[i] = static_cast<char>(s[i] & 0xFF);
    }
    return narrow;
}

std::wstring convertStringToWString(std::string s) {
    return stows(std::move(s));
}

std::string convertWStringToString(std::wstring s) {
    std::string narrow;
    narrow.reserve(s.size());
    for (wchar_t c : s) {
        const wchar_t single[2] = {c, L'\0'};
        char out[2] = {0, 0};
        if (std::wcstombs(out, single, 1) == 1) {
            narrow += out[0];
        }
    }
    return narrow;
}

std::string replaceSlashesByBackslashes(std::string s) {
    for (char& c : s) {
        if (c == '/') {
            c = '\\';
        }
    }
    return s;
}

char* copyFragmentOfStringIntoNewString(const char* s, int begin, int end) {
    if (end <= begin) {
        dieErrorMessageToUser("copyFragmentOfStringIntoNewString: end <= beginning");
    }
    const int length = end - begin;
    char* fragment = new char[length + 1];
    std::strncpy(fragment, s + begin, length);
    fragment[length] = '\0';
    return fragment;
}

std::string dirname(std::string path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return path;
    }
    return path.substr(0, slash);
}

FILE* openFile(const std::string& path) {
    return std::fopen(path.c_str(), "rb");
}

FILE* checkFileHandle(FILE* handle, const char* name) {
    if (handle) {
        return handle;
    }
    if (name) {
        dieErrorMessageToUser(name);
    }
    assertion(false);
    return nullptr;
}

FILE* openFileAndCheck(const std::string& path) {
    return checkFileHandle(openFile(path), path.c_str());
}

bool readFile(FILE* file, void* buffer, unsigned long length, unsigned long* count) {
    const size_t read = std::fread(buffer, 1, length, file);
    if (std::ferror(file)) {
        return false;
    }
    if (count) {
        *count = read;
    }
    return true;
}

bool closeFile(FILE* file) {
    return std::fclose(file) == 0;
}

long getFileSize(FILE* file) {
    const long position = std::ftell(file);
    std::fseek(file, 0, SEEK_END);
    const long size = std::ftell(file);
    std::fseek(file, position, SEEK_SET);
    return size;
}

std::string getCurrentDirectory() {
    // Paths longer than MAX_PATH exist; grow the buffer rather than fail on them.
    std::vector<char> buffer(MAX_PATH);
    while (!getcwd(buffer.data(), buffer.size())) {
        if (errno != ERANGE) {
            return std::string();
        }
        buffer.resize(buffer.size() * 2);
    }
    return std::string(buffer.data());
}

std::wstring getCurrentDirectoryUnicode() {
    return convertStringToWString(getCurrentDirectory());
}

} // namespace Utils
