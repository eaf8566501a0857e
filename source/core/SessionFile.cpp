#include "SessionFile.h"

#include "Utils.h"

#include <cstring>
#include <fstream>
#include <iterator>
#include <zlib.h>

namespace SessionFile {

namespace {

// "PSPSESS" and a byte that stops a text viewer: the file is binary.
const unsigned char MAGIC[8] = {'P', 'S', 'P', 'S', 'E', 'S', 'S', 0x1a};

// A recording of hours stays far below this; more is a corrupt or hostile file.
constexpr size_t MAX_BODY = size_t(1) << 30;

enum Tag : uint8_t {
    TAG_FRAME = 0x01,
    TAG_PASS = 0x02,
    TAG_MILLISECOND = 0x10,
    TAG_MICROSECOND = 0x11,
    TAG_NOT_PLAYING = 0x12,
    TAG_PLAYING = 0x13,
    TAG_EVENT = 0x20, // + InputEvent::Type
    TAG_SOUND_NAME = 0x30,
    TAG_SOUND = 0x31,
    TAG_END = 0x7f,
};

uint64_t zigzag(int64_t v) {
    return (static_cast<uint64_t>(v) << 1) ^ static_cast<uint64_t>(v >> 63);
}

int64_t unzigzag(uint64_t v) {
    return static_cast<int64_t>(v >> 1) ^ -static_cast<int64_t>(v & 1);
}

void putVarint(std::string& out, uint64_t v) {
    while (v >= 0x80) {
        out.push_back(static_cast<char>(v | 0x80));
        v >>= 7;
    }
    out.push_back(static_cast<char>(v));
}

[[noreturn]] void refuse(const std::string& name, const std::string& reason) {
    Utils::dieErrorMessageToUser("Cannot replay " + name + ": " + reason);
}

// Reads the decompressed records; any read past the end is a truncated recording.
class Cursor {
public:
    Cursor(const std::string& bytes, const std::string& name) : m_bytes(bytes), m_name(name) {}
    bool atEnd() const { return m_pos == m_bytes.size(); }
    uint8_t byte() {
        if (atEnd()) {
            refuse(m_name, "the recording is truncated");
        }
        return static_cast<uint8_t>(m_bytes[m_pos++]);
    }
    uint64_t varint() {
        uint64_t v = 0;
        for (int shift = 0; shift < 64; shift += 7) {
            const uint8_t b = byte();
            v |= static_cast<uint64_t>(b & 0x7f) << shift;
            if ((b & 0x80) == 0) {
                return v;
            }
        }
        refuse(m_name, "the recording is corrupt (a number runs on)");
    }
    int64_t signedVarint() { return unzigzag(varint()); }
    int32_t int32() {
        const int64_t v = signedVarint();
        if (v < INT32_MIN || v > INT32_MAX) {
            refuse(m_name, "the recording is corrupt (a value out of range)");
        }
        return static_cast<int32_t>(v);
    }
    std::string text(size_t length) {
        if (length > m_bytes.size() - m_pos) {
            refuse(m_name, "the recording is truncated");
        }
        std::string s = m_bytes.substr(m_pos, length);
        m_pos += length;
        return s;
    }

private:
    const std::string& m_bytes;
    const std::string& m_name;
    size_t m_pos = 0;
};

void putLittleEndian(std::string& out, uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) {
        out.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
    }
}

uint64_t getLittleEndian(const unsigned char* p, int bytes) {
    uint64_t v = 0;
    for (int i = 0; i < bytes; ++i) {
        v |= static_cast<uint64_t>(p[i]) << (8 * i);
    }
    return v;
}

} // namespace

struct Writer::Impl {
    FILE* file = nullptr;
    z_stream zip{};
    std::string pending;
    int64_t lastMillisecond = 0;
    int64_t lastMicrosecond = 0;
    uint64_t frames = 1;
    std::vector<std::string> soundNames;
    bool failed = false;

    // Compresses what the frame added; the compressor decides when whole blocks reach the file.
    void flush(int mode) {
        zip.next_in = reinterpret_cast<Bytef*>(pending.data());
        zip.avail_in = static_cast<uInt>(pending.size());
        unsigned char out[16384];
        do {
            zip.next_out = out;
            zip.avail_out = sizeof out;
            deflate(&zip, mode);
            const size_t produced = sizeof out - zip.avail_out;
            if (produced > 0 && std::fwrite(out, 1, produced, file) != produced) {
                failed = true;
            }
        } while (zip.avail_out == 0);
        pending.clear();
    }
};

