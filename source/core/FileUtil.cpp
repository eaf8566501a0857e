#include "FileUtil.h"

#include "Utils.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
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
    if (bufferSize <= 0) {
        bufferSize = 16384;
    }
    std::vector<char> buffer(static_cast<size_t>(bufferSize));
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found || !found->pw_dir ||
        found->pw_dir[0] == '\0') {
        return std::string();
    }
    return found->pw_dir;
}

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
    const char* home = std::getenv("HOME");
    std::string folder = home ? home : "";
    if (folder.empty()) {
        folder = homeFromPasswordEntry();
    }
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
    if (length > 0 && std::fread(bytes.get(), static_cast<size_t>(length), 1, file.get()) != 1) {
        Utils::dieErrorMessageToUser("Could not read " + path);
    }
    if (size) {
        *size = static_cast<unsigned int>(length);
    }
    return bytes.release();
}

void writeFile(FileLocalization localization, const char* name, const void* data, unsigned int size) {
    const std::string path = systemPath(localization, name);
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) {
        Utils::dieErrorMessageToUser("Could not write " + path);
    }
    const bool written = std::fwrite(data, 1, size, file) == size;
    // fclose flushes, so a full disk may only show up here.
    const bool closed = std::fclose(file) == 0;
    if (!written || !closed) {
        Utils::dieErrorMessageToUser("Could not write " + path);
    }
}

void copyFile(FileLocalization from, const char* fromName, FileLocalization to, const char* toName) {
    unsigned int size = 0;
    std::unique_ptr<char[]> bytes(readFile(from, fromName, &size));
    writeFile(to, toName, bytes.get(), size);
}

bool fileExists(FileLocalization localization, const char* name) {
    struct stat status {};
    return ::stat(systemPath(localization, name).c_str(), &status) == 0;
}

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

int setCurrentDirectory(const char* path) {
    return ::chdir(path);
}

int getFileSize(std::istream& stream) {
    if (!stream.good()) {
        return 0;
    }
    stream.seekg(0, std::ios::end);
    const std::streamoff end = stream.tellg();
    stream.seekg(0, std::ios::beg);
    return static_cast<int>(end);
}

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
