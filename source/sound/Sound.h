#pragma once

/// A playable sound. Sounds are shared through the SoundManager: callers that load the same file
/// get the same object, so they share its volume, pitch, pan and voices.
///
/// A sound loaded in memory plays on one voice unless setMaxVoices allows more: playing it again
/// then restarts it. Music loaded with `loadSound(file, false)` is a stream: it is decoded a few
/// buffers ahead of the player while it plays, and has one voice.
class Sound {
public:
    /// The most voices one sound may play at once.
    static constexpr unsigned MAX_VOICES = 16;

    virtual bool isLoaded() const = 0;
    /// With waitUntilEnd the call returns only once the sound has finished (never for a looping one).
    virtual void play(bool waitUntilEnd) = 0;
    /// Stops every voice; the next play starts from the beginning.
    virtual void stop() = 0;
    /// True while playing or paused.
    virtual bool isPlaying() = 0;
    virtual unsigned char getVolume() const = 0;
    /// 0 is silent, 255 is nearly full gain (the gain is volume / 256).
    virtual void setVolume(unsigned char volume) = 0;
    virtual ~Sound();
    /// True for music decoded while it plays, false for a sound held whole in memory.
    virtual bool isSoundStream() const = 0;

    /// Holds every voice where it is; a paused sound still counts as playing.
    virtual void pause() = 0;
    /// Goes on from where pause held the voices.
    virtual void resume() = 0;
    /// True while paused, with no voice playing.
    virtual bool isPaused() = 0;
    /// 1 (the default) plays at the recorded speed, 2 an octave higher in half the time. A pitch
    /// that is not above 0 is refused with a warning.
    virtual void setPitch(float pitch) = 0;
    virtual float getPitch() const = 0;
    /// -1 fully left, 0 centred (the default), 1 fully right; values beyond are held at the ends.
    /// A stereo sound moves both its channels toward that side.
    virtual void setPan(float pan) = 0;
    virtual float getPan() const = 0;
    /// A looping sound starts again at its end, without a gap, until it is stopped.
    virtual void setLooping(bool looping) = 0;
    virtual bool isLooping() const = 0;
    /// With more than one voice (up to MAX_VOICES), a play while the sound still sounds starts
    /// another voice instead of restarting it; past the limit the oldest voice is cut and starts
    /// again. The default is one voice. A stream always has one.
    virtual void setMaxVoices(unsigned voices) = 0;
    virtual unsigned getMaxVoices() const = 0;
};