Writer::Writer(const std::string& path, const std::string& program, uint32_t seed) : m_impl(new Impl) {
    m_impl->file = std::fopen(path.c_str(), "wb");
    if (m_impl->file == nullptr) {
        Utils::dieErrorMessageToUser("Cannot record into " + path + ": " + std::strerror(errno));
    }
    std::string header(reinterpret_cast<const char*>(MAGIC), sizeof MAGIC);
    putLittleEndian(header, FORMAT_VERSION, 2);
    putLittleEndian(header, seed, 4);
    putLittleEndian(header, program.size() & 0xffff, 2);
    header += program.substr(0, 0xffff);
    // The header goes out at once: a tool watching the session can read the program and the seed.
    if (std::fwrite(header.data(), 1, header.size(), m_impl->file) != header.size() ||
        std::fflush(m_impl->file) != 0) {
        m_impl->failed = true;
    }
    deflateInit(&m_impl->zip, Z_BEST_COMPRESSION);
}

Writer::~Writer() {
    if (m_impl->file != nullptr) {
        deflateEnd(&m_impl->zip);
        std::fclose(m_impl->file);
    }
}

void Writer::beginFrame() {
    m_impl->pending.push_back(static_cast<char>(TAG_FRAME));
    ++m_impl->frames;
    // A frame's worth at a time keeps the file close to the session if the process is killed.
    if (m_impl->pending.size() > 4096) {
        m_impl->flush(Z_NO_FLUSH);
    }
}

void Writer::beginEventPass() {
    m_impl->pending.push_back(static_cast<char>(TAG_PASS));
}

void Writer::reading(ReadingKind kind, int64_t value) {
    std::string& out = m_impl->pending;
    switch (kind) {
    case ReadingKind::Millisecond:
        out.push_back(static_cast<char>(TAG_MILLISECOND));
        putVarint(out, zigzag(value - m_impl->lastMillisecond));
        m_impl->lastMillisecond = value;
        break;
    case ReadingKind::Microsecond:
        out.push_back(static_cast<char>(TAG_MICROSECOND));
        putVarint(out, zigzag(value - m_impl->lastMicrosecond));
        m_impl->lastMicrosecond = value;
        break;
    case ReadingKind::SoundPlaying:
        out.push_back(static_cast<char>(value != 0 ? TAG_PLAYING : TAG_NOT_PLAYING));
        break;
    }
}

void Writer::event(const InputEvent& event) {
    std::string& out = m_impl->pending;
    out.push_back(static_cast<char>(int(TAG_EVENT) + int(event.type)));
    putVarint(out, zigzag(event.a));
    putVarint(out, zigzag(event.b));
    putVarint(out, zigzag(event.c));
}

void Writer::soundStarted(const std::string& name) {
    std::vector<std::string>& names = m_impl->soundNames;
    size_t id = 0;
    while (id < names.size() && names[id] != name) {
        ++id;
    }
    std::string& out = m_impl->pending;
    if (id == names.size()) {
        names.push_back(name);
        out.push_back(static_cast<char>(TAG_SOUND_NAME));
        putVarint(out, name.size());
        out += name;
    }
    out.push_back(static_cast<char>(TAG_SOUND));
    putVarint(out, id);
}

bool Writer::finish() {
    if (m_impl->file == nullptr) {
        return false;
    }
    m_impl->pending.push_back(static_cast<char>(TAG_END));
    putVarint(m_impl->pending, m_impl->frames);
    m_impl->flush(Z_FINISH);
    deflateEnd(&m_impl->zip);
    const bool closed = std::fclose(m_impl->file) == 0;
    m_impl->file = nullptr;
    return closed && !m_impl->failed;
}

