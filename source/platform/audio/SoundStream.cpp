#include "SoundStream.h"

#include "Session.h"

#include "StreamDecoder.h"
#include "Utils.h"

#include <AL/al.h>

#include <algorithm>
#include <optional>
#include <utility>

SoundStream::SoundStream(const std::string& fileName) : m_decoder(StreamDecoder::open(fileName)) {
    m_channels = m_decoder->getChannels();
    m_rate = m_decoder->getRate();
    m_samples.resize(static_cast<std::size_t>(BUFFER_FRAMES * 2 * m_channels));
}

SoundStream::~SoundStream() {
    detach();
}

void SoundStream::attach(std::function<void()> wake) {
    std::lock_guard lock(m_mutex);
    if (m_source != 0)
        return;
    alGenSources(1, &m_source);
    m_buffers.assign(BUFFER_COUNT, 0);
    alGenBuffers(BUFFER_COUNT, m_buffers.data());
    m_freeBuffers = m_buffers;
    m_settings.applyTo(m_source, m_channels);
    m_state = State::Stopped;
    m_wake = std::move(wake);
}

void SoundStream::detach() {
    std::lock_guard lock(m_mutex);
    if (m_source == 0)
        return;
    alSourceStop(m_source);
    alSourcei(m_source, AL_BUFFER, 0);
    alDeleteSources(1, &m_source);
    alDeleteBuffers(static_cast<ALsizei>(m_buffers.size()), m_buffers.data());
    m_source = 0;
    m_buffers.clear();
    m_freeBuffers.clear();
    m_queue.clear();
    m_waiting.reset();
    m_state = State::Stopped;
    m_rewind = true;
    m_wake = nullptr;
}

void SoundStream::play(bool waitUntilEnd) {
    start({});
    while (waitUntilEnd && isPlaying())
        Utils::sleepMs(10);
}

void SoundStream::play(const PlayOptions& options) {
    start(options);
}

void SoundStream::start(const PlayOptions& options) {
    reportDamage();
    {
        std::lock_guard lock(m_mutex);
        if (m_source == 0)
            return;
        // This run's own settings; the next plain play goes back to the stream's.
        m_settings.with(options.volume, options.pitch, options.pan).applyAll(m_source, m_channels);
        if (m_state == State::Paused) {
            if (SourceControl::isPaused(m_source))
                alSourcePlay(m_source);
        } else {
            resetQueue();
        }
        m_state = State::Playing;
    }
    wake();
}

void SoundStream::stop() {
    std::lock_guard lock(m_mutex);
    if (m_source == 0)
        return;
    resetQueue();
    m_state = State::Stopped;
}

// Called with the lock held: silences the source and hands its buffers back, so the next run
// starts from the file's beginning.
void SoundStream::resetQueue() {
    alSourceStop(m_source);
    // A stopped source has played all it holds; buffers out with the stream thread come back
    // when it sees the run has changed.
    reclaimPlayed();
    if (m_waiting) {
        m_freeBuffers.push_back(m_waiting->buffer);
        m_waiting.reset();
    }
    // Initial, not stopped: the stream thread starts it without counting a run dry.
    alSourceRewind(m_source);
    ++m_run;
    m_rewind = true;
}

void SoundStream::reclaimPlayed() {
    ALint played = 0;
    alGetSourcei(m_source, AL_BUFFERS_PROCESSED, &played);
    if (played <= 0)
        return;
    std::vector<unsigned> names(static_cast<std::size_t>(played));
    alSourceUnqueueBuffers(m_source, played, names.data());
    m_freeBuffers.insert(m_freeBuffers.end(), names.begin(), names.end());
    // The source hands played buffers back in the order they were queued.
    m_queue.erase(m_queue.begin(), m_queue.begin() + std::min<std::size_t>(names.size(), m_queue.size()));
}

bool SoundStream::isPlaying() {
    reportDamage();
    bool playing = false;
    {
        std::lock_guard lock(m_mutex);
        playing = m_state != State::Stopped;
    }
    // Whether the tune still plays is real time, which a replay does not follow: it is recorded.
    return Session::isActive() ? Session::reading(SessionFile::ReadingKind::StreamPlaying, playing) != 0
                               : playing;
}

