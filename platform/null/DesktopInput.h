// Input made by hand that reaches the program the way a desktop's does, for
// tests on Qt's offscreen platform: keys, buttons and cursor moves go
// through the window system's road into the windows' event handlers, and
// the cursor, the key state and the foreground window are what those
// handlers and Qt make of them. Unlike InjectedInput it therefore catches
// faults of that road: a window that lost the activation, a release that
// went elsewhere, a press and its release inside one frame.
#pragma once

#include "platform/Input.h"
#include "platform/Window.h"

class DesktopInput
{
public:
    DesktopInput()
    {
        platform_input::SetTestMode(false);
        platform_input::ClearKeys();
        platform_input::DesktopReset();
    }
    ~DesktopInput()
    {
        platform_input::ClearKeys();
        platform_input::DesktopReset();
        ReleaseCapture();
    }
    DesktopInput(const DesktopInput&) = delete;
    DesktopInput& operator=(const DesktopInput&) = delete;

    // Keys and mouse buttons (VK_LBUTTON, VK_RBUTTON, VK_MBUTTON).
    void Press(int key) { platform_input::DesktopKey(key, true); }
    void Release(int key) { platform_input::DesktopKey(key, false); }
    void MoveCursor(int x, int y) { platform_input::DesktopMoveCursor(x, y); }
    // What a window manager does with a new window: it gives it the focus.
    void SetForeground(HWND hwnd) { SetForegroundWindow(hwnd); }
};
