/*
 * Reads and writes session recordings: a plain header (magic, version, seed, program name)
 * followed by one zlib stream of tagged records. Writer gathers records in memory, compresses and
 * writes them at frame marks, and gives the file its final name when finish() succeeds. parse()
 * checks the header, inflates the stream and walks the records once through readFrame, collecting
 * sound names and counting whole frames. FrameReader then walks the same records again, a frame
 * per call. Clock values are stored as differences and sounds as indexes, so both sides must start
 * from the same state and keep the same order.
 */
#include "SessionFile.h"

#include "Utils.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

namespace SessionFile {

namespace {

// "PSPSESS" and a byte that stops a text viewer: the file is binary.
const unsigned char MAGIC[8] = {'P', 'S', 'P', 'S', 'E', 'S', 'S', 0x1a};

// A recording of a hundred hours stays below these; more is a corrupt or hostile file, refused
// before it costs the memory.
constexpr size_t MAX_BODY = size_t(256) << 20;
// Bounds the records of one frame and also the count a single hand-over record may carry.
constexpr size_t MAX_FRAME_RECORDS = size_t(1) << 22;
constexpr size_t MAX_SOUND_NAMES = size_t(1) << 16;

// How old the records not yet on the disk may grow: a killed run loses no more.
constexpr auto FLUSH_EVERY = std::chrono::milliseconds(100);

// These values are the file format: changing one makes existing recordings unreadable or misread.
// Event types share the range from TAG_EVENT up to TAG_SOUND_NAME, so sixteen types fit; readFrame
// tests the event range first and would take a sound name for an event beyond that.
enum Tag : uint8_t {
    TAG_FRAME = 0x01,
    TAG_PASS = 0x02,
    TAG_MILLISECOND = 0x10,
    TAG_MICROSECOND = 0x11,
    TAG_NOT_PLAYING = 0x12,
    TAG_PLAYING = 0x13,
    TAG_STREAM_NOT_PLAYING = 0x14,
    TAG_STREAM_PLAYING = 0x15,
    TAG_PAD_STICK = 0x16,
    TAG_EVENT = 0x20, // + InputEvent::Type
    TAG_SOUND_NAME = 0x30,
    TAG_SOUND = 0x31,
    TAG_HANDOVER = 0x40,
    TAG_END = 0x7f,
};

// Folds the sign into the lowest bit so that small negative numbers stay short as varints: 0, -1,
// 1, -2 become 0, 1, 2, 3. The right shift of a negative v gives all ones, which flips the other
// bits.
uint64_t zigzag(int64_t v) {
    return (static_cast<uint64_t>(v) << 1) ^ static_cast<uint64_t>(v >> 63);
}

// Undoes zigzag: 3 gives 1 ^ -1, which is -2.
int64_t unzigzag(uint64_t v) {
    return static_cast<int64_t>(v >> 1) ^ -static_cast<int64_t>(v & 1);
}

// Writes seven bits per byte, lowest first, with the top bit set while more follow: 300 becomes
// 0xAC 0x02. The cast drops the bits above the eighth, which the next rounds write.
void putVarint(std::string& out, uint64_t v) {
    while (v >= 0x80) {
        out.push_back(static_cast<char>(v | 0x80));
        v >>= 7;
    }
    out.push_back(static_cast<char>(v));
}

// Does not return, which callers rely on: varint() has no return value after it, and parse() goes
// on as if the check had passed.
[[noreturn]] void refuse(const std::string& name, const std::string& reason) {
    Utils::dieErrorMessageToUser("Cannot replay " + name + ": " + reason);
}

// A record runs past the end of the records.
struct RanOut {};

// Reads the decompressed records; a read past the end raises RanOut.
class Cursor {
public:
    // Keeps references, not copies: both strings must outlive the cursor.
    Cursor(const std::string& bytes, const std::string& name, size_t pos = 0)
        : m_bytes(bytes), m_name(name), m_pos(pos) {}
    bool atEnd() const { return m_pos == m_bytes.size(); }
    size_t pos() const { return m_pos; }
    uint8_t byte() {
        if (atEnd()) {
            throw RanOut{};
        }
        return static_cast<uint8_t>(m_bytes[m_pos++]);
    }
    uint64_t varint() {
        uint64_t v = 0;
        // Shifts 0 to 63 allow ten bytes, enough for 64 bits; a tenth byte that still announces
        // another is refused.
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
    std::string text(uint64_t length) {
        // Compares with what is left rather than adding length to m_pos, since a huge length from
        // the file could wrap the sum around.
        if (length > m_bytes.size() - m_pos) {
            throw RanOut{};
        }
        std::string s = m_bytes.substr(m_pos, static_cast<size_t>(length));
        m_pos += static_cast<size_t>(length);
        return s;
    }
    const std::string& name() const { return m_name; }

private:
    const std::string& m_bytes;
    const std::string& m_name;
    size_t m_pos;
};

enum class FrameEnd { Next, End };

// Reads the records of one frame into frame, up to the mark of the next frame or the end mark.
// Sound names go to names when it is given (the first reading of a file), and are skipped
// otherwise. Raises RanOut for a frame cut short, EngineError for a record that cannot be.
FrameEnd readFrame(Cursor& in, Frame& frame, int64_t clocks[2], std::vector<std::string>* names,
                   size_t knownNames) {
    // Callers pass the same Frame again and again, so the records of the frame before must go
    // first.
    frame.clear();
    // Counts the event passes begun in this frame. Events and hand-overs carry it, 0 meaning
    // before the first pass.
    uint32_t pass = 0;
    size_t records = 0;
    for (;;) {
        const uint8_t tag = in.byte();
        // Counted before anything is stored, so a frame without an end cannot grow the vectors
        // past the limit.
        if (++records > MAX_FRAME_RECORDS) {
            refuse(in.name(), "a frame holds more than " + std::to_string(MAX_FRAME_RECORDS) +
                                  " records, more than any program makes");
        }
        // The frame count after the end mark is left unread for parse() to check.
        if (tag == TAG_END) {
            return FrameEnd::End;
        } else if (tag == TAG_FRAME) {
            return FrameEnd::Next;
        } else if (tag == TAG_PASS) {
            ++pass;
        } else if (tag == TAG_MILLISECOND || tag == TAG_MICROSECOND) {
            const int clock = tag == TAG_MICROSECOND ? 1 : 0;
            // A clock record holds the difference from the previous reading of the same clock:
            // 1000 and then 1016 are stored as 1000 and 16. The sums run across frames, so the
            // caller must keep clocks between calls and read frames in order.
            clocks[clock] += in.signedVarint();
            frame.readings.push_back(
                {clock == 1 ? ReadingKind::Microsecond : ReadingKind::Millisecond, clocks[clock]});
        } else if (tag == TAG_PLAYING || tag == TAG_NOT_PLAYING) {
            frame.readings.push_back({ReadingKind::SoundPlaying, tag == TAG_PLAYING ? 1 : 0});
        } else if (tag == TAG_STREAM_PLAYING || tag == TAG_STREAM_NOT_PLAYING) {
            frame.readings.push_back({ReadingKind::StreamPlaying, tag == TAG_STREAM_PLAYING ? 1 : 0});
        } else if (tag == TAG_PAD_STICK) {
            frame.readings.push_back({ReadingKind::PadStick, in.int32()});
        } else if (tag == TAG_HANDOVER) {
            const uint64_t count = in.varint();
            // Writer::handover writes no record for zero results, so a zero here cannot come from
            // it.
            if (count == 0 || count > MAX_FRAME_RECORDS) {
                refuse(in.name(),
                       "the recording is corrupt (a hand-over of " + std::to_string(count) + " results)");
            }
            frame.handovers.emplace_back(pass, static_cast<uint32_t>(count));
        } else if (tag >= TAG_EVENT && tag < int(TAG_EVENT) + int(InputEvent::TypeCount)) {
            // The three numbers must be read in the order Writer::event puts them, and are present
            // for every type.
            InputEvent event{static_cast<InputEvent::Type>(tag - TAG_EVENT), 0, 0, 0};
            event.a = in.int32();
            event.b = in.int32();
            event.c = in.int32();
            frame.events.emplace_back(pass, event);
        } else if (tag == TAG_SOUND_NAME) {
            const uint64_t length = in.varint();
            // On a later walk the names are already known, but the text must still be read to move
            // the cursor to the next record.
            if (names == nullptr) {
                in.text(length);
            } else if (names->size() >= MAX_SOUND_NAMES) {
                refuse(in.name(), "it names more than " + std::to_string(MAX_SOUND_NAMES) + " sounds");
            } else {
                names->push_back(in.text(length));
            }
        } else if (tag == TAG_SOUND) {
            const uint64_t id = in.varint();
            // On the first walk a sound must be named before it is used, so the limit is the names
            // met so far; later walks check against the full number.
            if (id >= (names != nullptr ? names->size() : knownNames)) {
                refuse(in.name(), "the recording is corrupt (an unknown sound)");
            }
            frame.soundsStarted.push_back(static_cast<uint32_t>(id));
        } else {
            // An unknown record has no known length, so it cannot be skipped.
            refuse(in.name(), "the recording is corrupt (unknown record " + std::to_string(tag) + ")");
        }
    }
}

// Used for flush intervals only, where a steady clock is unaffected by changes to the system time.
int64_t steadyMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Writes the lowest byte first whatever the machine's own byte order: 0x1234 in two bytes is 0x34
// 0x12.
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

// The state of one recording. A null file means it is closed, and a failure that is not empty
// means the recording is lost.
struct Writer::Impl {
    FILE* file = nullptr;
    std::string target;
    // Where the records go until finish(): the target itself when it is no plain file (a device, a
    // pipe), since renaming over it would replace it.
    std::string written;
    z_stream zip{};
    bool zipStarted = false;
    // Records not yet given to deflate; flush() empties it.
    std::string pending;
    // The last values written for each clock. They start at 0, as the reader's clocks do, so the
    // first difference is the whole value.
    int64_t lastMillisecond = 0;
    int64_t lastMicrosecond = 0;
    // Starts at 1 because the first frame has no mark before it: two marks separate three frames.
    uint64_t frames = 1;
    int64_t lastFlush = 0;
    std::vector<std::string> soundNames;
    std::string failure;

