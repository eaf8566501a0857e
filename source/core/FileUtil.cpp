/*
 * Resolves names against the working directory or the application data folder, and reads, writes,
 * copies and removes files there. getFullPathUnicode builds each located path as a wide string,
 * and systemPath narrows it for the system call. Reading and writing whole files report failure
 * through dieErrorMessageToUser, while the thin wrappers over system calls return a status for the
 * caller to check. The data folder's name is shared state, so setAppDataFolderBasename has to run
 * before any path that should use the new name.
 */
#include "FileUtil.h"

#include "Utils.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Paths are widened byte by byte, so narrowing byte by byte gives back exactly the bytes the
// caller and HOME supplied, non-ASCII names included.
std::string systemPath(FileUtil::FileLocalization localization, const char* name) {
    return Utils::wstos(FileUtil::getFullPathUnicode(localization, name));
}

std::string homeFromPasswordEntry() {
    long bufferSize = sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf gives -1 when the system states no limit, so a fixed size stands in.
    if (bufferSize <= 0) {
        bufferSize = 16384;
    }
    std::vector<char> buffer(static_cast<size_t>(bufferSize));
    passwd entry{};
    passwd* found = nullptr;
    // A user without an entry is not an error to getpwuid_r: it returns 0 and leaves found null,
    // so both are tested. pw_dir points into buffer, and the returned string copies it before
    // buffer goes.
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found || !found->pw_dir ||
        found->pw_dir[0] == '\0') {
        return std::string();
    }
    return found->pw_dir;
}

// HOME, or without it the home folder of the user's password entry; empty when neither is known.
std::string homeFolder() {
    const char* home = std::getenv("HOME");
    // An empty HOME counts as unset; otherwise the data folder would land directly under the root
    // folder.
    const std::string folder = home ? home : "";
    return folder.empty() ? homeFromPasswordEntry() : folder;
}

// Closes the file on every way out of readFile, including the exception raised by
// dieErrorMessageToUser.
struct FileCloser {
    void operator()(FILE* file) const { std::fclose(file); }
};
using FileHandle = std::unique_ptr<FILE, FileCloser>;

} // namespace

namespace FileUtil {

std::wstring s_appDataFolderBasename = L"RiviDidezIror";

void setAppDataFolderBasename(const wchar_t* basename) {
    s_appDataFolderBasename = basename;
}

std::wstring getAppDataFolderPath() {
    const std::string folder = homeFolder();
    if (folder.empty()) {
        Utils::dieErrorMessageToUser(
            "Could not find the home folder: HOME is not set and the user has no password entry");
    }
    return Utils::stows(folder) + L"/" + s_appDataFolderBasename;
}

std::wstring getFullPathUnicode(FileLocalization localization, const char* name) {
    std::wstring prefix;
    switch (localization) {
    case CURRENT_DIRECTORY:
        prefix = L".";
        break;
    case APP_DATA_FOLDER:
        prefix = getAppDataFolderPath();
        break;
    default:
        Utils::assertion(false);
    }
    return prefix + L"/" + Utils::stows(name);
}

std::string getFullPath(FileLocalization localization, const char* name) {
    return systemPath(localization, name);
}

// The caller owns the result and releases it with delete[]. No terminating zero is added, so the
// bytes are not a C string; an empty file gives a non-null pointer and size 0.
char* readFile(FileLocalization localization, const char* name, unsigned int* size) {
    const std::string path = systemPath(localization, name);
    FileHandle file(std::fopen(path.c_str(), "rb"));
    if (!file) {
        std::string message = "Could not open " + path;
        // A game started from another folder looks for its data/ there: say where that was.
        if (errno == ENOENT && localization == CURRENT_DIRECTORY) {
            message += " (looked for in the working directory " + Utils::getCurrentDirectory() + ")";
        }
        Utils::dieErrorMessageToUser(message);
    }
    struct stat status {};
    // On Linux fopen can open a folder for reading, so success above does not prove there is a
    // file to read.
    if (fstat(fileno(file.get()), &status) != 0 || !S_ISREG(status.st_mode)) {
        Utils::dieErrorMessageToUser("Could not read " + path + ": not a regular file");
    }
    std::fseek(file.get(), 0, SEEK_END);
    const long length = std::ftell(file.get());
    if (length < 0 || static_cast<unsigned long>(length) > UINT_MAX) {
        Utils::dieErrorMessageToUser("Could not read " + path + ": size unknown or too large");
    }
    std::rewind(file.get());
    std::unique_ptr<char[]> bytes(new char[length]);
    // The whole file is read as one item, so a short read returns 0. An empty file skips the call,
    // because fread returns 0 for it as well.
    if (length > 0 && std::fread(bytes.get(), static_cast<size_t>(length), 1, file.get()) != 1) {
        Utils::dieErrorMessageToUser("Could not read " + path);
    }
    if (size) {
        *size = static_cast<unsigned int>(length);
    }
    return bytes.release();
}

// Makes the data folder and the folders between it and the file, outermost first. With root
// /home/u/App and path /home/u/App/a/b.txt it makes /home/u/App, then /home/u/App/a, and leaves
// b.txt to the caller.
void makeAppDataFoldersFor(const std::string& path) {
    namespace fs = std::filesystem;
    const std::string home = homeFolder();
    std::error_code error;
    const fs::path root =
        fs::absolute(home + "/" + Utils::wstos(s_appDataFolderBasename), error).lexically_normal();
    const fs::path file = fs::absolute(path, error).lexically_normal();
    if (home.empty() || error) {
        return;
    }
    // Compared by components once "." and ".." are gone, so a name climbing out of the folder
    // makes nothing.
    const auto [inRoot, inFile] = std::mismatch(root.begin(), root.end(), file.begin(), file.end());
    // The path must contain every component of root and at least one more, the file name.
    if (inRoot != root.end() || inFile == file.end()) {
        return;
    }
    fs::path folder = root;
    for (auto component = inFile;; ++component) {
        // A folder that already exists is the usual case, not a failure. New ones are open to the
        // owner only.
        if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
            Utils::dieErrorMessageToUser("Could not write " + path + ": could not make the folder " +
                                         folder.string() + ": " + std::strerror(errno));
        }
        if (std::next(component) == file.end()) {
            return;
        }
        folder /= *component;
    }
}

