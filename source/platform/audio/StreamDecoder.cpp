/*
 * Decodes sound files piece by piece into interleaved 16-bit samples, Ogg Vorbis through
 * vorbisfile and everything else through libsndfile. The file name's ending picks the decoder,
 * whose constructor opens the file and settles the channel count and rate before the first read.
 * Each read carries on where the last one stopped and returns the bytes written, 0 at the end of
 * the file or a negative number on failure; rewind goes back to the first sample. Output is mono
 * or stereo: an Ogg file with more channels is folded down, any other such file is refused.
 */
#include "StreamDecoder.h"

#include "SoundLoad.h"
#include "Utils.h"

#include <sndfile.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

constexpr long OGG_CHUNK_BYTES = 32768;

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
        // On success vorbisfile owns the FILE and ov_clear closes it, so nothing else here may.
        if (ov_open(file, &m_file, nullptr, 0) != 0) {
            // A failed open leaves the file with the caller.
            std::fclose(file);
            logAndRaise("Error opening ogg file " + fileName + " for decoding");
        }
        m_sourceChannels = ov_info(&m_file, -1)->channels;
        m_channels = m_sourceChannels == 1 ? 1 : 2;
        m_rate = static_cast<int>(ov_info(&m_file, -1)->rate);
    }
    ~OggDecoder() override { ov_clear(&m_file); }

    // May return far less than maxBytes, since ov_read hands out at most one decoded packet per
    // call; a caller filling a buffer has to loop until 0 or a negative result.
    long read(char* out, long maxBytes) override {
        if (m_sourceChannels <= 2)
            return readChunk(out, std::min(maxBytes, OGG_CHUNK_BYTES));
        // More channels than OpenAL takes: decode as many frames as fit once folded to stereo.
        const long sourceFrame = 2L * m_sourceChannels;
        // Four bytes make one 16-bit stereo frame of output. With six channels and maxBytes 65536,
        // sourceFrame is 12 and the chunk limit wins: 32768 / 12 = 2730 frames, 32760 bytes
        // decoded, at most 10920 after folding.
        const long frames = std::max(1L, std::min(maxBytes / 4, OGG_CHUNK_BYTES / sourceFrame));
        m_folded.resize(static_cast<std::size_t>(frames * sourceFrame));
        const long n = readChunk(m_folded.data(), frames * sourceFrame);
        if (n <= 0)
            return n;
        // After a short read the tail is not decoded sound; cutting to n keeps it out of the fold.
        m_folded.resize(static_cast<std::size_t>(n));
        SoundLoad::foldToStereo(m_folded, m_sourceChannels);
        std::copy(m_folded.begin(), m_folded.end(), out);
        return static_cast<long>(m_folded.size());
    }

    bool rewind() override { return ov_pcm_seek(&m_file, 0) == 0; }

private:
    long readChunk(char* out, long bytes) {
        int section = 0;
        // The arguments after the size ask for little-endian, 2-byte, signed samples.
        return ov_read(&m_file, out, static_cast<int>(bytes), 0, 2, 1, &section);
    }

    OggVorbis_File m_file;
    int m_sourceChannels = 0;
    std::vector<char> m_folded;
};

class SndfileDecoder : public StreamDecoder {
public:
    SndfileDecoder(const std::string& fileName, const std::string& refusal, bool streamed)
        : StreamDecoder(fileName) {
        SF_INFO info{};
        m_file = sf_open(fileName.c_str(), SFM_READ, &info);
        if (m_file == nullptr)
            Utils::dieErrorMessageToUser(refusal + fileName + ": " + sf_strerror(nullptr));
        if (info.channels > 2) {
            // Closed by hand, because the destructor does not run for an object whose constructor
            // throws.
            sf_close(m_file);
            Utils::dieErrorMessageToUser(refusal + fileName + ": it has " + std::to_string(info.channels) +
                                         " channels, and only mono and stereo files " +
                                         (streamed ? "stream" : "play"));
        }
        m_channels = info.channels;
        m_rate = info.samplerate;
    }
    ~SndfileDecoder() override { sf_close(m_file); }

    // Read as floats and scaled here: libsndfile hands float and double files to a 16-bit reader
    // unscaled, as silence. Integer samples come back exactly as they were (a 16-bit sample v is
    // v / 32768 as a float), and samples past full scale are held at it rather than wrapped.
    long read(char* out, long maxBytes) override {
        // Rounds down to whole frames, so a read never splits a left and right pair.
        const sf_count_t frames = maxBytes / (2 * m_channels);
        m_floats.resize(static_cast<std::size_t>(frames * m_channels));
        const sf_count_t n = sf_readf_float(m_file, m_floats.data(), frames);
        // No frames can mean the end or an error; only sf_error tells them apart.
        if (n == 0 && sf_error(m_file) != SF_ERR_NO_ERROR)
            return -1;
        for (std::size_t i = 0; i < static_cast<std::size_t>(n * m_channels); ++i) {
            const auto sample =
                static_cast<std::int16_t>(std::clamp(std::lrint(m_floats[i] * 32768.0f), -32768L, 32767L));
            // Copied bytewise because out is a plain char buffer with no promised alignment for
            // 16-bit values.
            std::memcpy(out + 2 * i, &sample, 2);
        }
        return static_cast<long>(n * 2 * m_channels);
    }

    bool rewind() override { return sf_seek(m_file, 0, SEEK_SET) == 0; }

private:
    SNDFILE* m_file = nullptr;
    std::vector<float> m_floats;
};

} // namespace

StreamDecoder::~StreamDecoder() = default;

bool StreamDecoder::isOggName(const std::string& fileName) {
    std::string lower = fileName;
    // The cast matters: tolower is undefined for negative char values, which non-ASCII names can
    // contain.
    for (char& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // The length test comes first, as size() - 4 would wrap around for shorter names.
    return lower.size() >= 4 && lower.compare(lower.size() - 4, 4, ".ogg") == 0;
}

std::unique_ptr<StreamDecoder> StreamDecoder::open(const std::string& fileName) {
    if (isOggName(fileName))
        return openOgg(fileName);
    return openSndfile(fileName, "Cannot stream ", true);
}

std::unique_ptr<StreamDecoder> StreamDecoder::openSndfile(const std::string& fileName,
                                                          const std::string& refusal, bool streamed) {
    return std::make_unique<SndfileDecoder>(fileName, refusal, streamed);
}

std::unique_ptr<StreamDecoder> StreamDecoder::openOgg(const std::string& fileName) {
    return std::make_unique<OggDecoder>(fileName);
}
