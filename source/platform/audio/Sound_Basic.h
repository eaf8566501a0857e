#pragma once

#include "Sound.h"
#include "SourceControl.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// A sound held entirely in one OpenAL buffer, played by one OpenAL source per voice, all owned.
// The first voice is the source the sound was loaded with; more are made when the sound is
// allowed several voices and played over itself.
class Sound_Basic : public Sound {
public:
    Sound_Basic(unsigned buffer, unsigned source);
    ~Sound_Basic() override;
    Sound_Basic(const Sound_Basic&) = delete;
    Sound_Basic& operator=(const Sound_Basic&) = delete;

    bool isLoaded() const override { return true; }
    void play(bool waitUntilEnd) override;
    void play(const PlayOptions& options) override;
    void stop() override;
    bool isPlaying() override;
    unsigned char getVolume() const override { return m_settings.volume; }
    void setVolume(unsigned char volume) override;
    bool isSoundStream() const override { return false; }
    void pause() override;
    void resume() override;
    bool isPaused() override;
    void setPitch(float pitch) override;
    float getPitch() const override { return m_settings.pitch; }
    void setPan(float pan) override;
    float getPan() const override { return m_settings.pan; }
    void setLooping(bool looping) override;
    bool isLooping() const override { return m_looping; }
    void setMaxVoices(unsigned voices) override;
    unsigned getMaxVoices() const override { return m_maxVoices; }

    // The OpenAL names die with the audio context, so the sound manager releases them before it
    // closes OpenAL and hands over freshly loaded ones when it opens it again; what was set on
    // the sound carries over. A released sound plays nothing until it is given names again.
    void releaseNames();
    void adoptNames(unsigned buffer, unsigned source);

    /// The file it was loaded from; a recorded session notes which sounds start in which frame.
    void setName(const std::string& name) { m_name = name; }

    unsigned getBuffer() const { return m_buffer; }
    // The first voice's source.
    unsigned getSource() const { return m_voices.empty() ? 0 : m_voices.front().source; }
    // Every voice's source, the first one first.
    std::vector<unsigned> getVoiceSources() const;

private:
    struct Voice {
        unsigned source;
        std::uint64_t startedAt;                // the play that last started it, so the oldest can be cut
        std::optional<unsigned char> ownVolume; // its play's own, which the sound's volume leaves alone
    };

    // The source the play started (0 when the sound has no voice).
    unsigned startVoice(const PlayOptions& options);
    Voice& voiceForNextPlay();
    Voice& addVoice();
    void applySettings(unsigned source) const;

    unsigned m_buffer;
    std::vector<Voice> m_voices;
    std::uint64_t m_plays = 0;
    unsigned m_maxVoices = 1;
    bool m_looping = false;
    SourceControl::Settings m_settings;
    std::string m_name;
};
