// The game's process entry: refuses a second copy, takes over the signals
// of the session's end (SessionEnd.h), names the application, finds or
// seeds the settings file, runs the game and writes the window settings
// back. Called by main (the executable) and by the test driver,
// each in a process of its own after PlatformInit.
#pragma once

#include "platform/Win32Types.h"

// Always 0.
int WinMain(HINSTANCE instance, HINSTANCE previous, const char* commandLine, int showMode);
