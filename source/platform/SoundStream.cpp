#include "SoundStream.h"

#include "Session.h"

#include "StreamDecoder.h"
#include "Utils.h"

#include <AL/al.h>

#include <algorithm>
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
    m_state = State::Stopped;
    m_rewind = true;
    m_wake = nullptr;
}

void SoundStream::play(bool waitUntilEnd) {
    reportDamage();
    {
        std::lock_guard lock(m_mutex);
        if (m_source == 0)
            return;
        if (m_state == State::Paused) {
            if (SourceControl::isPaused(m_source))
                alSourcePlay(m_source);
        } else {
            resetQueue();
        }
        m_state = State::Playing;
    }
    wake();
    while (waitUntilEnd && isPlaying())
        Utils::sleepMs(10);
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
    {
        std::lock_guard lock(m_mutex);
        if (m_source == 0 || m_state != State::Playing)
            return false;
        reclaimPlayed();
        lent.swap(m_freeBuffers);
        run = m_run;
        rewind = std::exchange(m_rewind, false);
    }

    // Decoding runs without the lock: the game's calls never wait for it.
    if (rewind || (m_atEnd && m_looping)) {
        m_atEnd = !m_decoder->rewind();
        if (m_atEnd)
            m_damaged = true;
    }
    std::vector<unsigned> filled;
    for (unsigned buffer : lent)
        if (!m_atEnd && fill(buffer))
            filled.push_back(buffer);

    std::lock_guard lock(m_mutex);
    for (unsigned buffer : lent)
        if (std::find(filled.begin(), filled.end(), buffer) == filled.end())
            m_freeBuffers.push_back(buffer);
    if (run != m_run) {
        // Stopped or restarted meanwhile: what was decoded belongs to the run that ended.
        m_freeBuffers.insert(m_freeBuffers.end(), filled.begin(), filled.end());
        return m_state == State::Playing;
    }
    if (!filled.empty())
        alSourceQueueBuffers(m_source, static_cast<ALsizei>(filled.size()), filled.data());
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

// Decodes one buffer's worth, going round to the beginning at the end of a looping stream, so the
// loop point falls inside a buffer and plays without a seam.
bool SoundStream::fill(unsigned buffer) {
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
    }
    if (size == 0)
        return false;
    alBufferData(buffer, m_channels == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16, m_samples.data(),
                 static_cast<ALsizei>(size), m_rate);
    return true;
}

void SoundStream::reportDamage() {
    if (m_damageReported || !m_damaged)
        return;
    m_damageReported = true;
    Utils::warningMessageToUser(m_decoder->getFileName() +
                                " is damaged: the music stops where the damage starts");
}