    void fail(const char* what) {
        // Only the first failure is kept, since later ones tend to follow from it. The reason
        // comes from errno, which callers clear before the call they check; if it is still 0, EIO
        // stands in.
        if (failure.empty()) {
            failure = std::string(what) + ": " + std::strerror(errno != 0 ? errno : EIO);
        }
    }

    void write(const void* bytes, size_t size) {
        errno = 0;
        // deflate may have produced nothing yet, so a size of 0 is no error.
        if (size > 0 && std::fwrite(bytes, 1, size, file) != size) {
            fail("cannot write");
        }
    }

    // Compresses what the last frames added; with Z_SYNC_FLUSH or Z_FINISH every byte so far leaves
    // the process, for a reader or for the disk.
    void flush(int mode) {
        zip.next_in = reinterpret_cast<Bytef*>(pending.data());
        zip.avail_in = static_cast<uInt>(pending.size());
        unsigned char out[16384];
        // A completely filled buffer may mean that deflate holds more output, so it is called
        // again until it leaves room.
        do {
            zip.next_out = out;
            zip.avail_out = sizeof out;
            deflate(&zip, mode);
            write(out, sizeof out - zip.avail_out);
        } while (zip.avail_out == 0);
        pending.clear();
        errno = 0;
        if (mode != Z_NO_FLUSH && std::fflush(file) != 0) {
            fail("cannot write");
        }
    }

