// The saves the menu bar and its quick-load sub-menu offer besides the
// quick slots: the suspended game and the current game's last automatic
// save. Both are found through the scenario player's save search; without a
// player, or when there is none, the name is empty.
#pragma once

#include <string>

#include "platform/Win32Types.h"

// The newest "abort" save of this account's that it can read (full path;
// by the time its name records, see NewestSuspendSave of
// scenario/SuspendSaves.h), its last write time in time when not null
// (left alone when none is found).
std::string SuspendSaveFileName(FILETIME* time);
// The player's newest suspend save that cannot be read, which the list
// tells of beside the suspended game (full path; see
// UnreadableSuspendSaveIn of scenario/SuspendSaves.h); empty when there is
// none.
std::string UnreadableSuspendSaveFileName();
// The "autosave" file the game tree names as its last one, when it exists
// in the save folder and belongs to the current game (same "game/uid").
std::string LastAutoSaveFileName(FILETIME* time);

// The path of a file in the game's save folder.
std::string MenubarSavePath(const std::string& name);
// Tests without an application: the save folder to use instead (with its
// trailing separator); empty goes back to the application's.
void SetMenubarSaveFolderForTesting(const std::string& folder);
