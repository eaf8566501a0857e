/*
 * Makes a run repeatable: while recording, input events, clock and device readings, sound starts
 * and background handovers go to a writer, and while replaying the same calls are answered from or
 * checked against the recording. Everything hangs on one shared State whose cursors walk the lists
 * of the current frame. beginFrame checks that the old frame was used up, loads the next and
 * rewinds the cursors; endEventPass moves through the passes within a frame. The first mismatch
 * ends the process. A second, smaller state decides which pictures a replay draws and counts them.
 */
#include "Session.h"

#include "Utils.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <set>
#include <sstream>
#include <thread>

using SessionFile::InputEvent;
using SessionFile::ReadingKind;

namespace Session {

bool g_active = false;

namespace {

std::string unseenFramesNote();
void resetDrawnCount();

struct State {
    Mode mode = Mode::Off;
    Options options;
    std::string program;
    // The thread that called start(). Readings, sounds and handovers are recorded or replayed on
    // this one alone, because the order of calls from other threads is not repeatable.
    std::thread::id thread;
    uint32_t seed = 0;
    int64_t frame = 0;
    // Event passes already ended in this frame. Recorded events and handovers carry the pass they
    // belong to and are matched against it.
    uint32_t pass = 0;
    std::unique_ptr<SessionFile::Writer> writer;
    bool writeFailed = false;
    SessionFile::Recording recording;
    std::optional<SessionFile::FrameReader> reader;
    // The recorded frame with the number held in frame; stale once the recording has run out, so
    // read it through recordedFrame().
    SessionFile::Frame current;
    size_t nextReading = 0;
    size_t nextEvent = 0;
    size_t nextSound = 0;
    size_t nextHandover = 0;
    // Running total over all replayed frames, unlike the cursors above, which start again at 0 in
    // each frame.
    uint64_t handedOver = 0;
    bool frameChecked = false;
    // After a replay the clocks go on from the last recorded reading, never back.
    int64_t lastRecorded[2] = {0, 0};
    // One entry per clock, 0 for milliseconds and 1 for microseconds, like lastRecorded; empty
    // until that clock is first read after the replay.
    std::optional<int64_t> offset[2];
    std::set<int64_t> screenshotsTaken;
    std::function<void(const InputEvent&)> sink;
};

State& state() {
    static State s;
    return s;
}

const char* readingName(ReadingKind kind) {
    switch (kind) {
    case ReadingKind::Millisecond:
        return "the millisecond clock";
    case ReadingKind::Microsecond:
        return "the microsecond clock";
    case ReadingKind::SoundPlaying:
        return "whether a sound plays";
    case ReadingKind::StreamPlaying:
        return "whether a stream plays";
    case ReadingKind::PadStick:
        return "a pad's stick";
    }
    return "?";
}

// The program did not do what it did when it was recorded: the frames from here on would differ,
// so the replay stops rather than show them as if they were the recorded ones.
[[noreturn]] void diverged(const std::string& what) {
    State& s = state();
    std::ostringstream line;
    line << "ERROR: The replay of " << s.options.replayFile << " went another way at frame " << s.frame
         << ": " << what << unseenFramesNote() << "\n";
    Utils::print(line.str());
    // _Exit runs no destructors or exit handlers and need not flush open streams, so they are
    // flushed by hand or the message could be lost.
    std::fflush(nullptr);
    std::_Exit(1);
}

// Relies on the pad events standing together in the enumeration: a new pad event type has to go
// between PadConnected and PadButtonUp.
bool isPadEvent(const InputEvent& event) {
    return event.type >= InputEvent::PadConnected && event.type <= InputEvent::PadButtonUp;
}

bool isClock(ReadingKind kind) {
    return kind == ReadingKind::Millisecond || kind == ReadingKind::Microsecond;
}

bool onSessionThread() {
    return std::this_thread::get_id() == state().thread;
}

bool hasRecordedFrame(int64_t frame) {
    return frame >= 0 && static_cast<uint64_t>(frame) < state().recording.frameCount;
}

// Null beyond the last recorded frame. Callers use the result unchecked while replaying, so the
// mode has to leave Replaying as soon as the frames run out, as beginFrame and endFrame see to.
const SessionFile::Frame* recordedFrame() {
    State& s = state();
    return hasRecordedFrame(s.frame) ? &s.current : nullptr;
}

// Everything the recording holds for the frame was asked for.
void checkFrameConsumed() {
    State& s = state();
    if (s.mode != Mode::Replaying || s.frameChecked) {
        return;
    }
    s.frameChecked = true;
    const SessionFile::Frame* frame = recordedFrame();
    // A cursor short of its list's end means that something recorded was not used; the first such
    // list found gives the message.
    if (s.nextReading < frame->readings.size()) {
        diverged(std::string("the recording holds a reading of ") +
                 readingName(frame->readings[s.nextReading].kind) + " the program did not ask for");
    }
    if (s.nextSound < frame->soundsStarted.size()) {
        diverged("the sound " + s.recording.soundNames[frame->soundsStarted[s.nextSound]] +
                 " did not start as recorded");
    }
    if (s.nextEvent < frame->events.size()) {
        diverged("events recorded for a later event pass were never delivered");
    }
    if (s.nextHandover < frame->handovers.size()) {
        diverged("background results recorded as handed over in this frame were not");
    }
}

// "10,25" gives 10 and 25. An empty piece, a negative number or anything after the digits refuses
// the whole list.
std::vector<int64_t> parseFrames(const std::string& list) {
    std::vector<int64_t> frames;
    for (const std::string& piece : Utils::splitString(list, ',')) {
        char* end = nullptr;
        const long long frame = std::strtoll(piece.c_str(), &end, 10);
        if (piece.empty() || *end != '\0' || frame < 0) {
            Utils::dieErrorMessageToUser("--screenshot-at takes frame numbers separated by commas, not \"" +
                                         list + "\"");
        }
        frames.push_back(frame);
    }
    return frames;
}

// An unset variable and an empty one look the same to callers: both mean not given.
std::string fromEnvironment(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

} // namespace

// Takes the options it knows out of args and leaves the rest in order. The first argument is never
// taken for an option. The environment is asked only for what the command line left empty, so the
// command line wins.
Options takeOptions(std::vector<std::string>& args) {
    Options options;
    std::string screenshotAt;
    std::vector<std::string> kept;
    takeDrawingOptions(args);
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= args.size()) {
                Utils::dieErrorMessageToUser(arg + " needs a value");
            }
            // Advancing i here keeps the loop from looking at the value as an option of its own;
            // arg still refers to the option's name.
            return args[++i];
        };
        if (i > 0 && arg == "--record") {
            options.recordFile = value();
        } else if (i > 0 && arg == "--replay") {
            options.replayFile = value();
        } else if (i > 0 && arg == "--replay-then-play") {
            options.playAfterReplay = true;
        } else if (i > 0 && arg == "--screenshot-at") {
            screenshotAt = value();
        } else if (i > 0 && arg == "--screenshot-dir") {
            options.screenshotDir = value();
        } else {
            kept.push_back(arg);
        }
    }
    args = kept;
    if (options.recordFile.empty()) {
        options.recordFile = fromEnvironment("PIPSPIRE_RECORD");
    }
    if (options.replayFile.empty()) {
        options.replayFile = fromEnvironment("PIPSPIRE_REPLAY");
    }
    // Any non-empty value switches this on, even "0", unlike the drawing switches, which go
    // through setInEnvironment.
    options.playAfterReplay =
        options.playAfterReplay || !fromEnvironment("PIPSPIRE_REPLAY_THEN_PLAY").empty();
    if (screenshotAt.empty()) {
        screenshotAt = fromEnvironment("PIPSPIRE_SCREENSHOT_AT");
    }
    if (options.screenshotDir.empty()) {
        options.screenshotDir = fromEnvironment("PIPSPIRE_SCREENSHOT_DIR");
    }
    if (!screenshotAt.empty()) {
        options.screenshotFrames = parseFrames(screenshotAt);
    }
    // Tested after the environment was merged in, so an option that clashes with a variable is
    // refused too.
    if (!options.recordFile.empty() && !options.replayFile.empty()) {
        Utils::dieErrorMessageToUser("--record and --replay cannot be used together");
    }
    if (options.playAfterReplay && options.replayFile.empty()) {
        Utils::dieErrorMessageToUser("--replay-then-play needs --replay");
    }
    if (!options.screenshotFrames.empty() && options.screenshotDir.empty()) {
        options.screenshotDir.assign(1, '.'); // the working directory
    }
    return options;
}

