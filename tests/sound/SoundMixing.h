#pragma once

// What the voice, pitch, pan, pause and music tests share: a sound manager that records in stereo
// from its start to its end, and where a sound has got to.

#include "SoundFixtures.h"

#include <functional>
#include <string>
#include <vector>

class Sound;
class SoundManager;

namespace SoundMixing {

constexpr int RATE = SoundFixtures::RECORDING_RATE;

struct Recording {
    std::vector<float> left;
    std::vector<float> right;
    std::string log;
};

// Runs the scene in a sound manager of its own, with the log captured, and hands back what the
// device recorded meanwhile.
Recording record(const std::function<void(SoundManager&)>& scene);

// The samples the sound's first voice (a stream: its current buffers) has played.
int playedSamples(Sound* sound);
// Waits until the sound has played that many samples; fails the test if it never does.
void waitPlayed(Sound* sound, int samples);
void waitUntilSilent(Sound* sound);

// The longest run of samples quieter than the threshold between begin and end: a gap in a tone
// shows as a run far longer than its zero crossings.
std::size_t longestQuiet(const std::vector<float>& samples, std::size_t begin, std::size_t end,
                         float threshold);

// The bytes every OpenAL buffer alive holds.
long heldBufferBytes();

} // namespace SoundMixing