    // May be called repeatedly: finish(), abandon() and the destructor can each reach it. fclose
    // writes out what is still buffered, so its result counts as a write failure too.
    void close() {
        if (zipStarted) {
            deflateEnd(&zip);
            zipStarted = false;
        }
        if (file != nullptr) {
            errno = 0;
            if (std::fclose(file) != 0) {
                fail("cannot write");
            }
            file = nullptr;
        }
    }

    // What an unfinished or failed recording wrote goes; an older recording of the name stays.
    void abandon() {
        close();
        // The names are equal for a device or pipe, and after a successful finish(), which sets
        // written to target. In both cases nothing may be deleted.
        if (written != target) {
            ::unlink(written.c_str());
        }
    }

    [[noreturn]] void raise() {
        abandon();
        Utils::dieErrorMessageToUser("Cannot record into " + target + ": " + failure);
    }
};

namespace {

// A path that stat cannot reach counts as plain, as fopen would then have to create the file.
bool isPlainFileOrMissing(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) != 0 || S_ISREG(info.st_mode);
}

} // namespace

Writer::Writer(const std::string& path, const std::string& program, uint32_t seed) : m_impl(new Impl) {
    Impl& w = *m_impl;
    w.target = path;
    // A recording into "run.rec" grows as "run.rec.part" until finish() renames it.
    w.written = isPlainFileOrMissing(path) ? path + ".part" : path;
    errno = 0;
    w.file = std::fopen(w.written.c_str(), "wb");
    if (w.file == nullptr) {
        w.fail(("cannot create " + w.written).c_str());
        w.raise();
    }
    std::string header(reinterpret_cast<const char*>(MAGIC), sizeof MAGIC);
    // After the 8 magic bytes come version (2 bytes), seed (4) and name length (2), so parse()
    // finds them at offsets 8, 10 and 14, and the name at 16. Both sides must change together.
    putLittleEndian(header, FORMAT_VERSION, 2);
    putLittleEndian(header, seed, 4);
    putLittleEndian(header, program.size() & 0xffff, 2);
    header += program.substr(0, 0xffff);
    // The header goes out at once: a tool watching the session can read the program and the seed,
    // and a file that cannot be written is known before the game starts.
    w.write(header.data(), header.size());
    errno = 0;
    if (std::fflush(w.file) != 0) {
        w.fail("cannot write");
    }
    // A destructor does not run for an object whose constructor throws, so raise() has to close
    // and remove the file itself.
    if (!w.failure.empty()) {
        w.raise();
    }
    // Compression begins after the header, which stays readable without zlib.
    deflateInit(&w.zip, Z_BEST_COMPRESSION);
    w.zipStarted = true;
    w.lastFlush = steadyMs();
}

Writer::~Writer() {
    m_impl->abandon();
}

void Writer::beginFrame() {
    Impl& w = *m_impl;
    if (w.file == nullptr) {
        return;
    }
    w.pending.push_back(static_cast<char>(TAG_FRAME));
    ++w.frames;
    // Every frame before this mark is whole: on the disk, they replay if the process is killed.
    const int64_t now = steadyMs();
    // A sync flush costs compression, so it is not done for each frame: at 60 frames a second it
    // falls on about every sixth.
    if (now - w.lastFlush >= FLUSH_EVERY.count()) {
        w.lastFlush = now;
        w.flush(Z_SYNC_FLUSH);
        if (!w.failure.empty()) {
            w.raise();
        }
    }
}
// Records after this mark belong to the new pass; readFrame counts the marks to number them.
void Writer::beginEventPass() {
    m_impl->pending.push_back(static_cast<char>(TAG_PASS));
}

// Appends to pending only; the next flush writes it out. Clock readings must arrive in the order
// they were handed out, since each is stored relative to the one before.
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
        // The tag itself carries the yes or no, so no value follows.
        out.push_back(static_cast<char>(value != 0 ? TAG_PLAYING : TAG_NOT_PLAYING));
        break;
    case ReadingKind::StreamPlaying:
        out.push_back(static_cast<char>(value != 0 ? TAG_STREAM_PLAYING : TAG_STREAM_NOT_PLAYING));
        break;
    case ReadingKind::PadStick:
        out.push_back(static_cast<char>(TAG_PAD_STICK));
        // Narrowed to 32 bits because the reader's int32() refuses anything wider.
        putVarint(out, zigzag(static_cast<int32_t>(value)));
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

// Gives each name an index in the order of first use and writes the name just once. Starting
// "jump", "coin", "jump" writes name "jump", sound 0, name "coin", sound 1, sound 0. The reader
// appends names in the same order, so the indexes agree.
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

// Zero results leave no record, as readFrame refuses a count of 0.
void Writer::handover(uint32_t count) {
    if (count > 0) {
        m_impl->pending.push_back(static_cast<char>(TAG_HANDOVER));
        putVarint(m_impl->pending, count);
    }
}

// The order matters: end mark, last compressed bytes, sync to disk, close, and only then the
// rename. On failure the unfinished file is removed and failure() tells why; a second call returns
// false.
bool Writer::finish() {
    Impl& w = *m_impl;
    if (w.file == nullptr) {
        if (w.failure.empty()) {
            w.failure = "the recording was already finished";
        }
        return false;
    }
    w.pending.push_back(static_cast<char>(TAG_END));
    putVarint(w.pending, w.frames);
    w.flush(Z_FINISH);
    errno = 0;
    // Syncing before the rename keeps the final name from pointing at data that has not reached
    // the disk. A device or pipe is written in place and skips both steps.
    if (w.failure.empty() && w.written != w.target && ::fsync(fileno(w.file)) != 0) {
        w.fail("cannot write");
    }
    w.close();
    if (w.failure.empty() && w.written != w.target) {
        errno = 0;
        if (std::rename(w.written.c_str(), w.target.c_str()) != 0) {
            w.fail(("cannot rename " + w.written + " to it").c_str());
        }
    }
    if (!w.failure.empty()) {
        w.abandon();
        return false;
    }
    w.written = w.target; // kept
    return true;
}

bool Writer::isOpen() const {
    return m_impl->file != nullptr;
}

const std::string& Writer::failure() const {
    return m_impl->failure;
}

// Keeps a pointer, so the recording must outlive the reader and stay unchanged.
FrameReader::FrameReader(const Recording& recording) : m_recording(&recording) {}

bool FrameReader::next(Frame& frame) {
    // frameCount covers whole frames only, so the remains of a cut-off frame at the end of the
    // records are not touched.
    if (m_frame >= m_recording->frameCount) {
        return false;
    }
    // The records were checked when read: nothing here can fail.
    Cursor in(m_recording->records, m_recording->program, m_pos);
    // The position and the clock sums carry over to the next call. The returned end is not needed,
    // as frameCount decides when to stop.
    readFrame(in, frame, m_clocks, nullptr, m_recording->soundNames.size());
    m_pos = in.pos();
    ++m_frame;
    return true;
}

Recording parse(const unsigned char* bytes, size_t size, const std::string& expectedProgram,
                const std::string& name) {
    constexpr size_t FIXED = sizeof MAGIC + 2 + 4 + 2;
    // The size is tested first, so memcmp does not read past a shorter input.
    if (size < sizeof MAGIC || std::memcmp(bytes, MAGIC, sizeof MAGIC) != 0) {
        refuse(name, "not a recorded session");
    }
    if (size < FIXED) {
        refuse(name, "the recording is truncated");
    }
    const auto version = static_cast<uint16_t>(getLittleEndian(bytes + 8, 2));
    if (version < OLDEST_FORMAT_VERSION || version > FORMAT_VERSION) {
        refuse(name, "recorded in format version " + std::to_string(version) +
                         ", this engine replays versions " + std::to_string(OLDEST_FORMAT_VERSION) + " to " +
                         std::to_string(FORMAT_VERSION));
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
    // Besides saving memory, this limit makes the size fit zlib's avail_in, to which it is cast
    // below.
    if (size - FIXED - programLength > MAX_BODY) {
        refuse(name, "the recording is too large");
    }

    std::string& body = recording.records;
    z_stream zip{};
    inflateInit(&zip);
    zip.next_in = const_cast<Bytef*>(bytes + FIXED + programLength);
    zip.avail_in = static_cast<uInt>(size - FIXED - programLength);
    int status = Z_OK;
    unsigned char out[65536];
    // Runs until the stream ends, is found corrupt, or can make no progress. A cut stream first
    // yields all it can with Z_OK, then Z_BUF_ERROR once no input is left.
    while (status == Z_OK) {
        zip.next_out = out;
        zip.avail_out = sizeof out;
        status = inflate(&zip, Z_NO_FLUSH);
        const size_t produced = sizeof out - zip.avail_out;
        // Checked before each append, because a small file can inflate to an enormous size.
        if (body.size() + produced > MAX_BODY) {
            inflateEnd(&zip);
            refuse(name, "the recording is too large (more than " + std::to_string(MAX_BODY >> 20) +
                             " MiB of records)");
        }
        body.append(reinterpret_cast<char*>(out), produced);
        if (status == Z_BUF_ERROR && zip.avail_in == 0) {
            break;
        }
    }
    const bool trailing = zip.avail_in != 0;
    inflateEnd(&zip);
    // A stream that just stops is a recording whose program was killed or whose file was cut.
    const bool cut = status == Z_BUF_ERROR;
    // A stream that was not cut must end properly with no bytes after it.
    if (!cut && (status != Z_STREAM_END || trailing)) {
        refuse(name, "the recording is corrupt");
    }

    Cursor in(body, name);
    Frame frame;
    int64_t clocks[2] = {0, 0};
    uint64_t whole = 0;
    try {
        uint64_t handedOver = 0;
        // Adds up the hand-overs of whole frames. A frame cut short raises RanOut before this
        // runs, so its results stay out of the total.
        const auto count = [&] {
            for (const auto& handover : frame.handovers) {
                handedOver += handover.second;
            }
        };
        while (readFrame(in, frame, clocks, &recording.soundNames, 0) == FrameEnd::Next) {
            ++whole;
            count();
            recording.handedOver = handedOver;
        }
        count();
        recording.handedOver = handedOver;
        ++whole; // the frame the end mark closes
        // The end mark carries the writer's frame count and must be the last record. With two
        // frame marks, whole is 2 after the loop and 3 here, matching a writer that counted from
        // 1.
        if (in.varint() != whole || !in.atEnd()) {
            refuse(name, "the recording is corrupt (its frame count does not match)");
        }
        recording.frameCount = whole;
        // Set even though the end mark was found: the records are complete, but the compressed
        // stream stopped before its own end.
        recording.cutShort = cut;
    } catch (const RanOut&) {
        // The compressed stream was complete, so missing records cannot be explained by a killed
        // program.
        if (!cut) {
            refuse(name, "the recording is truncated");
        }
        if (whole == 0) {
            refuse(name, "the recording is truncated before its first whole frame");
        }
        // The partial last frame is dropped; a replay ends with the last whole one.
        recording.frameCount = whole;
        recording.cutShort = true;
    }
    return recording;
}

// Loads the file whole, leaves the checking to parse(), and warns the user when only part of the
// run can be replayed.
Recording read(const std::string& path, const std::string& expectedProgram) {
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        refuse(path, std::string("cannot open it: ") + std::strerror(errno));
    }
    std::string bytes;
    char buffer[65536];
    size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
        // No recording is this large; a file that is must not cost its size in memory.
        if (bytes.size() + got > MAX_BODY + 65536) {
            std::fclose(file);
            refuse(path, "the recording is too large");
        }
        bytes.append(buffer, got);
    }
    // fread returns 0 at the end of the file and on an error alike; ferror tells them apart and
    // must be asked before the file is closed.
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    if (failed) {
        refuse(path, "cannot read it");
    }
    Recording recording =
        parse(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), expectedProgram, path);
    if (recording.cutShort) {
        Utils::warningMessageToUser("The recording " + path + " was cut short (its program ended before it " +
                                    "was finished): replaying its " + std::to_string(recording.frameCount) +
                                    " whole frames");
    }
    return recording;
}

} // namespace SessionFile
