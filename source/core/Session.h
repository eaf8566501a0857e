#pragma once

#include "SessionFile.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

/// Recording and replaying a run of a program on the engine. A recording holds what makes a run
/// what it is (the random seed, every clock reading, every input event, the window's size changes,
/// with the frame each belongs to); a replay hands all of it back in the same frames, with no
/// input from the window system and no pacing to real time, so it draws the same frames.
///
/// The engine's main reads the options; the clock, random numbers, sound and window glue ask this
/// module what to hand out. Without options nothing here changes what the engine does.
namespace Session {

enum class Mode { Off, Recording, Replaying, PlayingAfterReplay };

/// The engine flags of a run, from its command line or environment.
struct Options {
    std::string recordFile;
    std::string replayFile;
    bool playAfterReplay = false;
    std::vector<int64_t> screenshotFrames;
    std::string screenshotDir;
    bool any() const { return !recordFile.empty() || !replayFile.empty() || !screenshotFrames.empty(); }
};

/// Takes the engine's own flags out of args (args[0] stays), then fills what the command line
/// left open from the environment: PIPSPIRE_RECORD, PIPSPIRE_REPLAY, PIPSPIRE_REPLAY_THEN_PLAY,
/// PIPSPIRE_SCREENSHOT_AT, PIPSPIRE_SCREENSHOT_DIR. Raises EngineError for a flag without its value,
/// a malformed frame list, or recording and replaying at once.
Options takeOptions(std::vector<std::string>& args);

/// Starts recording or replaying for the program named program (a recording of another program is
/// refused). Raises EngineError with the reason when the file cannot be written or does not fit.
void start(const Options& options, const std::string& program);
/// Ends a recording, writing its end mark and giving the file its name, or a replay; from then on
/// the clocks and sleeps are the real ones. Returns false, after logging an ERROR with the reason,
/// when the recording could not be written whole (the engine's main then exits with 1).
bool finish();
/// Forgets everything; for tests.
void reset();

Mode mode();
const Options& options();
inline bool isActive() {
    extern bool g_active;
    return g_active;
}
bool isReplaying();

/// What the engine hands out: the real value while recording (which is kept), the recorded one
/// while replaying. Only the thread that started the session is recorded.
int64_t reading(SessionFile::ReadingKind kind, int64_t real);
/// The random seed to use.
uint32_t seed(uint32_t real);
/// Whether sleeping on this thread is pacing a replay, which runs as fast as it can.
bool skipsSleep();

/// The frame loop's marks: a new frame begins, the window system's events were processed once.
void beginFrame();
void endEventPass();
/// After the frame: true when the replay has handed out its last frame.
bool endFrame();
int64_t currentFrame();

/// Input as the engine delivers it: kept while recording. While replaying, the recorded events
/// reach the sink at their event pass.
void recordEvent(const SessionFile::InputEvent& event);
void setEventSink(std::function<void(const SessionFile::InputEvent&)> sink);
/// While replaying: the window size recorded before this event pass, if it changed there.
std::optional<SessionFile::InputEvent> takeResize();
/// While replaying: the next gamepad event recorded before this event pass, if any.
std::optional<SessionFile::InputEvent> takePadEvent();

/// A sound began to play; a replay checks that the same sounds start in the same frames.
void soundStarted(const std::string& name);

/// Background results (MainThread's queue). While replaying: how many of the waiting results to
/// hand over now, as recorded; it stops the replay ("went another way") when more are waiting
/// than the rest of the recording hands over. Nothing otherwise.
std::optional<size_t> recordedHandover(size_t waiting);
/// While recording: the frame loop handed count results over now.
void handedOver(size_t count);
/// A replay waited in vain for results it recorded as handed over: stops it.
[[noreturn]] void handoverLate(size_t recorded, size_t waiting);

/// Before the window shows the next picture: where to save it when this frame asked for one.
std::optional<std::string> screenshotPathBeforeSwap();

// What a replay draws, and where.

/// The engine's drawing flags: --headless or PIPSPIRE_HEADLESS=1 draws off-screen, with no X
/// server; --draw-every-frame or PIPSPIRE_DRAW_EVERY_FRAME=1 makes a replay draw every frame
/// rather than only those whose pictures are saved.
struct DrawingOptions {
    bool headless = false;
    bool drawEveryFrame = false;
};
/// Takes the drawing flags out of args (takeOptions does so first) and fills the rest from the
/// environment; they hold for the whole process.
void takeDrawingOptions(std::vector<std::string>& args);
const DrawingOptions& drawingOptions();
/// Whether what the program draws now will be seen. A replay draws only the frames whose pictures
/// are saved, unless told to draw every frame: what is drawn before a frame's first event pass
/// shows in that frame, what is drawn after it in the next. Always true outside a replay.
bool drawsNow();
/// While replaying, with PIPSPIRE_REPLAY_REPORT naming a file: writes the frames replayed and the
/// frames drawn there, as "frames N" and "drawn M" lines. Nothing goes to the log, which a replay
/// reproduces.
void writeReplayReport();

} // namespace Session