void start(const Options& options, const std::string& program) {
    // Also drops the event sink, so setEventSink has to come after start(). The drawing options
    // live outside State and survive.
    reset();
    State& s = state();
    s.options = options;
    s.program = program;
    s.thread = std::this_thread::get_id();
    if (!options.replayFile.empty()) {
        s.recording = SessionFile::read(options.replayFile, program);
        s.reader.emplace(s.recording);
        // Frame 0 covers everything before the first beginFrame(), which moves on before it loads,
        // so its data must be loaded here.
        s.reader->next(s.current);
        s.seed = s.recording.seed;
        s.mode = Mode::Replaying;
    } else {
        s.seed = static_cast<uint32_t>(std::time(nullptr));
        if (!options.recordFile.empty()) {
            s.writer = std::make_unique<SessionFile::Writer>(options.recordFile, program, s.seed);
            s.mode = Mode::Recording;
        }
    }
    if (!options.screenshotFrames.empty()) {
        // A failure to create the folder is not reported here and does not stop the run.
        std::error_code ignored;
        std::filesystem::create_directories(options.screenshotDir, ignored);
    }
    // Screenshots alone make the session active with the mode still Off, and finish() leaves the
    // flag set, so an active session need not be recording or replaying; isReplaying() therefore
    // tests the mode as well.
    g_active = s.mode != Mode::Off || !options.screenshotFrames.empty();
}

