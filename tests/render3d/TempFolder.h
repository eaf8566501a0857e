#pragma once

#include <array>
#include <filesystem>
#include <string>

// A private working directory for one test: the engine reads its pictures relative to the
// working directory, so the test writes them there and leaves nothing behind.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(TempFolder const&) = delete;
    TempFolder& operator=(TempFolder const&) = delete;

    std::filesystem::path const& path() const { return m_folder; }
    // An RGBA PNG of one colour, written with libspng.
    void writeSolidPng(std::string const& name, int width, int height,
                       std::array<unsigned char, 4> rgba) const;

private:
    std::filesystem::path m_previous;
    std::filesystem::path m_folder;
};
