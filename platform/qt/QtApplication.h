// Private to the layer: the process's one QApplication, made on first need
// on the main thread. Right after it is made LC_NUMERIC goes back to "C",
// so that number formatting never follows the user's locale, and the
// toolkit's own words (its boxes' buttons, its dialogs) are loaded in the
// desktop's language.
#pragma once

class QApplication;

// The application, made now if needed; nullptr when no display is available
// (then callers fall back to their headless behaviour).
QApplication* EnsureQtApplication();
