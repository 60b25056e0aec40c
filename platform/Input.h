// Keyboard and mouse state, the cursor, mouse capture and keyboard
// accelerators.
//
// Key state comes from the key and button events of the layer's windows:
// GetAsyncKeyState answers bit 0x8000 while a key is down and bit 0x0001
// when it went down since the previous call for that key. When the
// application's window loses the focus every key counts as up.
//
// Tests replace the machine with InjectedInput (platform/null/): the
// cursor and the foreground window are then the layer's own state, and keys
// are pressed by hand.
#pragma once

#include <array>
#include <cstdint>

#include "platform/Win32Types.h"

SHORT GetAsyncKeyState(int key);
// The virtual-key code (low byte) and shift state (high byte) that type c.
SHORT VkKeyScanA(char c);

// Cursor position in screen coordinates.
BOOL GetCursorPos(POINT* point);
BOOL SetCursorPos(int x, int y);

// The display counter: the cursor is shown while it is 0 or more.
int ShowCursor(BOOL show);
#define IDC_ARROW (reinterpret_cast<const char*>(32512))
HCURSOR LoadCursorA(HINSTANCE instance, const char* name);
// The cursor shape over the window under the mouse; null hides it.
HCURSOR SetCursor(HCURSOR cursor);
HCURSOR GetCursor();

// Mouse capture. Changing or releasing it sends WM_CAPTURECHANGED to the
// window that loses it.
HWND SetCapture(HWND hwnd);
BOOL ReleaseCapture();
HWND GetCapture();

// Accelerators.
#define FVIRTKEY 0x01
#define FNOINVERT 0x02
#define FSHIFT 0x04
#define FCONTROL 0x08
#define FALT 0x10
struct ACCEL
{
    BYTE fVirt;
    WORD key;
    WORD cmd;
};
HACCEL CreateAcceleratorTableA(const ACCEL* entries, int count);
// With entries null: the number of entries. Otherwise copies up to count.
int CopyAcceleratorTableA(HACCEL table, ACCEL* entries, int count);
BOOL DestroyAcceleratorTable(HACCEL table);
// A key-down message that matches an entry (virtual key and the Alt, Ctrl
// and Shift state) is sent to hwnd as WM_COMMAND (wParam: the command, high
// word 1); the answer is then nonzero. Its key is then no press for
// GetAsyncKeyState: it reads up (its press bit gone) until it is let go.
int TranslateAcceleratorA(HWND hwnd, HACCEL table, const MSG* msg);

// Punctuation keys: the code each physical key gives depends on the
// keyboard layout (US and Japanese are known to the layer).
#define VK_OEM_1 0xBA
#define VK_OEM_PLUS 0xBB
#define VK_OEM_COMMA 0xBC
#define VK_OEM_MINUS 0xBD
#define VK_OEM_PERIOD 0xBE
#define VK_OEM_2 0xBF
#define VK_OEM_3 0xC0
#define VK_OEM_4 0xDB
#define VK_OEM_5 0xDC
#define VK_OEM_6 0xDD
#define VK_OEM_7 0xDE
#define VK_OEM_8 0xDF
#define VK_OEM_102 0xE2

// Used by the layer's windows and by InjectedInput.
namespace platform_input {
// The layout the punctuation keys are read with: found from the window
// system's key map (or the locale) on first need, or set by a test.
enum class KeyLayout { Unknown, US, Japanese };
void SetKeyLayoutForTesting(KeyLayout layout);
KeyLayout CurrentKeyLayout();
// The VK_OEM_* code of a physical key (an X11 key code: the evdev code
// plus 8) on a layout; 0 for a key that is not a punctuation key there.
UINT OemVirtualKeyOf(unsigned int nativeScanCode, KeyLayout layout);
void NoteKey(int key, bool down);
// Whether the key is down as the windows' events (or, in test mode, the
// injected keys) left it.
bool IsKeyNotedDown(int key);
void ClearKeys();
// From the windows' events; ignored in test mode, where keys are injected.
void OnWindowKey(int key, bool down);
void OnWindowFocusLost();
// The window system's reading of the whole keyboard: bit k of the map is
// set while the key with X11 key code k is down. False where the window
// system cannot say; a test can stand in its own map (nullptr: the real one).
bool ReadKeyboardMap(std::array<uint8_t, 32>* map);
void SetKeyboardMapForTesting(const std::array<uint8_t, 32>* map);
// Test mode (InjectedInput): the cursor is the layer's own, and the
// foreground window is what the test says.
void SetTestMode(bool on);
bool IsTestMode();
void SetForegroundForTesting(HWND hwnd);
HWND ForegroundForTesting();
// The shape shown now: false when the cursor is hidden (count below 0 or
// a null cursor set).
bool IsCursorVisible();
// Input as a desktop delivers it (DesktopInput, for tests on Qt's offscreen
// platform): key and mouse events go through the window system's road into
// the windows' own event handlers, keys to the focused window, the mouse to
// the window under the cursor (an open popup takes it). Mouse buttons are
// VK_LBUTTON, VK_RBUTTON and VK_MBUTTON; x and y are screen coordinates.
void DesktopMoveCursor(int x, int y);
void DesktopKey(int vk, bool down);
// Forgets the buttons and modifiers held.
void DesktopReset();
} // namespace platform_input