// Returns false only when a recording could not be written whole; a run that recorded nothing
// gives true.
bool finish() {
    State& s = state();
    if (s.writer) {
        // A writer that failed during the run has said so already.
        const bool reported = !s.writer->isOpen();
        if (!s.writer->finish()) {
            s.writeFailed = true;
            if (!reported) {
                std::ostringstream line;
                line << "ERROR: The recording " << s.options.recordFile
                     << " could not be written whole: " << s.writer->failure() << "\n";
                Utils::print(line.str());
            }
        }
        // With the writer gone, a second call skips this block and returns the same answer, and
        // the functions that test for a writer record nothing more.
        s.writer.reset();
    }
    // What the run does after its recording or replay ended (an error screen, the teardown) is
    // its own: real clocks, real sleeps.
    s.mode = Mode::Off;
    return !s.writeFailed;
}

void reset() {
    state() = State();
    resetDrawnCount();
    g_active = false;
}

Mode mode() {
    return state().mode;
}

const Options& options() {
    return state().options;
}

bool isReplaying() {
    return g_active && state().mode == Mode::Replaying;
}

// The caller passes the value it has just measured and must use the one returned. In a replay each
// call uses up one recorded reading, so adding, removing or reordering calls makes older
// recordings diverge.
int64_t reading(ReadingKind kind, int64_t real) {
    State& s = state();
    if (!onSessionThread()) {
        return real;
    }
    // Kinds that are no clock also get 0 here, but the isClock tests below keep them from using
    // it.
    const int clock = kind == ReadingKind::Microsecond ? 1 : 0;
    switch (s.mode) {
    case Mode::Recording:
        s.writer->reading(kind, real);
        return real;
    case Mode::Replaying: {
        const SessionFile::Frame* frame = recordedFrame();
        if (s.nextReading >= frame->readings.size()) {
            diverged(std::string("the program asked for ") + readingName(kind) + " more often than recorded");
        }
        const SessionFile::Reading& recorded = frame->readings[s.nextReading++];
        if (recorded.kind != kind) {
            diverged(std::string("the program asked for ") + readingName(kind) +
                     " where the recording holds " + readingName(recorded.kind));
        }
        if (isClock(kind)) {
            s.lastRecorded[clock] = recorded.value;
        }
        return recorded.value;
    }
    case Mode::PlayingAfterReplay:
        if (!isClock(kind)) {
            return real;
        }
        // Fixed at the first reading after the replay so that the clock goes on without a jump.
        // With 5000 recorded last and a real 200000 the offset is -195000: this call returns 5000,
        // and a real 200016 later returns 5016.
        if (!s.offset[clock]) {
            s.offset[clock] = s.lastRecorded[clock] - real;
        }
        return real + *s.offset[clock];
    case Mode::Off:
        break;
    }
    return real;
}

