// The save-folder rules of the configuration dialog's system page: which
// folders may hold the save data, the length limit of the folder text, and
// the folder browser's callback that keeps unusable folders from being
// chosen.
#pragma once

#include <string>

#include "platform/Dialog.h"
#include "platform/GamePath.h"
#include "platform/Win32Types.h"

// The folder text's limit in bytes: the longest path the system takes as
// the engine spells it (every byte escaped). What the system counts of a
// folder is tested by the rules below.
inline constexpr size_t kSaveFolderTextLimit = kEnginePathBufferSize - 1;

// The longest name the game writes into its save folder (a suspend save's),
// for the test that a folder leaves room for it.
inline constexpr char kLongestSaveFileName[] = "abort000000000000000.sav";

// The longest path the game writes under its save folder: a screenshot
// ("cap", the local time to the second and a digit) in the folder's
// screenshot folder. The folder's test leaves room for it too, or every
// screenshot in a folder that takes the saves would fail.
inline constexpr char kScreenshotFolderName[] = "screenshot";
inline constexpr char kLongestScreenshotName[] = "cap000000_0000000.jpg";

// The text cut to at most the limit, on a character boundary (a lead byte
// and its trail byte stay together); shorter text as it is.
std::string CutSaveFolderText(const std::string& text);

// A folder as the reader is shown it: the path on disk that the game's path
// names (each name as the disk writes it, as when a file is opened), with
// '/' between names and at the end when the path ends in a separator.
std::string ShownFolderText(const std::string& path);

// A file as the reader is shown it: its whole path, a relative one taken
// from the working folder (the settings file in the game's own folder is
// named so), then as ShownFolderText shows a path.
std::string ShownFileText(const std::string& path);

// True when the text comes to the root folder once its "." and ".." steps
// are settled by text ("/", "//", "/tmp/x/../..").
bool NamesTheRootFolder(const std::string& path);

// An existing folder this user can write, on a local fixed disk, named by
// an absolute path whose names are whole (no half character at its end),
// other than the root (the whole disk, as a bare drive name is), whose
// path on disk leaves the system room for the longest path the game writes
// under it (a screenshot's); its "." and ".." steps are settled by text
// first, and every test is of the folder that gives. The one test of a save
// folder, for the settings dialog, its folder browser and the start-up.
bool IsUsableSaveFolder(const std::string& path);
// Why a folder fails that test, as the player is told at start when the
// folder of the settings file is refused (a short Japanese phrase); empty
// when the folder is usable. A folder whose path on disk is the root
// however it is reached (a link to it, /proc/self/root) is refused too.
std::string SaveFolderRefusal(const std::string& path);

// The folder browser's callback: a selection that is not usable disables
// the browser's OK button.
int SaveFolderBrowseCallback(HWND browser, UINT message, LPARAM lParam, LPARAM data);
