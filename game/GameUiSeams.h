// The game's questions, notices and screens as the application's start-up,
// game play and request handlers reach them: popups (yes/no question,
// message box, notice), the save/load screen and the configuration dialog.
// The application fills the table with the real ones; tests fill it with
// recording fakes. An empty entry answers "no" / "left without a choice"
// and shows nothing.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/Win32Types.h"

struct GameUiSeams {
    // The yes/no question (focus 0: the no button); true for yes.
    std::function<bool(const char* text, int32_t focus, int32_t priority)> askYesNo;
    // The modal message box, shown for ms.
    std::function<void(const char* text, int32_t ms, int32_t priority)> showMessageBox;
    // A queued notice, shown for ms.
    std::function<void(const char* text, int32_t ms, int32_t priority)> postNotice;
    // The save/load screen (mode 0 save, 1 load); the file chosen to load,
    // or "" when left without a choice.
    std::function<std::string(int32_t mode)> runSaveLoadScreen;
    // The configuration dialog on a page (null: the first page).
    std::function<void(const char* page)> runConfigDialog;
    // The memory screen, run until it is left.
    std::function<void()> runMemoryScreen;
    // The in-game system menu (at the mouse when free).
    std::function<void(bool free)> openSystemMenu;
    // The hero-name question: 0 take the names, 1 enter names, 2 the
    // default names.
    std::function<int32_t(const char* text)> runNameEntryQuery;
    // The name dialog over the current names (family, given): made and
    // shown (null when it cannot be made), then run until it closes, leaving
    // the names it holds.
    std::function<HWND(const std::string& family, const std::string& given)> openNameEntryDialog;
    std::function<void(std::string* family, std::string* given)> runNameEntryDialog;
};

// The table in force.
GameUiSeams& GetGameUiSeams();

// The entries, each doing nothing when its entry is empty.
bool AskGameYesNo(const char* text);
void ShowGameMessage(const char* text);
void PostGameNotice(const char* text);
