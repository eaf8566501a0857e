/*
 * Keeps named settings in four tables and moves them to and from a line-based text listing.
 * Printing and saving share one routine that writes the listing, and loading parses the same
 * layout, so a change on one side needs its match on the other. Loading fills a separate store and
 * moves it in only once the whole file has passed. Saving checks what the listing cannot carry,
 * then writes a temporary file beside the target and renames it over the target. Failures go
 * through Utils::dieErrorMessageToUser, which throws, so nothing after such a call runs.
 */
#include "SimpleConfig.h"

#include "FileUtil.h"
#include "Utils.h"

#include <atomic>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <iostream>
#include <sstream>
#include <sys/stat.h>
#include <type_traits>
#include <unistd.h>

namespace {
// The shortest text that reads back as the very same double. A standard library without a
// floating-point to_chars (the web's) finds it by trying each precision in turn.
void writeExact(std::ostream& out, double value) {
    char text[32];
#if defined(__cpp_lib_to_chars)
    // to_chars adds no terminating zero, so the length comes from result.ptr. The shortest form of
    // a double takes at most 24 characters and fits the buffer.
    const auto result = std::to_chars(text, text + sizeof text, value);
    out.write(text, result.ptr - text);
#else
    // Seventeen significant digits bring back any finite double, so the loop need not go further.
    // 0.1 stops at precision 1, while the sum 0.1 + 0.2 needs all 17 and gives
    // 0.30000000000000004.
    for (int precision = 1; precision <= 17; ++precision) {
        std::snprintf(text, sizeof text, "%.*g", precision, value);
        if (std::strtod(text, nullptr) == value) {
            break;
        }
    }
    out << text;
#endif
}
} // namespace

namespace {

// The order is part of the file format: an entry's index is the section number loadFile counts
// with, and write puts the tables out in the same order.
const char* const HEADINGS[] = {"string:", "double:", "int:", "bool:"};

// Callers rely on this not returning: after a failed parseNumber, loadFile would otherwise go on
// to store a value that was never set.
[[noreturn]] void malformed(const char* fileName, size_t line, const std::string& reason) {
    std::ostringstream message;
    message << "Malformed settings file " << fileName << " at line " << line << ": " << reason;
    Utils::dieErrorMessageToUser(message.str());
}

// A carriage return counts too, because loadFile drops one from the end of a line and the text
// would come back shorter.
bool hasLineBreak(const std::string& text) {
    return text.find_first_of("\r\n") != std::string::npos;
}

// The listing has no quoting, so these are the settings it would read back differently.
void checkWritable(const char* fileName, const char* table, const std::string& name) {
    // loadFile splits a line at its first colon, so a name "a:b" with the value 1 would come back
    // as the name "a" with the text "b:1".
    if (name.find(':') != std::string::npos || hasLineBreak(name))
        Utils::dieErrorMessageToUser(std::string("Could not write ") + fileName + ": the " + table +
                                     " setting name \"" + name + "\" holds ':' or a line break");
}

// Accepts a text only when the whole of it is one number in range, and sets value only then. For
// an int, "640" gives 640, while "", " 640", "640px" and "3000000000" all give false.
template <typename Number> bool parseNumber(const std::string& text, Number& value) {
    const char* end = text.data() + text.size();
#if !defined(__cpp_lib_to_chars)
    // from_chars reads no floating point here: strtod, with what from_chars refuses refused too
    // (leading space or '+', hexadecimal, "inf" and "nan" spellings are all numbers to strtod).
    if constexpr (std::is_floating_point_v<Number>) {
        if (text.empty() ||
            !(std::isdigit(static_cast<unsigned char>(text[0])) || text[0] == '-' || text[0] == '.') ||
            text.find_first_of("xXpP") != std::string::npos) {
            return false;
        }
        char* stop = nullptr;
        // strtod reports a result out of range through errno and does not clear it on success, so
        // an older error must be wiped first.
        errno = 0;
        const double read = std::strtod(text.c_str(), &stop);
        if (stop != end || errno == ERANGE) {
            return false;
        }
        value = static_cast<Number>(read);
        return true;
    } else
#endif
    {
        const auto [stop, error] = std::from_chars(text.data(), end, value);
        return !text.empty() && error == std::errc() && stop == end;
    }
}

// Appends the file's bytes to contents. False means just one thing, a missing file that was
// allowed to be missing; any other failure to open or read raises an error.
bool readWholeFile(const char* fileName, std::string& contents, bool mustExist) {
    FILE* file = std::fopen(fileName, "rb");
    if (file == nullptr) {
        if (errno == ENOENT && !mustExist)
            return false;
        Utils::dieErrorMessageToUser(std::string("Could not read ") + fileName + ": " + std::strerror(errno));
    }
    char chunk[65536];
    size_t count;
    while ((count = std::fread(chunk, 1, sizeof chunk, file)) > 0)
        contents.append(chunk, count);
    // Both are taken before fclose, which ends the use of the stream and may overwrite errno.
    const bool failed = std::ferror(file) != 0;
    const int readError = errno;
    std::fclose(file);
    if (failed)
        Utils::dieErrorMessageToUser(std::string("Could not read ") + fileName + ": " +
                                     std::strerror(readError));
    return true;
}

// Repeats until all bytes are handed over, since write may take only part of them. On failure
// errno is left for saveFile to report.
bool writeAll(int fd, const std::string& text) {
    size_t written = 0;
    while (written < text.size()) {
        const ssize_t count = ::write(fd, text.data() + written, text.size() - written);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            return false;
        written += static_cast<size_t>(count);
    }
    return true;
}

// A name of its own for every save, so that two saves never write into the same temporary file.
std::string temporaryNameFor(const std::string& target) {
    // The process number keeps two programs apart and the counter two saves within one, from any
    // thread. The first save of "a.cfg" in process 71 uses "a.cfg.tmp-71-0".
    static std::atomic<unsigned> counter{0};
    return target + ".tmp-" + std::to_string(getpid()) + "-" + std::to_string(counter++);
}

// A rename is recorded in the folder, so the folder has to be synced as well for the new name to
// survive a power cut. Failure is ignored here, as the new file is already in place. The folder of
// "a/b" is "a", of "b" is "." and of "/b" is "/".
void syncFolderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// The file a chain of symbolic links ends at, so that a save replaces that file and leaves the links
// as they are. A name that is no link, or is not there yet, is its own end.
std::string followLinks(const char* fileName) {
    constexpr int MAX_LINKS = 40; // as the kernel allows when it opens a path
    std::filesystem::path path = fileName;
    for (int hop = 0; hop < MAX_LINKS; ++hop) {
        std::error_code error;
        if (!std::filesystem::is_symlink(std::filesystem::symlink_status(path, error)))
            return path.string();
        const std::filesystem::path target = std::filesystem::read_symlink(path, error);
        if (error)
            Utils::dieErrorMessageToUser(std::string("Could not write ") + fileName + ": " + error.message());
        // A relative link counts from the folder holding the link, not from the working directory:
        // "conf/a" pointing to "b" leads to "conf/b".
        path = target.is_absolute() ? target : path.parent_path() / target;
    }
    // Reached when the hops run out, as with two links that point at each other.
    Utils::dieErrorMessageToUser(std::string("Could not write ") + fileName + ": " + std::strerror(ELOOP));
}

} // namespace

