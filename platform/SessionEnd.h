// The end of the program asked for from outside it: the desktop session
// ends (the session manager asks the program to save its data, or the
// system sends SIGTERM), the terminal hangs up (SIGHUP) or the user presses
// Ctrl+C (SIGINT). The program then ends as its own confirmed quit does:
// the request becomes WM_QUIT on the layer's queue, taken by the next
// GetMessageA or PeekMessageA (a wait in the window system wakes for it),
// a modal box or dialog of the layer that is open ends unanswered, and
// nothing is asked any more. Once that ending has begun, further SIGTERM and
// SIGHUP leave it to finish (a logout sends both, and whoever sent them
// ends a program that takes too long by SIGKILL); a SIGINT, Ctrl+C pressed
// again, ends the process at once, as its default action does.
//
// No program code runs in a signal handler: the handler only marks the
// request and wakes the main thread through a pipe.
#pragma once

// Takes over SIGTERM, SIGHUP and SIGINT and, with the window system, listens
// to the session manager. A signal the program was started with ignored
// (nohup, a background job of a shell) stays ignored. Main thread; a second
// call does nothing. The handlers stay for the life of the process.
void InstallSessionEndHandlers();

// True once the session's end was asked for, by a signal or by the session
// manager.
bool SessionEnding();

namespace platform_session_end {
// For the layer's own use. True once for each request not yet taken: the
// message queue turns it into WM_QUIT.
bool TakeRequest();
// The session manager's request (main thread).
void RequestFromSessionManager();
// Whether InstallSessionEndHandlers ran.
bool Installed();
// The end of the pipe the handlers write to, for the window system's wait;
// -1 when there is none.
int WakeDescriptor();
// Starts listening in the window system (the pipe, the session manager)
// once both the handlers and the window system's application exist; called
// by both.
void WatchInWindowSystem();
} // namespace platform_session_end
