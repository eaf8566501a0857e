#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

/// The lowest layer of the engine: the indented log, the two ways of failing, the clocks, random
/// numbers, small string helpers and thin C standard I/O helpers.
namespace Utils {

/// Size of the buffer first tried for the working directory.
constexpr int MAX_PATH = 4096;

// ---- Log ------------------------------------------------------------------------------------
/// Every call writes the current indentation (two spaces per level) and then the text, and flushes,
/// so the log is complete up to the last call if the process dies. Build whole lines in a string
/// stream and print them in one call.
void print(const char* text);
void print(const std::string& text);
void print(const wchar_t* text);
void print(int value);
void indentLog();
void unindentLog();
/// Prints the label and a newline, then indents.
void indentLog(const char* label);
/// Unindents, then prints the label and a newline, so it stands level with its opening label.
void unindentLog(const char* label);
void resetIndentation();
int getLogIndentation();

/// How much the log says. DEBUG, the default, is the whole log; INFO leaves out the per-file
/// "Loading ..." and "Unloading ..." lines and the driver's extension list; WARNING keeps only
/// warnings and errors. Warnings and errors are never left out.
enum class LogLevel { WARNING, INFO, DEBUG };
/// The game's choice. The environment variable PIPSPIRE_LOG (warning, info or debug), when set,
/// wins over it, so a player can ask for the whole log of a game that chose a quiet one.
void setLogLevel(LogLevel level);
/// The level in force: PIPSPIRE_LOG's when set, otherwise the game's.
LogLevel getLogLevel();
/// A piece at an explicit level. The plain print() forms decide by the text: a piece beginning
/// with "Loading" or "Unloading" is DEBUG, one beginning with "WARNING" or "ERROR" is WARNING,
/// any other is INFO.
void print(LogLevel level, const std::string& text);

// ---- Failure --------------------------------------------------------------------------------
/// A recoverable problem: logs "WARNING: " and the message.
void warningMessageToUser(const std::string& message);
/// A problem that ends normal operation: logs "ERROR: " and the message, then throws EngineError.
[[noreturn]] void dieErrorMessageToUser(const std::string& message);
/// A broken invariant: prints the stack trace and exits with status 1.
[[noreturn]] void die();
void assertion(bool condition);
/// The reporting form: a false condition raises EngineError naming the line and file.
void assertion(int line, const char* file, bool condition);

// ---- Clocks ---------------------------------------------------------------------------------
/// Starts the engine clock at 0. A second call is a broken invariant.
void initClock();
/// Monotonic milliseconds since initClock (or since the first call when initClock was never
/// called). Never goes backwards, cheap enough to call several times per frame.
int64_t getMillisecond();
/// Wall-clock seconds since the Unix epoch.
int64_t getSecond();
/// Microseconds since the start of the second of the first call; for measurements only.
int64_t getMicrosecondTime();
/// Values above 4294967 wrap in the microsecond product, so callers pass less.
void sleepMs(unsigned int ms);

// ---- Random numbers (one global C library generator) -----------------------------------------
void initRandomSeed();
/// 0 when n is 0, otherwise rand() % n: 0 ... n-1 for positive n.
int random(int n);
/// From 0 up to, but never reaching, x.
float random(float x);
/// From 0 up to and including x.
double random(double x);

// ---- Strings --------------------------------------------------------------------------------
/// Empty pieces are kept, except that a trailing delimiter adds no empty last piece.
std::vector<std::string> splitString(const std::string& s, char delimiter);
std::string join(const std::vector<std::string>& pieces, const std::string& separator);
/// Removes trailing newlines, spaces, tabs and carriage returns; a string made only of them comes
/// back unchanged.
std::string trim(const std::string& s);
/// A new array, owned by the caller (delete[]).
char* itoa(int value);
std::string intToString(int64_t value);
/// Byte-by-byte widening and narrowing (no multibyte decoding).
std::wstring stows(std::string s);
std::string wstos(std::wstring s);
std::wstring convertStringToWString(std::string s);
/// Characters that do not convert to exactly one byte in the C locale are dropped.
std::string convertWStringToString(std::wstring s);
std::string replaceSlashesByBackslashes(std::string s);
/// A new array (delete[]) holding s[begin, end) and a terminating zero; end <= begin raises
/// EngineError.
char* copyFragmentOfStringIntoNewString(const char* s, int begin, int end);
/// Everything before the last "/"; unchanged when there is none.
std::string dirname(std::string path);

// ---- C standard I/O -------------------------------------------------------------------------
/// Opens for binary reading; null when it cannot be opened.
FILE* openFile(const std::string& path);
/// A null handle raises EngineError with the bare name, or is a broken invariant without one.
FILE* checkFileHandle(FILE* handle, const char* name);
FILE* openFileAndCheck(const std::string& path);
/// False when the stream reports an error (count untouched); otherwise stores the bytes read.
bool readFile(FILE* file, void* buffer, unsigned long length, unsigned long* count);
bool closeFile(FILE* file);
/// The size of the file; the stream position is left where it was.
long getFileSize(FILE* file);
/// Empty when the working directory cannot be read.
std::string getCurrentDirectory();
std::wstring getCurrentDirectoryUnicode();

} // namespace Utils
