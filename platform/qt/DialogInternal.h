// Private to the layer: what the dialog code and the item classes share.
#pragma once

#include "platform/Win32Types.h"

class QWidget;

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
// For tests: a left click at a point of a widget, as the reader gives it:
// the window it lands in is activated (the window manager's doing), then
// the widget under the point takes the press and the release.
void ClickForTesting(QWidget* widget, int x, int y);

} // namespace platform_internal
