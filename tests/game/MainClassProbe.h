/*
 * Hands out references to a game object's members, so that a test can set a state, call the game
 * and check what changed. Writing through a reference changes the live game at once. The probe
 * itself holds no state but a reference to the game, so copies of it act on the same object and
 * must not outlive it.
 */
#pragma once

#include "MainClass.h"

#include <array>
#include <cstdint>

// A declaration is enough here, since the array holds only pointers.
class Sound;

// Puts the game into a known state and reads it back.
struct MainClassProbe {
    MainClass& game;

    double& angle() { return game.m_angle; }
    int32_t& currentDie() { return game.m_currentDie; }
    int32_t& level() { return game.m_level; }
    int32_t& metaLevel() { return game.m_metaLevel; }
    int32_t& mode() { return game.m_mode; }
    int32_t& permutationFrom() { return game.m_permutationFrom; }
    int32_t& permutationTo() { return game.m_permutationTo; }
    int32_t& selectionDuration() { return game.m_selectionDuration; }
    int32_t& selectionDeadline() { return game.m_selectionDeadline; }
    int32_t& rotationAnimationEnd() { return game.m_rotationAnimationEnd; }
    int64_t& feedbackEndTime() { return game.m_feedbackEndTime; }
    CoreUtils::BasicVector<4, unsigned char>& feedbackColor() { return game.m_feedbackColor; }
    double& displayedAngle() { return game.m_displayedAngle; }
    bool& hasWon() { return game.m_hasWon; }
    bool& forgotPermutation() { return game.m_forgotPermutation; }
    std::array<Sound*, 10>& sounds() { return game.m_sounds; }
    int64_t& answerEndTime() { return game.m_answerEndTime; }
};
