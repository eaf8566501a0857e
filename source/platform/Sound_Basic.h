#pragma once

#include "Sound.h"

#include <string>

// A sound held entirely in one OpenAL buffer and played by one OpenAL source, both owned.
class Sound_Basic : public Sound {
public:
    Sound_Basic(unsigned buffer, unsigned source);
    ~Sound_Basic() override;
    Sound_Basic(const Sound_Basic&) = delete;
    Sound_Basic& operator=(const Sound_Basic&) = delete;

    bool isLoaded() const override { return true; }
    void play(bool waitUntilEnd) override;
    void stop() override;
    bool isPlaying() override;
    unsigned char getVolume() const override { return m_volume; }
    void setVolume(unsigned char volume) override;
    bool isSoundStream() const override { return false; }

    // The OpenAL names die with the audio context, so the sound manager releases them before it
    // closes OpenAL and hands over freshly loaded ones when it opens it again; the volume set on
    // the sound carries over. A released sound plays nothing until it is given names again.
    void releaseNames();
    void adoptNames(unsigned buffer, unsigned source);

    /// The file it was loaded from; a recorded session notes which sounds start in which frame.
    void setName(const std::string& name) { m_name = name; }

    unsigned getBuffer() const { return m_buffer; }
    unsigned getSource() const { return m_source; }

private:
    unsigned m_buffer;
    unsigned m_source;
    unsigned char m_volume = 255;
    // OpenAL's default gain is 1.0, not 255 / 256, so the gain is only touched once asked for.
    bool m_volumeSet = false;
    std::string m_name;
};
