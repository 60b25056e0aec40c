// Input made by hand, for tests: while one of these lives, the keys, the
// cursor position and the foreground window are those the test sets, and
// nothing of the machine's own is read.
#pragma once

#include "platform/Input.h"

class InjectedInput
{
public:
    InjectedInput()
    {
        platform_input::SetTestMode(true);
        platform_input::ClearKeys();
        SetCursorPos(0, 0);
    }
    ~InjectedInput()
    {
        platform_input::ClearKeys();
        platform_input::SetForegroundForTesting(nullptr);
        ReleaseCapture();
        platform_input::SetTestMode(false);
    }
    InjectedInput(const InjectedInput&) = delete;
    InjectedInput& operator=(const InjectedInput&) = delete;

    void Press(int key) { platform_input::NoteKey(key, true); }
    void Release(int key) { platform_input::NoteKey(key, false); }
    void MoveCursor(int x, int y) { SetCursorPos(x, y); }
    void SetForeground(HWND hwnd) { platform_input::SetForegroundForTesting(hwnd); }
};