void SoundStream::pause() {
    std::lock_guard lock(m_mutex);
    if (m_state != State::Playing)
        return;
    if (SourceControl::isPlaying(m_source))
        alSourcePause(m_source);
    m_state = State::Paused;
}

void SoundStream::resume() {
    {
        std::lock_guard lock(m_mutex);
        if (m_state != State::Paused)
            return;
        if (SourceControl::isPaused(m_source))
            alSourcePlay(m_source);
        m_state = State::Playing;
    }
    wake();
}

bool SoundStream::isPaused() {
    std::lock_guard lock(m_mutex);
    return m_state == State::Paused;
}

unsigned char SoundStream::getVolume() const {
    std::lock_guard lock(m_mutex);
    return m_settings.volume;
}

void SoundStream::setVolume(unsigned char volume) {
    std::lock_guard lock(m_mutex);
    m_settings.setVolume(volume);
    if (m_source != 0)
        m_settings.applyVolume(m_source);
}

float SoundStream::getPitch() const {
    std::lock_guard lock(m_mutex);
    return m_settings.pitch;
}

void SoundStream::setPitch(float pitch) {
    std::lock_guard lock(m_mutex);
    if (m_settings.setPitch(pitch) && m_source != 0)
        m_settings.applyPitch(m_source);
}

float SoundStream::getPan() const {
    std::lock_guard lock(m_mutex);
    return m_settings.pan;
}

void SoundStream::setPan(float pan) {
    std::lock_guard lock(m_mutex);
    if (m_settings.setPan(pan) && m_source != 0)
        m_settings.applyPan(m_source, m_channels);
}

// Turned off, the stream thread ends the buffer that waits with the next pass's start right there.
void SoundStream::setLooping(bool looping) {
    m_looping = looping;
    wake();
}

unsigned SoundStream::getSource() const {
    std::lock_guard lock(m_mutex);
    return m_source;
}

unsigned SoundStream::getUnderruns() const {
    std::lock_guard lock(m_mutex);
    return m_underruns;
}

void SoundStream::wake() {
    std::function<void()> wake;
    {
        std::lock_guard lock(m_mutex);
        wake = m_wake;
    }
    if (wake)
        wake();
}

bool SoundStream::service() {
    std::vector<unsigned> lent;
    std::uint64_t run = 0;
    bool rewind = false;
    bool waiting = false;
    {
        std::lock_guard lock(m_mutex);
        if (m_source == 0 || m_state != State::Playing)
            return false;
        reclaimPlayed();
        lent.swap(m_freeBuffers);
        run = m_run;
        rewind = std::exchange(m_rewind, false);
        waiting = m_waiting.has_value();
    }

    // Decoding runs without the lock: the game's calls never wait for it.
    bool passStarts = false;
    if (rewind || (m_atEnd && m_looping)) {
        // Looping on again after the end was reached: the next buffer starts a new pass.
        passStarts = !rewind;
        m_atEnd = !m_decoder->rewind();
        if (m_atEnd)
            m_damaged = true;
    }
    std::vector<Queued> filled;
    // Nothing is decoded past a buffer that waits with the next pass's start.
    for (unsigned buffer : lent) {
        if (m_atEnd || waiting)
            break;
        Queued queued{buffer, 0, {}, {}};
        if (passStarts)
            queued.passStarts.push_back(0);
        passStarts = false;
        if (!fill(queued))
            continue;
        waiting = !queued.passStarts.empty();
        filled.push_back(std::move(queued));
    }

    std::lock_guard lock(m_mutex);
    for (unsigned buffer : lent)
        if (std::none_of(filled.begin(), filled.end(),
                         [buffer](const Queued& q) { return q.buffer == buffer; }))
            m_freeBuffers.push_back(buffer);
    if (run != m_run) {
        // Stopped or restarted meanwhile: what was decoded belongs to the run that ended.
        for (const Queued& queued : filled)
            m_freeBuffers.push_back(queued.buffer);
        return m_state == State::Playing;
    }
    for (Queued& queued : filled) {
        if (queued.passStarts.empty())
            enqueue(queued);
        else
            m_waiting = std::move(queued);
    }
    if (m_waiting)
        queueNextPass();
    if (m_state != State::Playing)
        return false; // paused meanwhile: the queue waits for resume
    const int state = SourceControl::state(m_source);
    if (state == AL_PLAYING)
        return true;
    ALint queued = 0;
    alGetSourcei(m_source, AL_BUFFERS_QUEUED, &queued);
    if (queued > 0) {
        if (state == AL_STOPPED)
            ++m_underruns;
        alSourcePlay(m_source);
    } else if (m_atEnd) {
        m_state = State::Stopped;
    }
    return m_state == State::Playing;
}