void writeFile(FileLocalization localization, const char* name, const void* data, unsigned int size) {
    const std::string path = systemPath(localization, name);
    if (localization == APP_DATA_FOLDER) {
        makeAppDataFoldersFor(path);
    }
    // Opening with "wb" empties an existing file at once, so a later failure does not bring its
    // old content back.
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) {
        Utils::dieErrorMessageToUser("Could not write " + path);
    }
    // With items of one byte fwrite returns the byte count, so writing 0 bytes succeeds and leaves
    // an empty file.
    const bool written = std::fwrite(data, 1, size, file) == size;
    // fclose flushes, so a full disk may only show up here.
    const bool closed = std::fclose(file) == 0;
    if (!written || !closed) {
        Utils::dieErrorMessageToUser("Could not write " + path);
    }
}

// The source is read completely before the target is opened, so an unreadable source leaves the
// target untouched.
void copyFile(FileLocalization from, const char* fromName, FileLocalization to, const char* toName) {
    unsigned int size = 0;
    std::unique_ptr<char[]> bytes(readFile(from, fromName, &size));
    writeFile(to, toName, bytes.get(), size);
}

// True for folders as well, and false when the path cannot be examined.
bool fileExists(FileLocalization localization, const char* name) {
    struct stat status {};
    return ::stat(systemPath(localization, name).c_str(), &status) == 0;
}

// Makes one level only, and returns false when the folder already exists.
bool mkdir(FileLocalization localization, const char* name) {
    return ::mkdir(systemPath(localization, name).c_str(), 0775) == 0;
}

bool rmdir(FileLocalization localization, const char* name) {
    return ::rmdir(systemPath(localization, name).c_str()) == 0;
}

bool deleteFile(FileLocalization localization, const char* name) {
    return ::unlink(systemPath(localization, name).c_str()) == 0;
}

bool setCurrentDirectory(FileLocalization localization, const char* name) {
    return ::chdir(systemPath(localization, name).c_str()) == 0;
}

// Returns 0 on success, as chdir does, the opposite sense of the bool overload above.
int setCurrentDirectory(const char* path) {
    return ::chdir(path);
}

// Leaves the stream at its beginning, whatever its position before. The size must fit in an int.
int getFileSize(std::istream& stream) {
    if (!stream.good()) {
        return 0;
    }
    stream.seekg(0, std::ios::end);
    const std::streamoff end = stream.tellg();
    stream.seekg(0, std::ios::beg);
    return static_cast<int>(end);
}

// A backslash separates only when the path has no slash: "a\b" gives "b", but "a/b\c" gives "b\c".
// A trailing slash gives an empty name.
std::string basename(const std::string& path) {
    size_t separator = path.rfind('/');
    if (separator == std::string::npos) {
        separator = path.rfind('\\');
    }
    if (separator == std::string::npos) {
        return path;
    }
    return path.substr(separator + 1);
}

} // namespace FileUtil
