#pragma once

#include <functional>

/// Work handed to the main thread from any other: the frame loop runs what was posted once per
/// frame, before the game's update, so a network thread can give the game its results without the
/// game having to lock anything.
namespace MainThread {

/// Queues the task; callable from any thread, at any time, even while the process exits. Tasks
/// run in the order they were posted. Returns false when the queue is closed: the task was dropped
/// (destroyed on the calling thread) and never runs.
bool post(std::function<void()> task);
/// Runs every task posted before this call, on the calling thread (the frame loop calls it once a
/// frame; a program without a frame loop calls it itself). Tasks posted meanwhile wait for the
/// next call. Returns how many ran. A recorded session keeps how many ran in each frame, and its
/// replay hands results over in the same frames: results that come sooner wait for their frame, and
/// one that is late is waited for.
int runPosted();

/// The engine's teardown closes the queue: what waits in it is dropped, and so is whatever a
/// thread still running posts later, since nothing would run it. The queue starts open; open()
/// opens it again for an engine started anew.
void close();
void open();

} // namespace MainThread