// All four headings are written even when their tables are empty, because loadFile demands each of
// them. The maps are sorted by name, so equal stores give equal listings.
void SimpleConfig::write(std::ostream& out, bool exactDoubles) const {
    out << HEADINGS[0] << '\n';
    for (const auto& [name, value] : m_strings)
        out << name << ':' << value << '\n';
    out << HEADINGS[1] << '\n';
    for (const auto& [name, value] : m_doubles) {
        out << name << ':';
        if (exactDoubles) {
            writeExact(out, value);
        } else {
            out << value;
        }
        out << '\n';
    }
    out << HEADINGS[2] << '\n';
    for (const auto& [name, value] : m_ints)
        out << name << ':' << value << '\n';
    out << HEADINGS[3] << '\n';
    for (const auto& [name, value] : m_bools)
        out << name << ':' << value << '\n';
}

void SimpleConfig::print() const {
    write(std::cout, false);
    std::cout.flush();
}

bool SimpleConfig::loadFile(const char* fileName, bool mustExist) {
    std::string contents;
    if (!readWholeFile(fileName, contents, mustExist))
        return false;

    // Parsed into a fresh store, so a bad line leaves this one untouched.
    SimpleConfig loaded;
    // The last heading seen, as an index into HEADINGS; -1 means none yet.
    int section = -1;
    size_t lineNumber = 0;
    size_t start = 0;
    while (start < contents.size()) {
        size_t end = contents.find('\n', start);
        if (end == std::string::npos)
            end = contents.size();
        std::string line = contents.substr(start, end - start);
        start = end + 1;
        ++lineNumber;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty())
            continue;
        // Headings come once each, in order; any other line is a setting of the current table.
        if (section < 3 && line == HEADINGS[section + 1]) {
            ++section;
            continue;
        }
        if (section < 0)
            malformed(fileName, lineNumber, "expected the heading \"string:\"");
        // Only the first colon separates, so a text may hold more of them: "home:a:b" gives the
        // name "home" and the text "a:b". Spaces are kept on both sides.
        const size_t colon = line.find(':');
        if (colon == std::string::npos)
            malformed(fileName, lineNumber, "expected name:value");
        const std::string name = line.substr(0, colon);
        const std::string text = line.substr(colon + 1);
        bool fresh = false;
        switch (section) {
        case 0:
            // emplace leaves an existing entry alone and reports false, which is how a name
            // repeated within one table is noticed below.
            fresh = loaded.m_strings.emplace(name, text).second;
            break;
        case 1: {
            double value;
            if (!parseNumber(text, value))
                malformed(fileName, lineNumber, "\"" + text + "\" is not a real number");
            fresh = loaded.m_doubles.emplace(name, value).second;
            break;
        }
        case 2: {
            int value;
            if (!parseNumber(text, value))
                malformed(fileName, lineNumber, "\"" + text + "\" is not an integer");
            fresh = loaded.m_ints.emplace(name, value).second;
            break;
        }
        default:
            if (text != "0" && text != "1")
                malformed(fileName, lineNumber, "\"" + text + "\" is not 0 or 1");
            fresh = loaded.m_bools.emplace(name, text == "1").second;
            break;
        }
        if (!fresh)
            malformed(fileName, lineNumber, "the setting \"" + name + "\" is given twice");
    }
    if (section < 3)
        malformed(fileName, lineNumber + 1,
                  std::string("the heading \"") + HEADINGS[section + 1] + "\" is missing");

    *this = std::move(loaded);
    return true;
}

