#pragma once
// What the tests that play the real game share: its folder with the sound recorded into a WAV
// file, and the comparison of that recording with the game's sound effects.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <sndfile.h>
#include <string>
#include <thread>
#include <vector>

namespace GamePlay {

namespace fs = std::filesystem;

inline std::string fromEnvironment(const char* name, const char* fallback) {
    const char* value = std::getenv(name);
    return value ? value : fallback;
}

// A working directory that looks like the game's own folder, optionally with one file missing and
// one cut short in the middle of its picture data.
struct GameFolder {
    fs::path dir;

    explicit GameFolder(const std::string& missing = "", const std::string& truncated = "") {
        const fs::path source = fromEnvironment("PIPSPIRE_SOURCE_DIR", PIPSPIRE_SOURCE_DIR_AT_BUILD);
        char pattern[] = "pipspire-e2e-XXXXXX";
        dir = fs::absolute(mkdtemp(pattern));
        fs::create_symlink(source / "default_font.png", dir / "default_font.png");
        if (fs::exists(source / "shaders")) {
            fs::create_directory_symlink(source / "shaders", dir / "shaders");
        }
        fs::create_directory(dir / "data");
        for (const auto& entry : fs::recursive_directory_iterator(source / "data")) {
            // Lexically: data/ may hold links (data/default_font.png), which must keep their own name.
            const fs::path relative = entry.path().lexically_relative(source);
            if (entry.is_directory()) {
                fs::create_directories(dir / relative);
            } else if (relative == truncated) {
                std::ifstream in(entry.path(), std::ios::binary);
                const std::string bytes((std::istreambuf_iterator<char>(in)),
                                        std::istreambuf_iterator<char>());
                std::ofstream(dir / relative, std::ios::binary) << bytes.substr(0, bytes.size() / 2);
            } else if (relative != missing) {
                fs::create_symlink(entry.path(), dir / relative);
            }
        }
        std::ofstream conf(dir / "alsoft.conf");
        conf << "[general]\ndrivers=wave\nfrequency=22050\nchannels=mono\nsample-type=int16\n"
             << "[wave]\nfile=" << (dir / "recording.wav").string() << "\n";
    }
    ~GameFolder() {
        std::error_code ignored;
        fs::remove_all(dir, ignored);
    }
    std::vector<std::string> environment() const {
        return {"ALSOFT_DRIVERS", "ALSOFT_CONF=" + (dir / "alsoft.conf").string()};
    }
};

// The game seeds its random numbers from the clock's second, so a game started again within the
// second of a refused start would draw the same first mode: a test that restarts it waits for the
// next second first.
inline void waitForTheNextSecond() {
    const std::time_t now = std::time(nullptr);
    while (std::time(nullptr) == now) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

// Mono samples of a WAV file, brought down to about 5.5 kHz by averaging, which keeps every
// sound effect's fundamentals and makes a brute-force correlation cheap.
inline std::vector<double> decimatedSamples(const std::string& path) {
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (!file) {
        ADD_FAILURE() << "cannot read " << path << ": " << sf_strerror(nullptr);
        return {};
    }
    std::vector<double> frames(static_cast<size_t>(info.frames * info.channels));
    sf_read_double(file, frames.data(), static_cast<sf_count_t>(frames.size()));
    sf_close(file);
    const int factor = std::max(1, static_cast<int>(std::lround(info.samplerate / 5512.5)));
    std::vector<double> out;
    for (size_t i = 0; i + factor * info.channels <= frames.size(); i += factor * info.channels) {
        double sum = 0;
        for (int k = 0; k < factor * info.channels; ++k) {
            sum += frames[i + k];
        }
        out.push_back(sum / (factor * info.channels));
    }
    return out;
}

// The best normalised correlation of the template anywhere in the recording (1 = identical shape).
inline double bestMatch(const std::vector<double>& recording, const std::vector<double>& sound) {
    double soundEnergy = 0;
    for (double s : sound) {
        soundEnergy += s * s;
    }
    double best = 0;
    if (recording.size() < sound.size() || soundEnergy == 0) {
        return 0;
    }
    for (size_t lag = 0; lag + sound.size() <= recording.size(); ++lag) {
        double dot = 0, energy = 0;
        for (size_t i = 0; i < sound.size(); ++i) {
            dot += recording[lag + i] * sound[i];
            energy += recording[lag + i] * recording[lag + i];
        }
        if (energy > 0) {
            best = std::max(best, dot / std::sqrt(energy * soundEnergy));
        }
    }
    return best;
}

} // namespace GamePlay
