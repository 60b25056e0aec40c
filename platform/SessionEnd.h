// The end of the program asked for from outside it: the desktop session
// ends (the session manager's die message, or the system's SIGTERM, which a
// logout or a shutdown follows at once with SIGHUP), the terminal hangs up
// (SIGHUP) or the user presses Ctrl+C (SIGINT). The program then ends as
// its own confirmed quit does: the request becomes WM_QUIT on the layer's
// queue, taken by the next GetMessageA or PeekMessageA (a wait in the
// window system wakes for it), a modal box or dialog of the layer that is
// open ends unanswered, and nothing is asked any more. Once that ending has
// begun, further SIGTERM and SIGHUP leave it to finish (whoever sent them
// ends a program that takes too long by SIGKILL); a SIGINT, Ctrl+C pressed
// again, ends the process at once, as its default action does.
//
// Two roads of a session's end do not go through the quit, and the program
// keeps its session on them with the keeper it sets (SetSessionKeeper):
// - the session manager's save request (a checkpoint, or the start of a
//   logout that another program may still cancel): the keeper writes, and
//   the program plays on;
// - the display going away (the X server ends with the session): the
//   window system's library ends the process from inside its own calls;
//   the keeper writes first, on the main thread, before any object of the
//   process is destroyed, and nothing is shown.
// A Wayland connection that breaks ends the process with no chance to
// write: where an X server is there too (XWayland), the program talks to
// it rather than to the compositor (unless QT_QPA_PLATFORM says otherwise),
// and the compositor's end is the X server's.
//
// No program code runs in a signal handler: the handler only marks the
// request and wakes the main thread through a pipe.
#pragma once

#include <string>
#include <vector>

// Takes over SIGTERM, SIGHUP and SIGINT and, with the window system, listens
// to the session manager. A signal the program was started with ignored
// (nohup, a background job of a shell) stays ignored. Main thread; a second
// call does nothing. The handlers stay for the life of the process.
void InstallSessionEndHandlers();

// True once the session's end was asked for, by a signal or by the session
// manager.
bool SessionEnding();

// What keeps the session when it may end without the program's quit: writes
// what the quit writes (saves and settings) now, shows nothing and takes no
// message. Called on the main thread, at most once at a time: when the
// session manager asks the program to save, and when the display is lost.
// Null removes it. Main thread.
using SessionKeeper = void (*)();
void SetSessionKeeper(SessionKeeper keeper);

// True once the connection to the display was found lost: nothing can be
// shown any more (a message box is answered unshown, as the session's end
// leaves it).
bool DisplayLost();

// True while the keeper runs: what it writes must not show anything (a
// failure is told later, if at all).
bool SessionKeeping();

// A session the session manager restores starts the program again with the
// command it registered at the session's save: the program itself, the
// options it was started with, "-session" and its client id. A session
// manager runs that command as it stands, from a folder of its own, or (as
// xsm does) runs the program with it as the argument vector in the folder
// named as the session's CurrentDirectory. The program finds its title's files from the folder it
// was started in, so each save request also records that folder for the
// client, in the folder recordFolder names (a CP932 path: the user's state
// folder for this program, made when asked; empty when there is none), and
// a start that restores a session enters the folder recorded for its client
// there: the same folder on both roads, restore after restore. Called once,
// at start, before anything is read from the working folder and before the
// window system's application is made; the working folder afterwards is
// the one the program counts as its start folder. A record is the file
// "session-" and the client id, that name exactly (ids may differ only in
// case), holding a mark of its own and the folder; one written before
// records had the mark holds the folder alone and is still entered.
// Records of sessions that ended and were never restored would pile up
// there (one at every logout on a desktop that does not restore, and after
// a crash): the call also keeps only the ten newest records, a restored one
// counting as new, and removes the others. It removes only records it can
// tell are the program's: its own regular files with the mark, nothing
// else of such a name. Main thread.
using SessionRecordFolder = std::string (*)();
void KeepStartFolderForSession(SessionRecordFolder recordFolder);