// The caller's own seed stands while the mode is Off, which includes the time after finish();
// otherwise the session's seed replaces it, also in play that follows a replay.
uint32_t seed(uint32_t real) {
    return state().mode == Mode::Off ? real : state().seed;
}

// The clocks of a replay come from the recording, so sleeping would only slow it down. Other
// threads read real clocks and keep their real sleeps.
bool skipsSleep() {
    return isReplaying() && onSessionThread();
}

void beginFrame() {
    State& s = state();
    // Has to come before the frame number and the cursors change, since it compares the old
    // cursors with the old frame.
    checkFrameConsumed();
    ++s.frame;
    s.pass = 0;
    if (s.mode == Mode::Replaying) {
        if (hasRecordedFrame(s.frame)) {
            // The reader hands out frames one after another, so exactly one call per step keeps
            // current in line with the frame number.
            s.reader->next(s.current);
        } else {
            s.mode = Mode::PlayingAfterReplay;
        }
    }
    s.nextReading = s.nextEvent = s.nextSound = s.nextHandover = 0;
    s.frameChecked = false;
    if (s.writer) {
        s.writer->beginFrame();
    }
}

// When recording, this marks where a pass ends. When replaying, it delivers the pass's remaining
// events, in recorded order. Resizes and pad events must have been fetched before through
// takeResize and takePadEvent; one still here means that the program did not ask for it at the
// same point.
void endEventPass() {
    State& s = state();
    if (s.writer) {
        s.writer->beginEventPass();
    } else if (s.mode == Mode::Replaying) {
        const SessionFile::Frame* frame = recordedFrame();
        while (s.nextEvent < frame->events.size() && frame->events[s.nextEvent].first == s.pass) {
            const InputEvent& event = frame->events[s.nextEvent++].second;
            if (event.type == InputEvent::Resize) {
                diverged("the window was resized where the program did not look at its size");
            }
            if (isPadEvent(event)) {
                diverged("a gamepad event came where the program did not look at its pads");
            }
            // Without a sink the event still counts as delivered.
            if (s.sink) {
                s.sink(event);
            }
        }
    }
    // Counted in every mode, because screenshots depend on it even when nothing is recorded or
    // replayed.
    ++s.pass;
}

// True once, at the end of the last recorded frame: with 3 frames recorded, numbered 0 to 2, that
// is in frame 2. The last frame is checked here because the mode change makes beginFrame skip its
// check. Whether play should go on is not decided here.
bool endFrame() {
    State& s = state();
    if (s.mode != Mode::Replaying || hasRecordedFrame(s.frame + 1)) {
        return false;
    }
    checkFrameConsumed();
    s.mode = Mode::PlayingAfterReplay;
    return true;
}

int64_t currentFrame() {
    return state().frame;
}

