#include "SourceControl.h"

#include "Utils.h"

#include <AL/al.h>
#include <AL/alext.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>

namespace SourceControl {

namespace {
// Where OpenAL Soft puts a stereo source's two channels unless told otherwise: ±30°.
constexpr float STEREO_SPREAD = std::numbers::pi_v<float> / 6;
} // namespace

int state(unsigned source) {
    ALint value = AL_STOPPED;
    alGetSourcei(source, AL_SOURCE_STATE, &value);
    return value;
}

bool isPlaying(unsigned source) {
    return state(source) == AL_PLAYING;
}

bool isPaused(unsigned source) {
    return state(source) == AL_PAUSED;
}

bool isSounding(unsigned source) {
    const int value = state(source);
    return value == AL_PLAYING || value == AL_PAUSED;
}

void Settings::setVolume(unsigned char value) {
    volume = value;
    volumeSet = true;
}

bool Settings::setPitch(float value) {
    if (!(value > 0) || !std::isfinite(value)) {
        Utils::warningMessageToUser("Sound::setPitch: a pitch must be above 0, " + std::to_string(value) +
                                    " is ignored");
        return false;
    }
    pitch = value;
    return true;
}

bool Settings::setPan(float value) {
    if (std::isnan(value)) {
        Utils::warningMessageToUser("Sound::setPan: the pan is not a number and is ignored");
        return false;
    }
    pan = std::clamp(value, -1.0f, 1.0f);
    panSet = true;
    return true;
}

void Settings::applyTo(unsigned source, int channels) const {
    if (volumeSet)
        applyVolume(source);
    if (pitch != 1)
        applyPitch(source);
    if (panSet)
        applyPan(source, channels);
}

void Settings::applyAll(unsigned source, int channels) const {
    alSourcef(source, AL_GAIN, volumeSet ? static_cast<float>(volume / 256.0) : 1.0f);
    applyPitch(source);
    if (panSet) {
        applyPan(source, channels);
        return;
    }
    alSourcei(source, AL_SOURCE_RELATIVE, AL_FALSE);
    alSource3f(source, AL_POSITION, 0, 0, 0);
    if (channels != 1 && alIsExtensionPresent("AL_EXT_STEREO_ANGLES")) {
        const float angles[2] = {STEREO_SPREAD, -STEREO_SPREAD};
        alSourcefv(source, AL_STEREO_ANGLES, angles);
    }
}

Settings Settings::with(const std::optional<unsigned char>& ownVolume, const std::optional<float>& ownPitch,
                        const std::optional<float>& ownPan) const {
    Settings own = *this;
    if (ownVolume)
        own.setVolume(*ownVolume);
    if (ownPitch)
        own.setPitch(*ownPitch);
    if (ownPan)
        own.setPan(*ownPan);
    return own;
}

void Settings::applyVolume(unsigned source) const {
    alSourcef(source, AL_GAIN, static_cast<float>(volume / 256.0));
}

void Settings::applyPitch(unsigned source) const {
    alSourcef(source, AL_PITCH, pitch);
}

void Settings::applyPan(unsigned source, int channels) const {
    if (channels == 1) {
        // A mono source on the unit circle around the listener, x = pan: the panning OpenAL Soft
        // itself recommends. At either end the far speaker gets nothing.
        alSourcei(source, AL_SOURCE_RELATIVE, AL_TRUE);
        alSource3f(source, AL_POSITION, pan, 0, -std::sqrt(1 - pan * pan));
        return;
    }
    // A stereo source is not placed by its position; its two channels are, at ±30° by default.
    // Panning swings both toward the side asked for, until they meet there.
    if (!alIsExtensionPresent("AL_EXT_STEREO_ANGLES"))
        return;
    constexpr float SIDE = std::numbers::pi_v<float> / 2;
    constexpr float SPREAD = STEREO_SPREAD;
    const float towards = pan < 0 ? SIDE : -SIDE;
    const float amount = std::fabs(pan);
    // OpenAL counts angles anticlockwise: left is positive.
    const float angles[2] = {SPREAD + (towards - SPREAD) * amount, -SPREAD + (towards + SPREAD) * amount};
    alSourcefv(source, AL_STEREO_ANGLES, angles);
}

int bufferChannels(unsigned buffer) {
    ALint channels = 1;
    alGetBufferi(buffer, AL_CHANNELS, &channels);
    return channels;
}

} // namespace SourceControl
