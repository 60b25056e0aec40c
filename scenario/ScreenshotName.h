// The names the game gives its screenshots: "cap", the local time (two
// digits each of year, month and day, '_', hour, minute and second), one
// attempt digit and ".jpg". The screenshot writer makes them; the start's
// clean-up of the screenshot folder takes them as the names the game
// writes there.
#pragma once

#include <string>

#include "platform/Clock.h"

// The name of a screenshot taken at the local time, with the attempt digit
// (0 to 9) that keeps shots of one second apart.
std::string ScreenshotFileName(const SYSTEMTIME& time, int attempt);

// Whether a file name (without its folder) has the form ScreenshotFileName
// gives, in its own small letters: a name in other letters is the
// player's.
bool IsScreenshotFileName(const std::string& name);