void recordEvent(const InputEvent& event) {
    if (state().writer) {
        state().writer->event(event);
    }
}

void setEventSink(std::function<void(const InputEvent&)> sink) {
    state().sink = std::move(sink);
}

namespace {

// While replaying: the next event of this event pass, when it is of the kind asked for.
std::optional<InputEvent> takeNext(bool (*ofKind)(const InputEvent&)) {
    State& s = state();
    if (s.mode != Mode::Replaying) {
        return std::nullopt;
    }
    const SessionFile::Frame* frame = recordedFrame();
    // Only the event at the cursor is considered. One of another kind stays in place for its own
    // taker or for endEventPass, which keeps the recorded order.
    if (s.nextEvent < frame->events.size() && frame->events[s.nextEvent].first == s.pass &&
        ofKind(frame->events[s.nextEvent].second)) {
        return frame->events[s.nextEvent++].second;
    }
    return std::nullopt;
}

} // namespace

std::optional<InputEvent> takeResize() {
    return takeNext([](const InputEvent& event) { return event.type == InputEvent::Resize; });
}

std::optional<InputEvent> takePadEvent() {
    return takeNext(isPadEvent);
}

void soundStarted(const std::string& name) {
    State& s = state();
    if (!onSessionThread()) {
        return;
    }
    if (s.writer) {
        s.writer->soundStarted(name);
    } else if (s.mode == Mode::Replaying) {
        const SessionFile::Frame* frame = recordedFrame();
        // Sounds have to start in the recorded order, not just be the same set; the frame stores
        // them as indexes into the recording's table of names.
        if (s.nextSound >= frame->soundsStarted.size() ||
            s.recording.soundNames[frame->soundsStarted[s.nextSound]] != name) {
            diverged("the sound " + name + " started where the recording has none");
        }
        ++s.nextSound;
    }
}

// Tells MainThread::runPosted how many tasks to run now. No value means that no replay decides and
// all waiting tasks run; 0 means that those waiting are held for a later call.
std::optional<size_t> recordedHandover(size_t waiting) {
    State& s = state();
    if (s.mode != Mode::Replaying || !onSessionThread()) {
        return std::nullopt;
    }
    // Results may come early but not in excess. With 5 in the whole recording and 3 handed over, 2
    // waiting are fine even if this frame takes none, while 3 make 6 and stop the replay.
    if (s.handedOver + waiting > s.recording.handedOver) {
        diverged("a background result arrived that the recording never handed over (" +
                 std::to_string(waiting) + " waiting, " +
                 std::to_string(s.recording.handedOver - s.handedOver) + " left in the recording)");
    }
    const SessionFile::Frame* frame = recordedFrame();
    size_t count = 0;
    if (s.nextHandover < frame->handovers.size() && frame->handovers[s.nextHandover].first == s.pass) {
        count = frame->handovers[s.nextHandover++].second;
    }
    // Counted before the results need to be there: runPosted then waits for any that are missing,
    // and gives up through handoverLate.
    s.handedOver += count;
    return count;
}

void handedOver(size_t count) {
    State& s = state();
    // Does nothing in a replay, where recordedHandover has already done the counting.
    if (s.writer && onSessionThread()) {
        s.writer->handover(static_cast<uint32_t>(count));
    }
}

void handoverLate(size_t recorded, size_t waiting) {
    diverged(std::to_string(recorded) + " background results were handed over here when recorded, but only " +
             std::to_string(waiting) + " arrived in time");
}

std::optional<std::string> screenshotPathBeforeSwap() {
    State& s = state();
    const std::vector<int64_t>& frames = s.options.screenshotFrames;
    // Pass 0 is when the picture of the current frame is shown. The insert stands last so that a
    // frame is marked as taken only when it is wanted, and a second call in the same frame gets no
    // path.
    if (s.pass != 0 || std::find(frames.begin(), frames.end(), s.frame) == frames.end() ||
        !s.screenshotsTaken.insert(s.frame).second) {
        return std::nullopt;
    }
    // Frame 42 becomes frame-000042.png. The longest frame number has 19 digits, which makes 30
    // bytes with the ending and the terminator.
    char name[32];
    std::snprintf(name, sizeof name, "frame-%06lld.png", static_cast<long long>(s.frame));
    return s.options.screenshotDir + "/" + name;
}