void SimpleConfig::saveFile(const char* fileName) const {
    // All checks come before any file is touched, so a refused setting leaves the old file as it
    // was.
    for (const auto& [name, value] : m_strings) {
        checkWritable(fileName, "string", name);
        if (hasLineBreak(value))
            Utils::dieErrorMessageToUser(std::string("Could not write ") + fileName +
                                         ": the string setting \"" + name + "\" holds a line break");
        // The text table ends at "double:", so only that name with an empty text reads back as a
        // heading.
        if (value.empty() && name == "double")
            Utils::dieErrorMessageToUser(std::string("Could not write ") + fileName +
                                         ": the empty string setting \"" + name +
                                         "\" would read back as a heading");
    }
    for (const auto& entry : m_doubles)
        checkWritable(fileName, "double", entry.first);
    for (const auto& entry : m_ints)
        checkWritable(fileName, "int", entry.first);
    for (const auto& entry : m_bools)
        checkWritable(fileName, "bool", entry.first);

    std::ostringstream listing;
    write(listing, true);

    const std::string target = followLinks(fileName);
    FileUtil::makeAppDataFoldersFor(target);
    // The temporary file sits in the target's own folder because rename cannot move a file between
    // file systems.
    const std::string temporary = temporaryNameFor(target);
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0)
        Utils::dieErrorMessageToUser(std::string("Could not write ") + fileName + ": " +
                                     std::strerror(errno));
    // A settings file someone made private stays private.
    struct stat existing;
    if (::stat(target.c_str(), &existing) == 0)
        ::fchmod(fd, existing.st_mode & 07777);
    int error = 0;
    // A write that returns 0 sets no errno; starting from zero lets that case be reported as EIO.
    errno = 0;
    // The data must be on disk before the rename, or a crash could leave the target's name on an
    // incomplete file.
    if (!writeAll(fd, listing.str()) || ::fsync(fd) != 0)
        error = errno != 0 ? errno : EIO;
    // The descriptor is closed even after a failure, and the first error is the one kept.
    if (::close(fd) != 0 && error == 0)
        error = errno;
    if (error == 0 && ::rename(temporary.c_str(), target.c_str()) != 0)
        error = errno;
    if (error == 0) {
        syncFolderOf(target);
        return;
    }
    ::unlink(temporary.c_str());
    // Uses the saved error, since unlink may have changed errno.
    Utils::dieErrorMessageToUser(std::string("Could not write ") + fileName + ": " + std::strerror(error));
}

void SimpleConfig::setString(const std::string& name, const std::string& value) {
    // Adds the name or replaces its value. Names and texts are not checked until saveFile.
    m_strings[name] = value;
}
void SimpleConfig::setDouble(const std::string& name, double value) {
    m_doubles[name] = value;
}
void SimpleConfig::setInt(const std::string& name, int value) {
    m_ints[name] = value;
}
void SimpleConfig::setBool(const std::string& name, bool value) {
    m_bools[name] = value;
}

namespace {
template <typename Table, typename Value>
Value lookUp(const Table& table, const std::string& name, const Value& fallback) {
    // find rather than operator[], which would add the missing name and cannot be used on a const
    // table.
    const auto found = table.find(name);
    return found == table.end() ? fallback : found->second;
}
} // namespace

std::string SimpleConfig::getString(const std::string& name, const std::string& fallback) const {
    return lookUp(m_strings, name, fallback);
}
double SimpleConfig::getDouble(const std::string& name, double fallback) const {
    return lookUp(m_doubles, name, fallback);
}
int SimpleConfig::getInt(const std::string& name, int fallback) const {
    return lookUp(m_ints, name, fallback);
}
bool SimpleConfig::getBool(const std::string& name, bool fallback) const {
    return lookUp(m_bools, name, fallback);
}

bool SimpleConfig::removeString(const std::string& name) {
    // erase returns the number of entries removed, 0 or 1 in a map.
    return m_strings.erase(name) != 0;
}
bool SimpleConfig::removeDouble(const std::string& name) {
    return m_doubles.erase(name) != 0;
}
bool SimpleConfig::removeInt(const std::string& name) {
    return m_ints.erase(name) != 0;
}
bool SimpleConfig::removeBool(const std::string& name) {
    return m_bools.erase(name) != 0;
}
