#pragma once
// The game's state as its random numbers make it, for tests that play the real game: the game
// draws them from the C library's generator seeded with the recording's seed, in this order.
#include "DiceTables.h"
#include "TurnRules.h"
#include "support/AppProcess.h"

#include <cstdint>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>

namespace GamePlay {

struct Simulation {
    int from = -1, to = -1, mode = 2, die = 0, level = 0, metaLevel = -1;

    explicit Simulation(uint32_t seed) {
        std::srand(seed);
        newMetaLevel();
    }
    void newMetaLevel() {
        ++metaLevel;
        level = 0;
        from = std::rand() % DiceTables::SWAPPABLE_DICE;
        to = std::rand() % DiceTables::SWAPPABLE_DICE;
        const int previous = mode;
        do {
            mode = std::rand() % 3;
        } while (mode == previous);
        changeDie();
    }
    void changeDie() {
        const int previous = die;
        do {
            die = std::rand() % DiceTables::DIE_COUNT;
        } while (die == previous);
    }
    TurnRules::Judgement judge(int position) const { return TurnRules::judgeChoice(position, die, from, to); }
    // The game after a judgement.
    void judged(bool success) {
        if (!success) {
            level = 0;
        } else if (level < TurnRules::LEVELS_PER_META_LEVEL - 1) {
            ++level;
            changeDie();
        } else {
            newMetaLevel();
        }
    }
};

// The seed stands in the recording's header, which the game writes as it starts, into the
// recording's ".part" file until the run ends.
inline std::optional<uint32_t> seedOf(const std::filesystem::path& recording, AppProcess& game) {
    using namespace std::chrono_literals;
    std::optional<uint32_t> seed;
    const std::filesystem::path beingWritten = recording.string() + ".part";
    game.waitUntil(
        [&] {
            std::ifstream in(beingWritten, std::ios::binary);
            unsigned char header[14];
            if (in.read(reinterpret_cast<char*>(header), sizeof header)) {
                seed = header[10] | header[11] << 8 | header[12] << 16 | uint32_t(header[13]) << 24;
            }
            return seed.has_value();
        },
        20s);
    return seed;
}

} // namespace GamePlay
