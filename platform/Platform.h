// Start-up of the layer. The program calls PlatformInit first thing in
// main with its arguments; the windowing system (Qt) is then started on
// first need with them. Without the call it starts with a dummy argument
// list, which is what tests rely on.
#pragma once

void PlatformInit(int argc, char** argv);

// True when a window can be shown: a display is named in the environment or
// Qt is told to use a platform that needs none (offscreen, minimal).
bool PlatformHasDisplay();
