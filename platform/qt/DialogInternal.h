// Private to the layer: what the dialog code and the item classes share.
#pragma once

#include "platform/Win32Types.h"

namespace platform_internal {

// Registers the item classes (buttons, statics, lists, edits, track bars)
// once.
void EnsureControlClasses();
// The pointer token that stands for an item's HWND in its notifications;
// valid while the item lives (0 for a window that is not an item).
LPARAM ItemToken(HWND item);
// Whether Shift was held with the last Tab an item passed on.
bool LastTabWentBack();
// Whether the window is a push button (Enter in a dialog presses the
// focused one).
bool IsPushButton(HWND hwnd);

} // namespace platform_internal