Recording parse(const unsigned char* bytes, size_t size, const std::string& expectedProgram,
                const std::string& name) {
    constexpr size_t FIXED = sizeof MAGIC + 2 + 4 + 2;
    if (size < sizeof MAGIC || std::memcmp(bytes, MAGIC, sizeof MAGIC) != 0) {
        refuse(name, "not a recorded session");
    }
    if (size < FIXED) {
        refuse(name, "the recording is truncated");
    }
    const auto version = static_cast<uint16_t>(getLittleEndian(bytes + 8, 2));
    if (version != FORMAT_VERSION) {
        refuse(name, "recorded in format version " + std::to_string(version) +
                         ", this engine replays version " + std::to_string(FORMAT_VERSION));
    }
    Recording recording;
    recording.seed = static_cast<uint32_t>(getLittleEndian(bytes + 10, 4));
    const size_t programLength = getLittleEndian(bytes + 14, 2);
    if (size < FIXED + programLength) {
        refuse(name, "the recording is truncated");
    }
    recording.program.assign(reinterpret_cast<const char*>(bytes + FIXED), programLength);
    if (recording.program != expectedProgram) {
        refuse(name, "it was recorded by \"" + recording.program + "\", not by \"" + expectedProgram + "\"");
    }

    std::string body;
    z_stream zip{};
    inflateInit(&zip);
    zip.next_in = const_cast<Bytef*>(bytes + FIXED + programLength);
    zip.avail_in = static_cast<uInt>(size - FIXED - programLength);
    int status = Z_OK;
    unsigned char out[65536];
    while (status == Z_OK) {
        zip.next_out = out;
        zip.avail_out = sizeof out;
        status = inflate(&zip, Z_NO_FLUSH);
        body.append(reinterpret_cast<char*>(out), sizeof out - zip.avail_out);
        if (body.size() > MAX_BODY) {
            status = Z_MEM_ERROR;
        }
        if (status == Z_BUF_ERROR && zip.avail_in == 0) {
            break;
        }
    }
    const bool trailing = zip.avail_in != 0;
    inflateEnd(&zip);
    if (status == Z_BUF_ERROR) {
        refuse(name, "the recording is truncated");
    }
    if (status != Z_STREAM_END || trailing) {
        refuse(name, "the recording is corrupt");
    }

    Cursor in(body, name);
    recording.frames.emplace_back();
    uint32_t pass = 0;
    int64_t millisecond = 0, microsecond = 0;
    for (;;) {
        const uint8_t tag = in.byte();
        Frame& frame = recording.frames.back();
        if (tag == TAG_END) {
            if (in.varint() != recording.frames.size() || !in.atEnd()) {
                refuse(name, "the recording is corrupt (its frame count does not match)");
            }
            return recording;
        } else if (tag == TAG_FRAME) {
            recording.frames.emplace_back();
            pass = 0;
        } else if (tag == TAG_PASS) {
            ++pass;
        } else if (tag == TAG_MILLISECOND) {
            millisecond += in.signedVarint();
            frame.readings.push_back({ReadingKind::Millisecond, millisecond});
        } else if (tag == TAG_MICROSECOND) {
            microsecond += in.signedVarint();
            frame.readings.push_back({ReadingKind::Microsecond, microsecond});
        } else if (tag == TAG_PLAYING || tag == TAG_NOT_PLAYING) {
            frame.readings.push_back({ReadingKind::SoundPlaying, tag == TAG_PLAYING ? 1 : 0});
        } else if (tag >= TAG_EVENT && tag < int(TAG_EVENT) + int(InputEvent::TypeCount)) {
            InputEvent event{static_cast<InputEvent::Type>(tag - TAG_EVENT), 0, 0, 0};
            event.a = in.int32();
            event.b = in.int32();
            event.c = in.int32();
            frame.events.emplace_back(pass, event);
        } else if (tag == TAG_SOUND_NAME) {
            recording.soundNames.push_back(in.text(in.varint()));
        } else if (tag == TAG_SOUND) {
            const uint64_t id = in.varint();
            if (id >= recording.soundNames.size()) {
                refuse(name, "the recording is corrupt (an unknown sound)");
            }
            frame.soundsStarted.push_back(static_cast<uint32_t>(id));
        } else {
            refuse(name, "the recording is corrupt (unknown record " + std::to_string(tag) + ")");
        }
    }
}

Recording read(const std::string& path, const std::string& expectedProgram) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        refuse(path, std::string("cannot open it: ") + std::strerror(errno));
    }
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return parse(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), expectedProgram, path);
}

} // namespace SessionFile
