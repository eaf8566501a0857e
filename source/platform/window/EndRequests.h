#pragma once

/// Ways a player ends a game from outside it: the window's close button (the window manager's
/// WM_DELETE_WINDOW) and the signals SIGINT, SIGTERM and SIGHUP. Each only raises a flag that the
/// frame loop checks, so the game ends as after Alt+F4: its deinit runs and a recording is finished.
namespace EndRequests {

/// Installs the signal handlers and, when the current GL context draws into an X window, takes
/// the window manager's close requests before freeglut would end the process on them. A second
/// signal of the same kind ends the process at once, for a game stuck in a frame.
void install();
/// Whether the player asked the game to end since install().
bool requested();
/// Forgets a request; for tests.
void reset();

} // namespace EndRequests
