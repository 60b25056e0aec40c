// Private to the layer: what the text fields and the window code ask of the
// input-method contexts.
#pragma once

#include "platform/Win32Types.h"

class QLineEdit;

namespace platform_internal {

// Whether the input method is open for the window's top-level window (a
// window without a context yet: open).
bool InputMethodOpenFor(HWND hwnd);
// Sets a text field of an item to its window's status (and its own
// read-only state).
void ApplyInputMethodTo(HWND item, QLineEdit* edit);
// The window is going away: its context goes with it.
void DropInputContextOf(HWND hwnd);

} // namespace platform_internal
