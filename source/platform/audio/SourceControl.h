#pragma once

#include <optional>

// What Sound_Basic and SoundStream share about driving OpenAL sources: their state, and the
// volume, pitch and pan a sound applies to every source it plays on.
namespace SourceControl {

// The source's AL_SOURCE_STATE; a failed query reads as stopped, so no wait hangs on it.
int state(unsigned source);
bool isPlaying(unsigned source);
bool isPaused(unsigned source);
// Playing or paused: the voice still holds its place.
bool isSounding(unsigned source);

// The settings a sound keeps for its sources. OpenAL's own defaults (gain 1.0, pitch 1, the
// source at the listener) stay untouched until the game asks for something else, so a sound
// nobody adjusts plays exactly as a bare source does.
struct Settings {
    unsigned char volume = 255;
    bool volumeSet = false;
    float pitch = 1;
    float pan = 0;
    bool panSet = false;

    void setVolume(unsigned char value);
    // False, with a warning, for a pitch OpenAL cannot play.
    bool setPitch(float value);
    // False, with a warning, for a pan that is not a number.
    bool setPan(float value);

    // Everything set so far, onto a source playing a buffer of the given channel count.
    void applyTo(unsigned source, int channels) const;
    // All of it, what was never set as OpenAL's defaults: a source reused for another play keeps
    // nothing of the one before.
    void applyAll(unsigned source, int channels) const;
    // These settings with a play's own on top; a refused value is warned about and left out.
    Settings with(const std::optional<unsigned char>& ownVolume, const std::optional<float>& ownPitch,
                  const std::optional<float>& ownPan) const;
    void applyVolume(unsigned source) const;
    void applyPitch(unsigned source) const;
    void applyPan(unsigned source, int channels) const;
};

// The channel count of a buffer's samples (1 when it cannot tell).
int bufferChannels(unsigned buffer);

} // namespace SourceControl
