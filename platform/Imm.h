// The input-method calls: one input context per top-level window. While a
// window's context is open, its text fields take the desktop's input method
// through Qt (ibus or fcitx compose in the focused field and show the
// pre-edit there); while it is closed they take plain keys. A context starts
// open, as Qt's text fields do; which mode the input method itself starts
// in (direct or kana) stays the user's setting. Windows the program draws
// itself (the game window) never take the input method, open or not.
#pragma once

#include <string>

#include "platform/Win32Types.h"

typedef struct HIMC__* HIMC;

// The context of the window's top-level window; null for a dead handle.
HIMC ImmGetContext(HWND hwnd);
// The context stays with its window: nothing to give back. TRUE for a
// live context.
BOOL ImmReleaseContext(HWND hwnd, HIMC context);
// Opens or closes the context's input method; FALSE for a dead context.
BOOL ImmSetOpenStatus(HIMC context, BOOL open);
BOOL ImmGetOpenStatus(HIMC context);

// Test hook: composes in the object that has Qt's focus as the input method
// would: the pre-edit text, then the committed text (both UTF-8; either may
// be empty). Only when that object takes the input method (it answers
// Qt::ImEnabled); false otherwise.
bool InjectComposition(const std::string& preedit, const std::string& commit);
