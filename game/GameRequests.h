// The game's request handlers, registered by the game director with the
// scenario player: save, load, settings, volume, return to the title, and
// quick save and load. Each answers 1 (carry on) or 2 (end the running
// script, a file is to be loaded or the game left). Save files are opened
// read-only and only inside the save folder.
#pragma once

#include <string>

#include "scenario/IGScPlayer.h"

VESK_SC_SEQ_RESULT SysCmdSave(const char* name, const char* param, IGScPlayer* player);
VESK_SC_SEQ_RESULT SysCmdLoad(const char* name, const char* param, IGScPlayer* player);
VESK_SC_SEQ_RESULT SysCmdConfig(const char* name, const char* param, IGScPlayer* player);
VESK_SC_SEQ_RESULT SysCmdVolume(const char* name, const char* param, IGScPlayer* player);
VESK_SC_SEQ_RESULT SysCmdReturn(const char* name, const char* param, IGScPlayer* player);
VESK_SC_SEQ_RESULT SysCmdQuickSave(const char* name, const char* param, IGScPlayer* player);
VESK_SC_SEQ_RESULT SysCmdQuickLoad(const char* name, const char* param, IGScPlayer* player);
VESK_SC_SEQ_RESULT SysCmdQuickLoadEx(const char* name, const char* param, IGScPlayer* player);

// The running application's save folder ("" without one).
std::string GameSaveFolder();
// True when the running application names no save folder (no home is
// known): nothing is then read from or written to any folder as a save,
// least of all the working folder. False without an application (tests and
// tools, whose save folder is the working one).
bool GameHasNoSaveFolder();
// A save file opened read-only, when the name lies inside the save folder
// (a bare name is looked for there); null otherwise, with no save folder
// (GameHasNoSaveFolder), or when it does not open.
ref_ptr<IGStream> OpenSaveFile(const std::string& requested);

// The notices of a load that fails: a save file that does not load as one
// (damaged, or too large to be one), and one this account cannot read
// (mode 000 or 200), which may well be sound.
inline constexpr char kLoadFailedNotice[] = "ロードに失敗しました。\nファイルが壊れている可能性があります";
inline constexpr char kLoadUnreadableNotice[] = "ロードに失敗しました。\nファイルを読み込めません";

// The notice for a save file at the path that is there but cannot be
// loaded: kLoadUnreadableNotice when it cannot be opened for reading,
// kLoadFailedNotice otherwise.
const char* LoadFailureNotice(const std::string& path);

// Registers the eight handlers with the player, in their order; with
// unregister, withdraws them.
void RegisterGameRequests(IGScPlayer* player, bool unregister);
