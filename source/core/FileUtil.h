#pragma once

#include <istream>
#include <string>

/// Whole-file access relative to a base folder: the working directory or the per-user folder.
namespace FileUtil {

enum FileLocalization {
    CURRENT_DIRECTORY = 0,
    /// 1 has no folder on this platform.
    APP_DATA_FOLDER = 2,
};

/// Last component of the per-user folder; the engine replaces it from the application descriptor.
extern std::wstring s_appDataFolderBasename;

void setAppDataFolderBasename(const wchar_t* basename);
/// HOME (or, without it, the home folder of the user's password entry), "/", the basename. Nothing
/// is created on disk. Raises EngineError when no home folder can be found.
std::wstring getAppDataFolderPath();
/// The base folder, "/", then the name as given (no normalisation).
std::wstring getFullPathUnicode(FileLocalization localization, const char* name);
std::string getFullPath(FileLocalization localization, const char* name);

/// The whole file in a new array (delete[]) of exactly *size bytes, no terminating zero. A file that
/// cannot be opened or fully read raises EngineError.
char* readFile(FileLocalization localization, const char* name, unsigned int* size);
/// Before a file is written at path: when the path lies inside the per-user folder, makes that
/// folder and every missing folder down to the file's, for the user alone (mode 0700), so that a
/// first run's save is not lost. Folders that exist keep their mode; a path elsewhere is left as it
/// is. A folder that cannot be made raises EngineError.
void makeAppDataFoldersFor(const std::string& path);

/// Creates or truncates the file, in the per-user folder after makeAppDataFoldersFor; one that
/// cannot be fully written raises EngineError.
void writeFile(FileLocalization localization, const char* name, const void* data, unsigned int size);
void copyFile(FileLocalization from, const char* fromName, FileLocalization to, const char* toName);

/// These report failure only through their result.
bool fileExists(FileLocalization localization, const char* name);
bool mkdir(FileLocalization localization, const char* name);
bool rmdir(FileLocalization localization, const char* name);
bool deleteFile(FileLocalization localization, const char* name);
bool setCurrentDirectory(FileLocalization localization, const char* name);
/// The C library status: 0 on success, -1 on failure.
int setCurrentDirectory(const char* path);

/// 0 when the stream is not good; otherwise the size, with the stream rewound to the beginning.
int getFileSize(std::istream& stream);
/// The part after the last "/", or, when there is none, after the last "\".
std::string basename(const std::string& path);

} // namespace FileUtil
