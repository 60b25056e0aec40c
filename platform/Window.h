// Windows and the message queue.
//
// Windows are Qt widgets underneath, but engine code sees only HWNDs,
// window procedures and WM_* messages. Qt's events never call engine code:
// each becomes a message on the layer's queue, and window procedures run
// only from the calls below (GetMessageA/PeekMessageA + DispatchMessageA,
// SendMessageA, and the messages that CreateWindowExA, DestroyWindow,
// ShowWindow and SetWindowTextA send). All of these are for the main
// thread, except PostMessageA and PostQuitMessage, which any thread may call.
//
// The queue keeps the system's order: messages posted by the program (and
// window events such as WM_CLOSE, WM_SIZE, WM_MOVE, activation and focus)
// come before keyboard and mouse input; then WM_QUIT once
// PostQuitMessage was called; then WM_PAINT for a window that needs
// painting.
//
// The window frame belongs to the desktop's window manager: a window's
// size and position are its client area's (CreateWindowExA, SetWindowPos,
// MoveWindow, GetWindowRect and WM_MOVE all speak of the client area), and
// AdjustWindowRectEx leaves a rectangle as it is.
//
// WPARAM and LPARAM are 32-bit, so a message that carries a pointer on
// Windows (WM_CREATE, WM_NCCREATE, WM_SETTEXT, WM_GETTEXT) carries a token
// in lParam instead; PointerFromLParam turns it back into the pointer while
// the message is handled.
#pragma once

#include "platform/Win32Types.h"

ATOM RegisterClassExA(const WNDCLASSEXA* windowClass);
// Makes the common control classes ready (see Controls.h).
void InitCommonControls();

BOOL UnregisterClassA(const char* className, HINSTANCE instance);

// x, y: screen position (CW_USEDEFAULT: the window manager's choice);
// width, height: client size. Sends WM_NCCREATE and WM_CREATE; a window
// procedure that answers FALSE resp. -1 makes creation fail (nullptr).
// Also nullptr when no display is available.
HWND CreateWindowExA(DWORD exStyle, const char* className, const char* windowName, DWORD style,
                     int x, int y, int width, int height, HWND parent, HMENU menu,
                     HINSTANCE instance, void* param);
// Sends WM_DESTROY, destroys the child windows, sends WM_NCDESTROY; drops
// the window's queued messages.
BOOL DestroyWindow(HWND hwnd);
BOOL IsWindow(HWND hwnd);

