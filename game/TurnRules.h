#pragma once

#include "BasicVector.h"

#include <cstdint>
#include <string>

// The arithmetic of Pipspire's rules and drawing, free of any window, sound or clock, so every
// rule can be checked as a table of cases. MainClass holds the state and calls these.
namespace TurnRules {

// The game's angles use the single-precision constants, widened to double.
inline constexpr double PI = static_cast<double>(3.1415927f);
inline constexpr double TWO_PI = static_cast<double>(6.2831855f);
inline constexpr double DEGREE = static_cast<double>(0.017453292f);

inline constexpr int64_t MANUAL_TURN_MS = 128;
inline constexpr int64_t FLASH_MS = 512;
inline constexpr int64_t FORGOT_SWAP_EXTRA_MS = 768;
// How long the words under the flash stay: long enough to be read after it has faded.
inline constexpr int64_t ANSWER_MS = 2000;
inline constexpr int LEVELS_PER_META_LEVEL = 7;
inline constexpr int LAST_META_LEVEL = 6;

struct Die {
    int32_t pips;
    int32_t colour;
    bool operator==(const Die&) const = default;
};

// Die i of the dice tables.
Die die(int index);
// The die at ring position p.
Die ringDie(int position);

// Halves go toward the lower integer: 2.5 -> 2, -2.5 -> -3.
double round2(double x);

// The ring position (0-15) that the selector points at for a logical ring angle.
int ringPositionOfAngle(double angle);

// One correction into [0, 2pi], not a loop.
double keepAngleInBounds(double angle);

// The nearest die position, as a new meta level snaps the ring.
double snapToDiePosition(double angle);

// Turn speed factor of a level: 10% of the base per level, 60% per meta level.
double speedFactor(int level, int metaLevel);

// The ring angle after one frame in an automatic mode (1 clockwise, 2 counter-clockwise).
double automaticStep(double angle, int64_t frameDurationMs, int mode, int level, int metaLevel);

// The drawn angle during a manual turn that ends at turnEnd: the short way across the 0/2pi seam,
// the gap shrinking in proportion to the time left.
double animatedAngle(double displayed, double target, int64_t now, int64_t frameDurationMs, int64_t turnEnd);

// Length of a selection period in milliseconds.
int32_t selectionDuration(int level, int metaLevel);

// The low 32 bits of the clock plus a duration, as the game's 32-bit time fields hold it.
int32_t clockPlus(int64_t now, int64_t durationMs);

// Choosing one die of the meta level's swap counts as the other one.
Die applySwap(Die chosen, int permutationFrom, int permutationTo);

struct Judgement {
    bool success;
    bool forgotPermutation; // right die, but the swap made it wrong
};
Judgement judgeChoice(int ringPosition, int currentDie, int permutationFrom, int permutationTo);

enum class SuccessStep { NextLevel, NextMetaLevel, Win };
SuccessStep stepAfterSuccess(int level, int metaLevel);

// Drawing: alpha of the green or red flash with `remainingMs` left of it.
int flashAlpha(int64_t remainingMs);
// Drawing: width of the manual mode's time bar.
int64_t timeBarWidth(int64_t remainingMs, int32_t selectionDurationMs);
// Drawing: where the ring picture's centre and the selector go for a drawn angle.
CoreUtils::BasicVector<2, int> ringCentre(double displayedAngle);
CoreUtils::BasicVector<2, int> selectorCentre(double displayedAngle);

// Drawing: what a player reads about a judged choice and the streak.
// A die by its pips and colour name: "2 green".
std::string dieName(Die d);
// "RIGHT: 2 green" or "MISS: 2 green", naming the ring die that was judged.
std::string verdictText(bool success, Die chosen);
// The streak as the level marks count it: "3 of 7 in a row".
std::string streakText(int level);
// What a miss says of the streak it ended: "Streak of 3 lost".
std::string lostStreakText(int streak);
// What the seventh success in a row says.
std::string storeyBuiltText();

} // namespace TurnRules
