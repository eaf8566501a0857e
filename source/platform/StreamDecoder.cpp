/*
 * Opens a sound file and hands it out as interleaved 16-bit samples, a piece at a time, whichever
 * library decodes it. The file name picks the decoder, whose constructor either fixes channel
 * count and rate or raises an error. After that, callers repeat read, which gives a byte count, 0
 * at the end or a negative number on failure, and call rewind to start over.
 */
#include "StreamDecoder.h"

#include "SoundLoad.h"
#include "Utils.h"

#include <sndfile.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <vector>

namespace {

constexpr long OGG_CHUNK_BYTES = 32768;

// Callers count on this not returning: the constructor below would otherwise go on with a null
// file.
void logAndRaise(const std::string& message) {
    Utils::print((message + "\n").c_str());
    Utils::dieErrorMessageToUser(message);
}

class OggDecoder : public StreamDecoder {
public:
    explicit OggDecoder(const std::string& fileName) : StreamDecoder(fileName) {
        FILE* file = std::fopen(fileName.c_str(), "rb");
        if (file == nullptr)
            logAndRaise("Cannot open " + fileName + " for reading...");
        if (ov_open(file, &m_file, nullptr, 0) != 0) {
            // A failed open leaves the file with the caller.
            std::fclose(file);
            logAndRaise("Error opening ogg file " + fileName + " for decoding");
        }
        m_sourceChannels = ov_info(&m_file, -1)->channels;
        m_channels = m_sourceChannels == 1 ? 1 : 2;
        m_rate = static_cast<int>(ov_info(&m_file, -1)->rate);
    }
    // Closes the file as well, since a successful ov_open takes it over.
    ~OggDecoder() override { ov_clear(&m_file); }

    long read(char* out, long maxBytes) override {
        if (m_sourceChannels <= 2)
            return readChunk(out, std::min(maxBytes, OGG_CHUNK_BYTES));
        // More channels than OpenAL takes: decode as many frames as fit once folded to stereo.
        const long sourceFrame = 2L * m_sourceChannels;
        // A folded stereo frame takes 4 bytes. With 6 channels and 32768 bytes of room, 8192
        // frames would fit in the output, but the chunk limit allows 32768 / 12 = 2730, which fold
        // to 10920 bytes.
        const long frames = std::max(1L, std::min(maxBytes / 4, OGG_CHUNK_BYTES / sourceFrame));
        m_folded.resize(static_cast<std::size_t>(frames * sourceFrame));
        const long n = readChunk(m_folded.data(), frames * sourceFrame);
        if (n <= 0)
            return n;
        // ov_read may give less than asked, and the fold takes its frame count from the vector's
        // size, so stale bytes must go first.
        m_folded.resize(static_cast<std::size_t>(n));
        SoundLoad::foldToStereo(m_folded, m_sourceChannels);
        std::copy(m_folded.begin(), m_folded.end(), out);
        return static_cast<long>(m_folded.size());
    }

    bool rewind() override { return ov_pcm_seek(&m_file, 0) == 0; }

private:
    long readChunk(char* out, long bytes) {
        int section = 0;
        // The constants ask for little-endian, 2-byte, signed samples.
        return ov_read(&m_file, out, static_cast<int>(bytes), 0, 2, 1, &section);
    }

    OggVorbis_File m_file;
    int m_sourceChannels = 0;
    std::vector<char> m_folded;
};

class SndfileDecoder : public StreamDecoder {
public:
    explicit SndfileDecoder(const std::string& fileName) : StreamDecoder(fileName) {
        // libsndfile wants the format field zero when opening for reading.
        SF_INFO info{};
        m_file = sf_open(fileName.c_str(), SFM_READ, &info);
        if (m_file == nullptr)
            Utils::dieErrorMessageToUser("Cannot stream " + fileName + ": " + sf_strerror(nullptr));
        if (info.channels > 2) {
            // A constructor that throws never gets its destructor run, so the handle is closed
            // here.
            sf_close(m_file);
            Utils::dieErrorMessageToUser("Cannot stream " + fileName + ": it has " +
                                         std::to_string(info.channels) +
                                         " channels, and only mono and stereo files stream");
        }
        m_channels = info.channels;
        m_rate = info.samplerate;
    }
    ~SndfileDecoder() override { sf_close(m_file); }

    long read(char* out, long maxBytes) override {
        const sf_count_t frames = maxBytes / (2 * m_channels);
        const sf_count_t n = sf_readf_short(m_file, reinterpret_cast<short*>(out), frames);
        // libsndfile returns 0 frames both at the end and on an error; only its error state tells
        // them apart.
        if (n == 0 && sf_error(m_file) != SF_ERR_NO_ERROR)
            return -1;
        return static_cast<long>(n * 2 * m_channels);
    }

    bool rewind() override { return sf_seek(m_file, 0, SEEK_SET) == 0; }

private:
    SNDFILE* m_file = nullptr;
};

} // namespace

StreamDecoder::~StreamDecoder() = default;

bool StreamDecoder::isOggName(const std::string& fileName) {
    std::string lower = fileName;
    for (char& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // The length test comes first because size() - 4 would wrap around on shorter names.
    return lower.size() >= 4 && lower.compare(lower.size() - 4, 4, ".ogg") == 0;
}

std::unique_ptr<StreamDecoder> StreamDecoder::open(const std::string& fileName) {
    if (isOggName(fileName))
        return openOgg(fileName);
    return std::make_unique<SndfileDecoder>(fileName);
}

std::unique_ptr<StreamDecoder> StreamDecoder::openOgg(const std::string& fileName) {
    return std::make_unique<OggDecoder>(fileName);
}
