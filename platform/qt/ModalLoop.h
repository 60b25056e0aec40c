// Private to the layer: the loop a modal call of the layer (a message box,
// a modal dialog) runs until its box closes, or until the session ends
// (SessionEnding), when the box is left unanswered. It processes Qt events
// and dispatches the layer's queued messages, as the system's own modal
// loops do, so that the engine's timers and frames keep running.
#pragma once

#include <functional>

void RunModalLoop(const std::function<bool()>& finished);
