#pragma once

#include <array>
#include <cstdint>

// The dice of Pipspire. The game, the asset program that draws the ring and the tests that check
// the drawn files all read these tables, so a die can never look different from what the rules
// expect of it.
namespace DiceTables {

// Colour codes of the dice.
inline constexpr int32_t DIE_RED = 0;
inline constexpr int32_t DIE_BLUE = 1;
inline constexpr int32_t DIE_GREEN = 2;
inline constexpr int32_t DIE_BLACK = 3;

inline constexpr int DIE_COUNT = 13;
inline constexpr int RING_POSITIONS = 16;
// Only the first six dice can be swapped by a meta level.
inline constexpr int SWAPPABLE_DICE = 6;

// Pips and colour of the 13 dice, by die index.
inline constexpr std::array<int32_t, DIE_COUNT> FLIP_COMBINATION_VALUES = {1, 2, 3, 2, 5, 6, 4,
                                                                           2, 3, 5, 1, 6, 6};
inline constexpr std::array<int32_t, DIE_COUNT> FLIP_COMBINATION_COLORS = {3, 1, 0, 2, 0, 1, 3,
                                                                           3, 3, 3, 0, 2, 0};

// Pips and colour of the die at each ring position; position p sits at 22.5 p + 90 degrees of
// the ring angle.
inline constexpr std::array<int32_t, RING_POSITIONS> LIST_OF_DICES_IN_CIRCLE = {5, 6, 1, 2, 6, 1, 4, 1,
                                                                                5, 3, 2, 3, 2, 6, 4, 2};
inline constexpr std::array<int32_t, RING_POSITIONS> LIST_OF_DIE_COLORS_IN_CIRCLE = {0, 0, 3, 2, 2, 0, 3, 0,
                                                                                     3, 0, 1, 3, 3, 1, 3, 2};

inline constexpr std::array<const char*, 4> COLOR_NAMES = {"red", "blue", "green", "black"};

// Picture of die i, in die index order.
inline constexpr std::array<const char*, DIE_COUNT> DIE_PICTURES = {
    "data/dice_twist/1_black.png", "data/dice_twist/2_blue.png",  "data/dice_twist/3_red.png",
    "data/dice_twist/2_green.png", "data/dice_twist/5_red.png",   "data/dice_twist/6_blue.png",
    "data/dice_twist/4_black.png", "data/dice_twist/2_black.png", "data/dice_twist/3_black.png",
    "data/dice_twist/5_black.png", "data/dice_twist/1_red.png",   "data/dice_twist/6_green.png",
    "data/dice_twist/6_red.png"};

inline constexpr int TOWER_COUNT = 7;
inline constexpr std::array<const char*, TOWER_COUNT> TOWER_PICTURES = {
    "data/stackel/0.png", "data/stackel/1.png", "data/stackel/2.png", "data/stackel/3.png",
    "data/stackel/4.png", "data/stackel/5.png", "data/stackel/6.png"};

inline constexpr std::array<const char*, 3> MODE_PICTURES = {
    "data/manual_mode.png", "data/auto_clockwise_mode.png", "data/auto_counterclockwise_mode.png"};

inline constexpr const char* RING_PICTURE = "data/circular_dices.png";
inline constexpr const char* SELECTOR_PICTURE = "data/selector.png";
inline constexpr const char* FLIP_PICTURE = "data/dice_twist/flip.png";
inline constexpr const char* WIN_PICTURE = "data/win_the_game.png";
inline constexpr const char* FORGOT_PERMUTATION_PICTURE = "data/forgot_permutation.png";

inline constexpr int SOUND_COUNT = 10;
inline constexpr int SOUND_SUCCESS = 7;
inline constexpr int SOUND_FAILURE = 8;
inline constexpr int SOUND_NEW_LEVEL = 9;
inline constexpr std::array<const char*, SOUND_COUNT> SOUND_FILES = {
    "data/sounds/0.wav",       "data/sounds/1.wav",        "data/sounds/2.wav", "data/sounds/3.wav",
    "data/sounds/4.wav",       "data/sounds/5.wav",        "data/sounds/6.wav", "data/sounds/success.wav",
    "data/sounds/failure.wav", "data/sounds/new_level.wav"};

} // namespace DiceTables
