// Private to the layer: the object behind an HWND and the queue entry
// points that the widget's event handlers use. Nothing here runs engine
// code; event handlers only queue messages.
#pragma once

#include <string>
#include <vector>

#include "platform/Win32Types.h"

class QPoint;
class QWidget;
class WindowWidget;

struct HWND__
{
    std::string className;
    WNDPROC proc = nullptr;
    DWORD style = 0;
    DWORD exStyle = 0;
    UINT classStyle = 0;
    LONG_PTR userData = 0;
    HINSTANCE instance = nullptr;
    HWND parent = nullptr;
    HMENU menu = nullptr;
    std::string title; // CP932
    std::vector<unsigned char> extra; // cbWndExtra bytes
    WindowWidget* widget = nullptr;
    bool needsPaint = false;
    bool destroying = false;
    // A top-level window's client size and frame position as the program
    // last set them; a size the user or the window manager makes is
    // checked against the style (WS_THICKFRAME) and put back or offered as
    // WM_SIZING first.
    int givenWidth = 0;
    int givenHeight = 0;
    int givenX = 0;
    int givenY = 0;
    // Alt went down with no other key or button since: its release opens
    // the menu bar from the keyboard.
    bool altAlone = false;
    bool keyMenuOnAltUp = false;
    // The outside size last put back on a window without a sizing border:
    // a window manager that insists on it is given its way, not fought.
    int refusedWidth = -1;
    int refusedHeight = -1;
    // A user resize waiting for its WM_SIZING step.
    bool sizingPending = false;
    int sizingEdge = 0;
    RECT sizingRect{0, 0, 0, 0};
    // Dialogs and their items are drawn by Qt (the palette's background, the
    // controls themselves), not by WM_PAINT: they never wait for painting.
    bool drawnByQt = false;
    // A top-level dialog without a sizing border: the window system is told
    // that its size is fixed (its least and greatest size are its size), so
    // that a window manager offers no sizing border and no maximise.
    bool fixedSize = false;
    // The window's id (GetWindowId) and its icons (WM_SETICON).
    uint32_t id = 0;
    HICON bigIcon = nullptr;
    HICON smallIcon = nullptr;
};

namespace platform_internal {

// True while hwnd is a live window of this process.
bool IsLive(HWND hwnd);

// Queues a message made from a Qt event. Input messages (keyboard, mouse)
// wait behind posted ones.
void QueueFromQt(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, bool input);
// Queues a key-down message together with the CP932 text it typed, which
// TranslateMessage turns into WM_CHAR.
void QueueKeyDown(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, std::string text);
// Drops every queued message of a window that is going away.
void DropMessagesOf(HWND hwnd);
// The last mouse position seen, in screen coordinates (for MSG::pt).
void NoteCursorPosition(int x, int y);
// The pointer's position on the screen (CursorTracker.cpp), and forgetting
// it after the program moved the pointer itself.
QPoint CursorPosition();
void ForgetCursorPosition();
// Dispatches every queued message but WM_QUIT (modal loops).
void DispatchQueuedMessages();
// Calls the window procedure if the window is live.
LRESULT CallProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
// Every live window, in creation order.
std::vector<HWND> LiveWindows();
// Shows a top-level window's icon (the big one, else the small one).
void ApplyWindowIcon(HWND hwnd);

// A private message: the queued step that answers a resize the user or
// the window manager made (DispatchMessageA runs it; never reaches a
// window procedure).
constexpr UINT kSizingStepMessage = 0xC3F0;
// Called from the widget when the window got a size the program did not
// give it: queues the sizing step.
void NoteOutsideResize(HWND hwnd, int x, int y, int width, int height);
// Runs the queued sizing step: a window without WS_THICKFRAME goes back to
// its given size and place; a resizable one sends WM_SIZING with the edge
// and the proposed rectangle and takes the rectangle the handler leaves.
void RunSizingStep(HWND hwnd);
// Records the client size and frame position the program gave a window.
void NoteGivenGeometry(HWND hwnd);
// A top-level window's place: the top-left corner of the frame the window
// manager draws around it now (the widget's own copy of the frame's size
// is brought up to date only by a resize, and stays empty when a frame
// comes back around a window that had none); and putting the frame there.
QPoint FramePosition(const QWidget* w);
void MoveFrameTo(QWidget* w, int x, int y);

// Whether the window manager places the window, not the program: the
// program put it in full screen (and has not taken it out), or the window
// system has it full screen, maximised or minimised. Such a window's size
// and place are never put back to the program's given ones, nor taken as
// them; it comes back to the given place when shown normally again.
bool PlacedByWindowManager(HWND hwnd);

// A private message: the window manager drew a top-level window's frame
// anew (it gave back the title bar of a window that had none, or took it
// away); the queued step that keeps the frame where the program put it.
constexpr UINT kFrameStepMessage = 0xC3F2;
// Listens to the window system for those frame changes and queues the
// step (on X11; once, when the first window is made).
void WatchFrames();
// Runs the queued step: a window shown normally whose frame no longer lies
// where the program put it is moved back there, and the program hears of
// the frame's place (WM_MOVE) when it is not the one it last heard of. A
// window without a frame (a full-screen one) is left alone.
void RunFrameStep(HWND hwnd);
// Gives a window a client size: a top-level one of fixed size keeps it as
// its least and greatest size too.
void SizeWindow(HWND hwnd, int width, int height);

// The default handling of SC_KEYMENU: opens the window's menu bar from the
// keyboard, the menu whose mnemonic is the given letter (any case) or, for
// 0, the first one, with its first item selected. False without a bar or
// such a menu.
bool OpenMenuFromKeyboard(HWND hwnd, char mnemonic);

// A private message: the window became active (wParam TRUE) or not; the
// dispatch asks its procedure whether the screen saver is refused and keeps
// the desktop's screen saver away accordingly.
constexpr UINT kScreenSaverStepMessage = 0xC3F1;
void RunScreenSaverStep(HWND hwnd, bool active);
// Hands the layer's waiting notices to the program's notice handler.
void FlushPlatformNotices();
// For tests: whether the desktop's screen saver is held off now; and back
// to the first state (nothing held, the one notice not given yet).
bool ScreenSaverInhibitedForTesting();
void ResetScreenSaverForTesting();

// For tests: the widget that shows a window.
QWidget* WidgetOf(HWND hwnd);

} // namespace platform_internal