void SoundStream::enqueue(Queued& queued) {
    alSourceQueueBuffers(m_source, 1, &queued.buffer);
    queued.samples.clear();
    m_queue.push_back(std::move(queued));
}

// Called with the lock held. A looping stream's next pass is queued only in the last moments of
// the pass playing, just early enough to join it without a gap: until then, turning looping off
// ends the music at the end of this pass, with nothing of the next one already on its way.
void SoundStream::queueNextPass() {
    Queued& waiting = *m_waiting;
    if (!m_looping) {
        // The buffer keeps what comes before the next pass, and nothing more is decoded.
        const long end = waiting.passStarts.front();
        m_atEnd = true;
        if (end == 0) {
            m_freeBuffers.push_back(waiting.buffer);
        } else {
            alBufferData(waiting.buffer, format(), waiting.samples.data(), static_cast<ALsizei>(end), m_rate);
            waiting.bytes = end;
            enqueue(waiting);
        }
        m_waiting.reset();
        return;
    }
    long ahead = 0;
    for (const Queued& queued : m_queue)
        ahead += queued.bytes;
    ALint played = 0;
    alGetSourcei(m_source, AL_BYTE_OFFSET, &played);
    // Raised pitch plays the samples faster: the lead is kept in time, not in samples.
    ALfloat pitch = 1;
    alGetSourcef(m_source, AL_PITCH, &pitch);
    const long lead = static_cast<long>(static_cast<double>(m_rate) * 2 * m_channels * std::max(1.0f, pitch) *
                                        NEXT_PASS_LEAD_MS / 1000);
    if (ahead - played > lead)
        return;
    enqueue(waiting);
    m_waiting.reset();
}

int SoundStream::format() const {
    return m_channels == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16;
}

// Decodes one buffer's worth, going round to the beginning at the end of a looping stream, so the
// loop point falls inside a buffer and plays without a seam. Where a pass starts is noted, and the
// samples of such a buffer are kept, in case looping is turned off while it waits to be queued.
bool SoundStream::fill(Queued& queued) {
    const long capacity = static_cast<long>(m_samples.size());
    long size = 0;
    bool justRewound = false;
    while (size < capacity) {
        const long n = m_decoder->read(m_samples.data() + size, capacity - size);
        if (n > 0) {
            size += n;
            justRewound = false;
            continue;
        }
        if (n < 0)
            m_damaged = true;
        // An empty file would go round for ever.
        if (n < 0 || !m_looping || justRewound || !m_decoder->rewind()) {
            m_atEnd = true;
            break;
        }
        justRewound = true;
        queued.passStarts.push_back(size);
    }
    if (size == 0)
        return false;
    alBufferData(queued.buffer, format(), m_samples.data(), static_cast<ALsizei>(size), m_rate);
    queued.bytes = size;
    if (!queued.passStarts.empty())
        queued.samples.assign(m_samples.begin(), m_samples.begin() + size);
    return true;
}

void SoundStream::reportDamage() {
    if (m_damageReported || !m_damaged)
        return;
    m_damageReported = true;
    Utils::warningMessageToUser(m_decoder->getFileName() +
                                " is damaged: the music stops where the damage starts");
}
