// Private to the layer: the loop a modal call of the layer (a message box,
// a modal dialog) runs until its box closes, or until the session ends
// (SessionEnding), when the box is left unanswered. It processes Qt events
// and dispatches the layer's queued messages, as the system's own modal
// loops do, so that the engine's timers and frames keep running.
#pragma once

#include <functional>

class QWidget;

void RunModalLoop(const std::function<bool()>& finished);

namespace platform_internal {

// For a box Qt draws that runs in that loop (a message box, the folder
// browser): Enter with Alt held presses none of its buttons, which Qt's
// buttons and dialogs would take for Enter whatever the modifiers. It is a
// system key, and it does nothing else either: the loop reads no window's
// accelerators. Lasts as long as the box (MessageBoxQt.cpp).
void PressNoButtonOnAltEnter(QWidget& box);

} // namespace platform_internal
