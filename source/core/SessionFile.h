#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

/// The file a recorded session lives in, written while the session runs and read back whole
/// before a replay starts. The layout is described in docs/pages/testing.md.
namespace SessionFile {

/// Raised to a new number whenever a recording of the old one could replay differently. Version 2
/// added streams' isPlaying, the hand-over of background results and pad events; version 1 files
/// hold none of them and replay as they did.
constexpr uint16_t FORMAT_VERSION = 2;
constexpr uint16_t OLDEST_FORMAT_VERSION = 1;

/// What the engine handed the program during a frame, in the order it did.
/// A stick reading holds the bits of the float the pad gave.
enum class ReadingKind : uint8_t {
    Millisecond = 0,
    Microsecond = 1,
    SoundPlaying = 2,
    StreamPlaying = 3,
    PadStick = 4
};

/// One value handed out.
struct Reading {
    ReadingKind kind;
    int64_t value;
};

/// An input event as the engine delivers it, after the window system's quirks are dealt with.
/// Keys: a = engine key code, b = modifier bits. Pointer press and release: a = button, b, c =
/// window pixel. Motion: a = 1 while a button is held, b, c = window pixel. Wheel: a = step
/// (+120 or -120), b, c = window pixel. Resize: a, b = the window's new size. Pads: a = player,
/// b = button (JoystickManager's numbers).
struct InputEvent {
    enum Type : uint8_t {
        KeyDown,
        KeyUp,
        PointerDown,
        PointerUp,
        PointerMoved,
        Wheel,
        Resize,
        PadConnected,
        PadDisconnected,
        PadButtonDown,
        PadButtonUp,
        TypeCount
    };
    Type type;
    int32_t a, b, c;
    bool operator==(const InputEvent&) const = default;
};

/// One frame of a recording. Events carry the event pass of the frame they arrived in: a frame
/// that waits for input processes window events several times.
struct Frame {
    std::vector<Reading> readings;
    std::vector<std::pair<uint32_t, InputEvent>> events;
    std::vector<uint32_t> soundsStarted;
    /// How many background results the frame loop handed to the program, by event pass.
    std::vector<std::pair<uint32_t, uint32_t>> handovers;
    void clear() {
        readings.clear();
        events.clear();
        soundsStarted.clear();
        handovers.clear();
    }
};

/// A whole recording as read back and checked. Its records stay as they are in the file, once
/// inflated: a frame costs what it holds, and a FrameReader hands the frames out one at a time.
struct Recording {
    std::string program;
    uint32_t seed = 0;
    std::vector<std::string> soundNames;
    /// The frames that are whole: all of them, or those before the cut of a recording cut short.
    uint64_t frameCount = 0;
    /// The recording lacks its end (its program was killed, or the file was cut): it holds
    /// frameCount whole frames and what the last moments left is ignored.
    bool cutShort = false;
    /// Background results handed over in all the whole frames.
    uint64_t handedOver = 0;
    std::string records;
};

/// The frames of a recording in order, from frame 0.
class FrameReader {
public:
    explicit FrameReader(const Recording& recording);
    /// Fills frame with the next one; false after the last whole frame.
    bool next(Frame& frame);

private:
    const Recording* m_recording;
    size_t m_pos = 0;
    uint64_t m_frame = 0;
    int64_t m_clocks[2] = {0, 0};
};

/// Appends a session to a file as it happens; nothing is kept in memory but the compressor's
/// window and the frames of the last tenth of a second. The file is written beside the target, as
/// PATH.part, and takes the target's name only when finish() wrote its end, so an older recording
/// of the same name stays whole until then. A run that is killed leaves PATH.part, which replays up
/// to its last whole frame.
class Writer {
public:
    /// Raises EngineError when the file cannot be created or written.
    Writer(const std::string& path, const std::string& program, uint32_t seed);
    ~Writer();
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;

    /// Raises EngineError, with the reason, when what the last frames added cannot be written.
    void beginFrame();
    void beginEventPass();
    void reading(ReadingKind kind, int64_t value);
    void event(const InputEvent& event);
    void soundStarted(const std::string& name);
    /// The frame loop handed count background results to the program.
    void handover(uint32_t count);
    /// Writes the end mark, closes the file and gives it the target's name; true when every byte
    /// reached the disk. A writer destroyed before removes what it wrote.
    bool finish();
    /// False once finished, or once a failure to write was raised.
    bool isOpen() const;
    /// Why the file could not be written, once finish() or a write failed.
    const std::string& failure() const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

/// Reads and checks a whole recording. Raises EngineError, with the path and the reason, for a
/// file that is missing, of another format or version, of another program, corrupt, too large to
/// be a recording, or cut before its first whole frame. A recording cut later is read up to its last
/// whole frame, with a WARNING that says so.
Recording read(const std::string& path, const std::string& expectedProgram);
/// The same checks on bytes already in memory; name is used in the messages.
Recording parse(const unsigned char* bytes, size_t size, const std::string& expectedProgram,
                const std::string& name);

} // namespace SessionFile
