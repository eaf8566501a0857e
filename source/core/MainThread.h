#pragma once

#include <functional>

/// Work handed to the main thread from any other: the frame loop runs what was posted once per
/// frame, before the game's update, so a network thread can give the game its results without the
/// game having to lock anything.
namespace MainThread {

/// Queues the task; callable from any thread. Tasks run in the order they were posted.
void post(std::function<void()> task);
/// Runs every task posted before this call, on the calling thread (the frame loop calls it once a
/// frame; a program without a frame loop calls it itself). Tasks posted meanwhile wait for the
/// next call. Returns how many ran.
int runPosted();

} // namespace MainThread
