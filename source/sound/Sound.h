#pragma once

/// A playable sound. Sounds are shared through the SoundManager: callers that load the same file
/// get the same object, so they share its volume and restart each other when they play it.
class Sound {
public:
    virtual bool isLoaded() const = 0;
    /// With waitUntilEnd the call returns only once the sound has finished.
    virtual void play(bool waitUntilEnd) = 0;
    virtual void stop() = 0;
    /// True while playing or paused.
    virtual bool isPlaying() = 0;
    virtual unsigned char getVolume() const = 0;
    /// 0 is silent, 255 is nearly full gain (the gain is volume / 256).
    virtual void setVolume(unsigned char volume) = 0;
    virtual ~Sound();
    virtual bool isSoundStream() const = 0;
};
