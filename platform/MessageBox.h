// Message boxes. MessageBoxA takes CP932 texts and returns the button chosen
// (IDOK, IDCANCEL, IDYES, IDNO, ...). While a box is open, Qt events keep
// being processed and the layer's queued messages dispatched, so timers and
// frames go on as behind a Windows message box. A box with an owner is kept
// over the owner's window, and a box is at least as wide as its caption
// needs in a title bar. When the session ends (SessionEnd.h) an open box
// closes unanswered, as Escape closes it: with its cancelling button where
// it has one, else its only one (else its default). A box takes the mouse
// capture from the window holding it as it opens (that window hears
// WM_CAPTURECHANGED), answered by a person or not.
//
// Without a person: when VESK_HEADLESS_ANSWER is set, no box is shown; the
// box is written as "caption: text" (UTF-8) to standard error and answered
// with "default" (the button MB_DEFBUTTONn names) or "ok", "cancel", "yes",
// "no", "abort", "retry", "ignore" (the default button when the box has no
// such button). The same happens when no display is available.
#pragma once

#include <functional>
#include <string>

#include "platform/Win32Types.h"

int MessageBoxA(HWND owner, const char* text, const char* caption, UINT type);

// Test hook: when set, every box goes to it instead (texts as the CP932
// bytes given) and its result is returned. Pass an empty function to remove.
using MessageBoxHook =
    std::function<int(HWND owner, const std::string& text, const std::string& caption, UINT type)>;
void SetMessageBoxHookForTesting(MessageBoxHook hook);

// The button a box of this type answers with by default (MB_DEFBUTTONn of
// its buttons; the first when n is past the last).
int DefaultMessageBoxAnswer(UINT type);
