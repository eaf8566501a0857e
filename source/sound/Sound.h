#pragma once

#include <optional>

/// A playable sound. Sounds are shared through the SoundManager: callers that load the same file
/// get the same object, so they share its volume, pitch, pan and voices.
///
/// A sound loaded in memory plays on one voice unless setMaxVoices allows more: playing it again
/// then restarts it. Music loaded with `loadSound(file, false)` is a stream: it is decoded a few
/// buffers ahead of the player while it plays, and has one voice.
///
/// Each play can have its own volume, pitch and pan (PlayOptions): shots of one effect at
/// different pitches, each voice keeping its own. The sound's setters set what the next plays
/// sound like; setPitch and setPan leave voices already playing as they started, setVolume
/// reaches at once every voice playing at the sound's volume (not those given their own). A stream
/// is one long voice: its setters change it at once.
class Sound {
public:
    /// The most voices one sound may play at once.
    static constexpr unsigned MAX_VOICES = 16;

    /// One play's own settings; each one left unset is the sound's own at the time of the play.
    struct PlayOptions {
        std::optional<unsigned char> volume;
        std::optional<float> pitch;
        std::optional<float> pan;
    };

    virtual bool isLoaded() const = 0;
    /// With waitUntilEnd the call returns only once the sound has finished (never for a looping one).
    virtual void play(bool waitUntilEnd) = 0;
    /// Plays as play(false) does, this voice with its own settings, for example
    /// `sound->play({.pitch = 1.5f})`. A value the setter would refuse is warned about the same way,
    /// and the sound's own setting plays instead.
    virtual void play(const PlayOptions& options) = 0;
    /// Stops every voice; the next play starts from the beginning.
    virtual void stop() = 0;
    /// True while playing or paused.
    virtual bool isPlaying() = 0;
    virtual unsigned char getVolume() const = 0;
    /// 0 is silent, 255 is nearly full gain (the gain is volume / 256). Voices playing at the
    /// sound's volume follow at once; a voice played with its own volume keeps it.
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
    /// that is not above 0 is refused with a warning. It applies to the plays that follow: voices
    /// already playing keep the pitch they started with (a stream changes at once).
    virtual void setPitch(float pitch) = 0;
    virtual float getPitch() const = 0;
    /// -1 fully left, 0 centred (the default), 1 fully right; values beyond are held at the ends.
    /// A stereo sound moves both its channels toward that side. Like the pitch, it applies to the
    /// plays that follow, and voices already playing keep theirs (a stream changes at once).
    virtual void setPan(float pan) = 0;
    virtual float getPan() const = 0;
    /// A looping sound starts again at its end, without a gap, until it is stopped. Turned off while
    /// it plays, the sound ends at the end of the pass it is in.
    virtual void setLooping(bool looping) = 0;
    virtual bool isLooping() const = 0;
    /// With more than one voice (up to MAX_VOICES), a play while the sound still sounds starts
    /// another voice instead of restarting it; past the limit the oldest voice is cut and starts
    /// again. The default is one voice. A stream always has one.
    virtual void setMaxVoices(unsigned voices) = 0;
    virtual unsigned getMaxVoices() const = 0;
};