// What a replay draws, and where.

namespace {

// Kept apart from State because the options are taken before start(), whose reset would wipe them;
// only the two counters are reset with the session.
struct Drawing {
    DrawingOptions options;
    int64_t drawn = 0;
    int64_t lastCounted = -1;
};

Drawing& drawing() {
    static Drawing d;
    return d;
}

bool skipsUnseenFrames() {
    return state().mode == Mode::Replaying && !drawing().options.drawEveryFrame;
}

// A game whose drawing changes its state replays differently when frames are left undrawn: the
// message says so, and how to draw them all.
std::string unseenFramesNote() {
    if (!skipsUnseenFrames()) {
        return "";
    }
    return " (frames whose pictures are not saved were not drawn; a program whose drawing changes "
           "what it does replays as recorded only with every frame drawn: --draw-every-frame or "
           "PIPSPIRE_DRAW_EVERY_FRAME=1)";
}

bool setInEnvironment(const char* name) {
    const std::string value = fromEnvironment(name);
    return !value.empty() && value != "0";
}

void resetDrawnCount() {
    drawing().drawn = 0;
    drawing().lastCounted = -1;
}

} // namespace

// The switches can only be turned on, here or by the environment; a later call without them does
// not turn them off. takeOptions calls this first, so its own loop no longer sees them.
void takeDrawingOptions(std::vector<std::string>& args) {
    DrawingOptions& options = drawing().options;
    std::vector<std::string> kept;
    for (size_t i = 0; i < args.size(); ++i) {
        if (i > 0 && args[i] == "--headless") {
            options.headless = true;
        } else if (i > 0 && args[i] == "--draw-every-frame") {
            options.drawEveryFrame = true;
        } else {
            kept.push_back(args[i]);
        }
    }
    args = kept;
    options.headless = options.headless || setInEnvironment("PIPSPIRE_HEADLESS");
    options.drawEveryFrame = options.drawEveryFrame || setInEnvironment("PIPSPIRE_DRAW_EVERY_FRAME");
}

const DrawingOptions& drawingOptions() {
    return drawing().options;
}

bool drawsNow() {
    State& s = state();
    if (!g_active || s.mode != Mode::Replaying) {
        return true;
    }
    // The picture shown at a frame's first event pass was drawn before it.
    const int64_t picture = s.pass == 0 ? s.frame : s.frame + 1;
    const std::vector<int64_t>& frames = s.options.screenshotFrames;
    const bool drawn =
        drawing().options.drawEveryFrame || std::find(frames.begin(), frames.end(), picture) != frames.end();
    // What is drawn after the last frame is never shown.
    if (drawn && picture != drawing().lastCounted && picture < static_cast<int64_t>(s.recording.frameCount)) {
        drawing().lastCounted = picture;
        ++drawing().drawn;
    }
    return drawn;
}

// Needs both the variable and a replay file, or writes nothing. It still works after finish(),
// which keeps the options and the recording, but not after reset(). The frames figure is the
// length of the recording.
void writeReplayReport() {
    const std::string path = fromEnvironment("PIPSPIRE_REPLAY_REPORT");
    if (path.empty() || state().options.replayFile.empty()) {
        return;
    }
    if (FILE* out = std::fopen(path.c_str(), "w")) {
        std::fprintf(out, "frames %llu\ndrawn %lld\n",
                     static_cast<unsigned long long>(state().recording.frameCount),
                     static_cast<long long>(drawing().drawn));
        std::fclose(out);
    }
}

} // namespace Session
