#pragma once

#include "Sound.h"
#include "SourceControl.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class StreamDecoder;

// Music: a file decoded a few buffers ahead of the player while it plays, instead of whole at
// load time, so a long tune holds only BUFFER_COUNT buffers of samples. The sound manager's stream
// thread calls service() to refill the buffers the source has played; every other call comes from
// the game's thread and only flips state under a short lock, so the game never waits on decoding.
class SoundStream : public Sound {
public:
    static constexpr int BUFFER_COUNT = 4;
    // About a third of a second each at 44.1 kHz: the queue holds 1.5 s, far more than the stream
    // thread ever sleeps on a busy machine.
    static constexpr long BUFFER_FRAMES = 16384;
    // How long before a pass ends a looping stream queues the next one: ample for the stream
    // thread, and the only time in which turning looping off lets the next pass play too.
    static constexpr long NEXT_PASS_LEAD_MS = 250;

    // Opens the file and reads its headers; raises EngineError when it cannot be decoded. The
    // stream plays once it is attached to the sound manager's audio context.
    explicit SoundStream(const std::string& fileName);
    ~SoundStream() override;
    SoundStream(const SoundStream&) = delete;
    SoundStream& operator=(const SoundStream&) = delete;

    bool isLoaded() const override { return true; }
    // From the beginning, or, when paused, from where it was held.
    void play(bool waitUntilEnd) override;
    // The same with this run's own settings; the stream's setters still change it at once.
    void play(const PlayOptions& options) override;
    void stop() override;
    bool isPlaying() override;
    unsigned char getVolume() const override;
    void setVolume(unsigned char volume) override;
    bool isSoundStream() const override { return true; }
    void pause() override;
    void resume() override;
    bool isPaused() override;
    void setPitch(float pitch) override;
    float getPitch() const override;
    void setPan(float pan) override;
    float getPan() const override;
    void setLooping(bool looping) override;
    bool isLooping() const override { return m_looping; }
    // A stream has one voice whatever is asked.
    void setMaxVoices(unsigned) override {}
    unsigned getMaxVoices() const override { return 1; }

    // The sound manager hands the stream its OpenAL names' context and a way to wake its stream
    // thread, and takes them back before it closes OpenAL; detached, the stream is silent and
    // stopped. Neither may run while service() does.
    void attach(std::function<void()> wake);
    void detach();
    // The stream thread's work: refill and queue what the source has played, start the source.
    // True while the stream plays and so needs feeding again soon.
    bool service();

    unsigned getSource() const;
    // How often the source ran dry and was started again (a gap in the music).
    unsigned getUnderruns() const;

private:
    enum class State { Stopped, Playing, Paused };

    // A buffer in the source's queue, in queue order.
    struct Queued {
        unsigned buffer;
        long bytes;
        // Where a looping stream's next pass starts inside it, in bytes; with any, its samples
        // are kept, so the buffer can be cut there should looping be turned off.
        std::vector<long> passStarts;
        std::vector<char> samples;
    };

    void start(const PlayOptions& options);
    void resetQueue();
    void reclaimPlayed();
    bool fill(Queued& queued);
    void enqueue(Queued& queued);
    void queueNextPass();
    int format() const;
    void wake();
    void reportDamage();

    // Touched by the stream thread only once attached (service() never runs detached).
    std::unique_ptr<StreamDecoder> m_decoder;
    std::vector<char> m_samples;
    bool m_atEnd = false;

    mutable std::mutex m_mutex; // guards everything below but the atomics
    int m_channels;
    int m_rate;
    unsigned m_source = 0;
    std::vector<unsigned> m_buffers;
    std::vector<unsigned> m_freeBuffers; // neither queued nor being filled
    std::vector<Queued> m_queue;         // what the source holds, played or not
    std::optional<Queued> m_waiting;     // decoded, holding the next pass's start, not yet queued
    State m_state = State::Stopped;
    // Each stop and restart starts a new run; buffers decoded for an older run are thrown away.
    std::uint64_t m_run = 0;
    bool m_rewind = false;
    unsigned m_underruns = 0;
    SourceControl::Settings m_settings;
    std::function<void()> m_wake;

    std::atomic<bool> m_looping{false};
    std::atomic<bool> m_damaged{false};
    bool m_damageReported = false;
};