LRESULT DefWindowProcA(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT CallWindowProcA(WNDPROC proc, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

// Waits for a message; 0 for WM_QUIT, -1 when nothing can ever arrive (no
// display), else nonzero.
BOOL GetMessageA(MSG* msg, HWND hwnd, UINT filterMin, UINT filterMax);
BOOL PeekMessageA(MSG* msg, HWND hwnd, UINT filterMin, UINT filterMax, UINT removeFlags);
// Posts WM_CHAR (or WM_SYSCHAR) bytes, CP932, for the text a WM_KEYDOWN
// (WM_SYSKEYDOWN) from the keyboard typed.
BOOL TranslateMessage(const MSG* msg);
LRESULT DispatchMessageA(const MSG* msg);
// hwnd nullptr posts a message for the thread (seen by GetMessageA only).
BOOL PostMessageA(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT SendMessageA(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
void PostQuitMessage(int exitCode);

BOOL GetClientRect(HWND hwnd, RECT* rect);
BOOL GetWindowRect(HWND hwnd, RECT* rect);
BOOL ClientToScreen(HWND hwnd, POINT* point);
BOOL ScreenToClient(HWND hwnd, POINT* point);
BOOL AdjustWindowRectEx(RECT* rect, DWORD style, BOOL menu, DWORD exStyle);
BOOL SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags);
BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint);
// Returns whether the window was visible before.
BOOL ShowWindow(HWND hwnd, int command);
BOOL IsWindowVisible(HWND hwnd);
BOOL IsIconic(HWND hwnd);
BOOL IsZoomed(HWND hwnd);

// Title texts are CP932. SetWindowTextA sends WM_SETTEXT; DefWindowProcA
// sets the title.
BOOL SetWindowTextA(HWND hwnd, const char* text);
int GetWindowTextA(HWND hwnd, char* buffer, int size);
// The title's length in bytes, without the end zero.
int GetWindowTextLengthA(HWND hwnd);

// Painting: a window that needs painting gets one WM_PAINT when the queue
// is otherwise empty; retrieving it (or UpdateWindow, or ValidateRect)
// marks the window painted.
BOOL InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase);
BOOL ValidateRect(HWND hwnd, const RECT* rect);
BOOL UpdateWindow(HWND hwnd);

// Indices: GWLP_WNDPROC, GWLP_USERDATA, GWLP_HINSTANCE, GWL_STYLE,
// GWL_EXSTYLE, or a byte offset into the class's cbWndExtra bytes.
LONG_PTR GetWindowLongPtrA(HWND hwnd, int index);
LONG_PTR SetWindowLongPtrA(HWND hwnd, int index, LONG_PTR value);
// The 32-bit forms, for styles and 32-bit extra bytes only: a pointer does
// not fit (use the Ptr forms).
LONG GetWindowLongA(HWND hwnd, int index);
LONG SetWindowLongA(HWND hwnd, int index, LONG value);

// A 32-bit id per window, for the places that keep a window in a 32-bit
// integer (a settings tree, a save): given at creation, never reused in the
// process. GetWindowId of a dead or null window is 0; WindowFromId answers
// null for 0, an unknown id or a window already destroyed.
uint32_t GetWindowId(HWND hwnd);
HWND WindowFromId(uint32_t id);

// Icons. The program's icon resources are pictures it registers under their
// numbers (RegisterIconResource, before LoadIconA asks for them);
// LoadIconA(instance, MAKEINTRESOURCEA(n)) answers the icon registered as n
// or null. WM_SETICON (wParam ICON_BIG or ICON_SMALL, lParam the icon as a
// token, (LPARAM)hicon) gives a top-level window its icon and answers the
// previous one; WM_GETICON answers the current one (0 when none). An icon
// handle is a small token that fits a message result; it is no cursor.
#define WM_GETICON 0x007F
#define WM_SETICON 0x0080
#define ICON_SMALL 0
#define ICON_BIG 1
// width x height pixels, 0xAARRGGBB, rows top down; a later registration
// of the same number replaces the picture, not icons already handed out.
void RegisterIconResource(WORD id, int width, int height, const uint32_t* argb);
HICON LoadIconA(HINSTANCE instance, const char* name);

HWND GetForegroundWindow();
BOOL SetForegroundWindow(HWND hwnd);
HWND SetFocus(HWND hwnd);
HWND GetFocus();

// Pointer-carrying messages (see above).
void* PointerFromLParam(LPARAM lParam);
// Makes a token for a pointer, valid until released. Used by the layer and
// by code that sends its own pointer-carrying messages.
LPARAM PointerToLParam(void* pointer);
void ReleasePointerLParam(LPARAM token);

// For tests: asks the window system, as the user dragging the frame or a
// window manager would, to give a top-level window this position and
// client size, and waits (up to two seconds) until the window has seen the
// change; the layer then answers it as it answers the user. False where
// the window system cannot be asked (only X11 can).
bool ResizeFromOutsideForTesting(HWND hwnd, int x, int y, int width, int height);

// For tests: the frame the window system is asked to give a top-level
// window (a window manager may draw less, or more).
struct WindowFrameInfo
{
    bool titleBar = false;
    bool closeBox = false;
    bool minimizeBox = false;
    bool maximizeBox = false;
    // Its least and greatest size are its size: no sizing border and no
    // maximise.
    bool fixedSize = false;
    // The window whose top-level window it is kept over, null when none.
    HWND keptOver = nullptr;
};
// False for a child window or a dead handle.
bool GetWindowFrameForTesting(HWND hwnd, WindowFrameInfo* frame);
