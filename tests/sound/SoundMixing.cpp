/*
 * Runs a scene in a short-lived sound manager, returns the two recorded channels with the log, and
 * measures how far a sound has got. The manager lives inside the captured block, so the device is
 * closed before the recording is read.
 */
#include "SoundMixing.h"

#include "SoundManager.h"
#include "SoundStream.h"
#include "Sound_Basic.h"
#include "support/Wait.h"

#include <AL/al.h>
#include <gtest/gtest.h>

#include <cmath>

using namespace std::chrono_literals;

namespace SoundMixing {

Recording record(const std::function<void(SoundManager&)>& scene) {
    std::string log = SoundFixtures::quietly([&] {
        SoundManager manager("sound_mixing_tests");
        scene(manager);
    });
    auto channels = SoundFixtures::readRecordingChannels();
    EXPECT_EQ(channels.size(), 2u) << "the recording is not in stereo";
    // The check above does not end the test, so missing channels become empty ones here and the
    // indexing below stays within bounds.
    channels.resize(2);
    return {std::move(channels[0]), std::move(channels[1]), std::move(log)};
}

int playedSamples(Sound* sound) {
    // No source is ever named 0, so a sound of neither type gives an offset of 0.
    unsigned source = 0;
    if (auto* basic = dynamic_cast<Sound_Basic*>(sound))
        source = basic->getSource();
    else if (auto* stream = dynamic_cast<SoundStream*>(sound))
        source = stream->getSource();
    ALint offset = 0;
    alGetSourcei(source, AL_SAMPLE_OFFSET, &offset);
    return offset;
}

void waitPlayed(Sound* sound, int samples) {
    EXPECT_TRUE(
        testsupport::waitUntil([&] { return playedSamples(sound) >= samples; }, 10s,
                               [&] { return std::to_string(playedSamples(sound)) + " samples played"; }));
}

void waitUntilSilent(Sound* sound) {
    EXPECT_TRUE(
        testsupport::waitUntil([&] { return !sound->isPlaying(); }, 20s, [] { return "still playing"; }));
}

std::size_t longestQuiet(const std::vector<float>& samples, std::size_t begin, std::size_t end,
                         float threshold) {
    std::size_t longest = 0;
    std::size_t run = 0;
    for (std::size_t i = begin; i < end; ++i) {
        // One sample at or above the threshold ends the run and starts the count again from zero.
        run = std::fabs(samples[i]) < threshold ? run + 1 : 0;
        longest = std::max(longest, run);
    }
    return longest;
}

long heldBufferBytes() {
    long bytes = 0;
    // Buffers with names above 4096 are not counted.
    for (ALuint name = 1; name <= 4096; ++name) {
        if (!alIsBuffer(name))
            continue;
        ALint size = 0;
        alGetBufferi(name, AL_SIZE, &size);
        bytes += size;
    }
    return bytes;
}

} // namespace SoundMixing
