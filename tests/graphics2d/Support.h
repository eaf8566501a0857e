#pragma once

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <unistd.h>

#include <gtest/gtest.h>

namespace testsupport {

inline std::string pngSuiteDir() {
    const char* source = std::getenv("PIPSPIRE_SOURCE_DIR");
    return std::string(source ? source : ".") + "/../shared/testdata/pngsuite";
}

// Tests run as parallel processes in one working directory, so every file a test writes carries
// the process id.
inline std::string uniqueFileName(const std::string& stem) {
    return stem + "_" + std::to_string(getpid()) + ".png";
}

inline std::vector<unsigned char> readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void writeBytes(const std::string& path, const std::vector<unsigned char>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// The engine logs on standard output; this collects what a piece of code wrote there. Capture
// ends even when the code throws, so the exception reaches the test.
template <typename F> std::string captureLog(F&& code) {
    struct Capture {
        bool taken = false;
        Capture() { testing::internal::CaptureStdout(); }
        ~Capture() {
            if (!taken)
                testing::internal::GetCapturedStdout();
        }
    } capture;
    code();
    capture.taken = true;
    return testing::internal::GetCapturedStdout();
}

inline int occurrences(const std::string& text, const std::string& what) {
    int count = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size()))
        ++count;
    return count;
}

} // namespace testsupport