// The start a session manager makes to discard what a client of a saved
// session keeps (the DiscardCommand registered at each save request: the
// program, "-discard-session" and the client id): removes the record of
// that client's start folder, in the folder recordFolder names (that name
// exactly, and only when it holds a record), and returns true; the
// program then ends at once, having started nothing. False for any other
// start. Called first thing at start (before the one-copy lock: a copy of
// the program that runs does not keep another client's record). Main
// thread.
bool DiscardSessionRecordIfAsked(SessionRecordFolder recordFolder);

// The program ends by its own quit, not by the session's end: its
// connection to the session manager is closed, so the session manager
// knows it ended on purpose and does not start it again (it asks to be
// restarted only while it runs), and the record of its start folder goes.
void ForgetStartFolderForSession();

namespace platform_session_end {
// For the layer's own use. True once for each request not yet taken: the
// message queue turns it into WM_QUIT.
bool TakeRequest();
// The session manager's request (main thread).
void RequestFromSessionManager();
// Runs the keeper, if there is one and it is not running already (main
// thread).
void KeepSession();
// Marks the display lost.
void MarkDisplayLost();
// Whether a keeper is set.
bool HasKeeper();
// Makes sure the keeper runs when the display's connection is lost, once
// both the keeper and the window system's application exist; called by
// both (main thread).
void WatchDisplay();
// Whether InstallSessionEndHandlers ran.
bool Installed();
// The end of the pipe the handlers write to, for the window system's wait;
// -1 when there is none.
int WakeDescriptor();
// Starts listening in the window system (the pipe, the session manager)
// once both the handlers and the window system's application exist; called
// by both.
void WatchInWindowSystem();
// The session manager's address (SESSION_MANAGER), taken from the
// environment by InstallSessionEndHandlers when no window system's
// application is made yet, so that the toolkit's own client stays away:
// the layer is the program's one client. The window system's side puts it
// back once the application is made, for the programs this one starts.
// Empty when there was none, or when it was not taken.
const std::string& SessionManagerAddress();
// Whether the window system's application is made.
bool WindowSystemMade();
// The program's command line as the system spells it, the program first.
const std::vector<std::string>& StartArguments();
// Whether a text can be a client id: what the session library takes (it
// crashes on an id of a thousand bytes or so) and what can name a record
// of the client's start folder, nothing in it climbing out of the folder
// or hiding the file. Session managers make ids of letters and digits.
bool IsClientId(const std::string& id);
// Whether a name is that of a client's start-folder record as the program
// names them: "session-" and a client id.
bool IsRecordName(const std::string& name);
// The client id the command line names to restore ("-session ID", ID the
// part before any '_', as the toolkit writes it too); empty when none, and
// when it cannot be a client id (the program then registers as a new
// client).
std::string RestoredClientId(const std::vector<std::string>& arguments);
// The options the program was started with (the arguments after the
// program), without a "-session ID" pair: what the session starts it with
// again, before its own "-session ID", and what a clone is started with.
std::vector<std::string> StartOptions(const std::vector<std::string>& arguments);
// Whether a value of a command stands for itself both run as an argument
// vector (as most session managers run a command) and joined with the
// others by spaces into a line for the shell (as xsm runs a discard
// command): nothing in it the shell would take apart, expand or run.
bool IsShellWord(const std::string& value);
// The session manager's connection is closed (the program's own quit).
void StopTalkingToSessionManager();
// Enters the folder recorded for the client the arguments restore, if there
// is one and it can be entered; then takes the working folder as the start
// folder. True when it entered a recorded folder. A record is kept only
// under an id of letters, digits, '-', '.' and '_'.
bool EnterRecordedStartFolder(const std::vector<std::string>& arguments);
// The folder the program was started in, as the system spells it (the
// working folder when KeepStartFolderForSession was not called).
const std::string& StartFolder();
// DiscardSessionRecordIfAsked for the arguments given.
bool DiscardRecordIfAsked(const std::vector<std::string>& arguments, SessionRecordFolder recordFolder);
// The program's client id in the session, once registered; records its
// start folder at each save request (nothing when it is recorded already),
// and drops the record of a client id the session manager did not give
// back.
void SetClientId(const std::string& id, const std::string& previousId);
const std::string& ClientId();
void RecordStartFolder();
} // namespace platform_session_end
