#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

/// The file a recorded session lives in, written while the session runs and read back whole
/// before a replay starts. The layout is described in docs/pages/testing.md.
namespace SessionFile {

/// Raised to a new number whenever a recording of the old one could replay differently.
constexpr uint16_t FORMAT_VERSION = 1;

/// What the engine handed the program during a frame, in the order it did.
enum class ReadingKind : uint8_t { Millisecond = 0, Microsecond = 1, SoundPlaying = 2 };

/// One value handed out.
struct Reading {
    ReadingKind kind;
    int64_t value;
};

/// An input event as the engine delivers it, after the window system's quirks are dealt with.
/// Keys: a = engine key code, b = modifier bits. Pointer press and release: a = button, b, c =
/// window pixel. Motion: a = 1 while a button is held, b, c = window pixel. Wheel: a = step
/// (+120 or -120), b, c = window pixel. Resize: a, b = the window's new size.
struct InputEvent {
    enum Type : uint8_t { KeyDown, KeyUp, PointerDown, PointerUp, PointerMoved, Wheel, Resize, TypeCount };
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
};

/// A whole recording as read back.
struct Recording {
    std::string program;
    uint32_t seed = 0;
    std::vector<std::string> soundNames;
    std::vector<Frame> frames;
};

/// Appends a session to a file as it happens; nothing is kept in memory but the compressor's
/// window. A session is complete only once finish() wrote its end.
class Writer {
public:
    /// Raises EngineError when the file cannot be created.
    Writer(const std::string& path, const std::string& program, uint32_t seed);
    ~Writer();
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;

    void beginFrame();
    void beginEventPass();
    void reading(ReadingKind kind, int64_t value);
    void event(const InputEvent& event);
    void soundStarted(const std::string& name);
    /// Writes the end mark and closes the file; true when every byte reached the disk.
    bool finish();

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

/// Reads and checks a whole recording. Raises EngineError, with the path and the reason, for a
/// file that is missing, of another format or version, of another program, truncated or corrupt.
Recording read(const std::string& path, const std::string& expectedProgram);
/// The same checks on bytes already in memory; name is used in the messages.
Recording parse(const unsigned char* bytes, size_t size, const std::string& expectedProgram,
                const std::string& name);

} // namespace SessionFile
