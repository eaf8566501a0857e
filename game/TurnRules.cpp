/*
 * Stateless functions turn angles, levels and times into what the game judges or draws. A choice
 * can run from a ring angle through ringPositionOfAngle to judgeChoice, with stepAfterSuccess
 * deciding what a success leads to. automaticStep and animatedAngle do not wrap their results,
 * which keepAngleInBounds can do. Turn speed and selection time share speedFactor, so a faster
 * ring also leaves less time to choose.
 */
#include "TurnRules.h"

#include "DiceTables.h"
#include "Utils.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace TurnRules {

Die die(int index) {
    return {DiceTables::FLIP_COMBINATION_VALUES.at(index), DiceTables::FLIP_COMBINATION_COLORS.at(index)};
}

Die ringDie(int position) {
    return {DiceTables::LIST_OF_DICES_IN_CIRCLE.at(position),
            DiceTables::LIST_OF_DIE_COLORS_IN_CIRCLE.at(position)};
}

double round2(double x) {
    const double f = x - std::floor(x);
    return f > 0.5 ? std::ceil(x) : std::floor(x);
}

int ringPositionOfAngle(double angle) {
    // Position 0 lies at 90 degrees and positions are 22.5 degrees apart, so angle 0 gives -4,
    // which wraps to 12. One correction by 16 is enough for angles in [0, 2pi].
    const int k = static_cast<int>(round2((angle / DEGREE - 90) / 22.5));
    if (k > 15) {
        return k - 16;
    }
    return k < 0 ? k + 16 : k;
}

double keepAngleInBounds(double angle) {
    if (angle > TWO_PI) {
        return angle - TWO_PI;
    }
    return angle < 0 ? angle + TWO_PI : angle;
}

double snapToDiePosition(double angle) {
    const int k = static_cast<int>(round2(angle * 8 / PI));
    return k * PI / 8;
}

double speedFactor(int level, int metaLevel) {
    return level * 0.1 + 1 + metaLevel * 0.6;
}

double automaticStep(double angle, int64_t frameDurationMs, int mode, int level, int metaLevel) {
    const int direction = mode == 1 ? 1 : -1;
    return angle + static_cast<double>(frameDurationMs) * direction * 0.0005 * speedFactor(level, metaLevel);
}

double animatedAngle(double displayed, double target, int64_t now, int64_t frameDurationMs, int64_t turnEnd) {
    // Whole radians are compared on purpose: the drawn angle is taken on the seam's side of the
    // target only when that is clearly nearer, never for a tiny difference.
    const double s = displayed;
    // b is the start, moved a whole turn if that is nearer: from 6.2 to 0.1 the direct gap counts
    // as 6 and the gap across the seam as 0, so b becomes about -0.08.
    double b = s;
    const int direct = std::abs(static_cast<int32_t>(s - target));
    if (std::abs(static_cast<int32_t>(s - TWO_PI - target)) < direct) {
        b = s - TWO_PI;
    }
    if (std::abs(static_cast<int32_t>(s + TWO_PI - target)) < direct) {
        b = s + TWO_PI;
    }
    // r0 is the time left at the previous frame, r1 the time left now: with 64 and 48, three
    // quarters of the gap remains. Both must be positive, so turnEnd must still lie ahead.
    const int64_t r0 = turnEnd - (now - frameDurationMs);
    const int64_t r1 = turnEnd - now;
    Utils::assertion(r0 > 0 && r1 > 0);
    return target - static_cast<double>(r1) * (target - b) / static_cast<double>(r0);
}

int32_t selectionDuration(int level, int metaLevel) {
    return static_cast<int32_t>(10000 / speedFactor(level, metaLevel));
}

int32_t clockPlus(int64_t now, int64_t durationMs) {
    return static_cast<int32_t>(static_cast<uint32_t>(now) + static_cast<uint32_t>(durationMs));
}

Die applySwap(Die chosen, int permutationFrom, int permutationTo) {
    if (chosen == die(permutationFrom)) {
        return die(permutationTo);
    }
    if (chosen == die(permutationTo)) {
        return die(permutationFrom);
    }
    return chosen;
}

Judgement judgeChoice(int ringPosition, int currentDie, int permutationFrom, int permutationTo) {
    const Die chosen = ringDie(ringPosition);
    const Die wanted = die(currentDie);
    if (applySwap(chosen, permutationFrom, permutationTo) == wanted) {
        return {true, false};
    }
    // The swapped die has already failed to match here, so a chosen die equal to the wanted one
    // was spoilt by the swap alone.
    return {false, chosen == wanted};
}

SuccessStep stepAfterSuccess(int level, int metaLevel) {
    // Levels count from 0: 5 still moves on to 6, and a success at 6 completes the meta level.
    if (level <= LEVELS_PER_META_LEVEL - 2) {
        return SuccessStep::NextLevel;
    }
    return metaLevel == LAST_META_LEVEL ? SuccessStep::Win : SuccessStep::NextMetaLevel;
}

int flashAlpha(int64_t remainingMs) {
    // The flash rises and then fades: 512 gives -1, clamped to 0, 256 is clamped to the peak of
    // 255, and 100 gives 100.
    const int64_t alpha = remainingMs > 256 ? 511 - remainingMs : remainingMs;
    return static_cast<int>(std::clamp<int64_t>(alpha, 0, 255));
}

int64_t timeBarWidth(int64_t remainingMs, int32_t selectionDurationMs) {
    return remainingMs * 1224 / selectionDurationMs;
}

CoreUtils::BasicVector<2, int> ringCentre(double displayedAngle) {
    return {static_cast<int>(612 * std::cos(displayedAngle) + 612),
            static_cast<int>(612 * std::sin(displayedAngle) + 612)};
}

CoreUtils::BasicVector<2, int> selectorCentre(double displayedAngle) {
    // Subtracting puts the selector on the opposite side from the ring's centre: at angle 0 their
    // x values are 192 and 1224.
    return {static_cast<int>(612 - 420 * std::cos(displayedAngle)),
            static_cast<int>(612 - 420 * std::sin(displayedAngle))};
}

std::string dieName(Die d) {
    return std::to_string(d.pips) + " " + DiceTables::COLOR_NAMES.at(d.colour);
}

std::string verdictText(bool success, Die chosen) {
    return (success ? "RIGHT: " : "MISS: ") + dieName(chosen);
}

std::string streakText(int level) {
    return std::to_string(level) + " of " + std::to_string(LEVELS_PER_META_LEVEL) + " in a row";
}

std::string storeyBuiltText() {
    return "Storey built!";
}

std::string lostStreakText(int streak) {
    return "Streak of " + std::to_string(streak) + " lost";
}

} // namespace TurnRules
