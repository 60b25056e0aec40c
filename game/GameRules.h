// Small decisions of the game application, kept apart from the objects that
// apply them so that each can be checked on its own: the quick-save slot of
// a request parameter, the count of endings, the identity of a new game,
// the name read from an extra archive's "alias" entry, the text-size
// adjustment of the settings, which save files a request may open, and
// which file names are the game's own in each folder it writes into, and
// how large a settings file may be.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/Win32Types.h"

// The slot named by a quick-save or quick-load parameter: its leading
// decimal number ("" and text without digits read as 0, values beyond the
// 32-bit range saturate); 0 becomes slot 1.
int32_t QuickSaveSlot(const char* parameter);

// The quick-save file name of a slot: "qsave%02d.sav".
std::string QuickSaveFileName(int32_t slot);

// Whether what GetFileAttributesA gives for a quick save's name is a quick
// save the quick loads act on: any file, whatever its permission bits. A
// click loads it, or tells why it cannot (one this account cannot read, one
// too large to be a save); the read-only attribute, the owner's write bit
// here, stops no load, and a quick save replaces such a file as any other.
// A folder, or nothing at the name (a link that leads nowhere too), is no
// quick save.
bool IsQuickSaveThere(DWORD attributes);

// The count of endings after one more: count + 1 worked out in 64 bits, at
// most 9999.
int32_t NextExitCount(int32_t count);

// A new game's identity: "%08X%08X" of the time, low 32 bits first.
std::string FormatGameUid(const FILETIME& time);

// The search-folder name held in an "alias" entry: its bytes up to the
// first NUL, at most 255 of them.
std::string AliasName(const void* bytes, size_t size);

// The text-size adjustment of the settings inside the range the settings
// dialog offers (-5 to 5); a damaged global save may hold anything.
int32_t ClampTextSizeAdjust(int32_t value);

// The file a save-file request may open: a bare name is taken inside the
// save folder; a full path only when it lies inside the save folder, both
// compared with their "." and ".." steps applied (a folder may be typed
// with them); the result is the folder as given followed by the steps below
// it. No ".." step below the folder, no empty name; the empty string
// refuses the request. Both separators count as one.
std::string SaveFolderFile(const std::string& saveFolder, const std::string& requested);

// The largest settings file the game reads ("config.cfg", its seed
// "config.org"), in bytes: far above any real one (a few hundred bytes; a
// folder list of a 10 MB line still reads), and small enough that the
// whole file is read again at each settings call without a thought. A
// larger file (a sparse one costs nothing on disk) is not read at all: the
// start-up says so and the game runs on the seed's settings or the
// defaults, writing nothing over it.
inline constexpr uint64_t kSettingsFileSizeLimit = uint64_t(64) << 20;

// Whether a file name (CP932, without its folder) is one the game writes
// into its settings folder: the settings file "config.cfg", spelled so
// exactly. Only the temporaries of such names are cleared away there at
// start.
bool IsSettingsFolderFileName(const std::string& name);

// Whether a file name (CP932, without its folder) is one the game writes
// into its save folder: the global save "gsave.dat" and the copies kept of
// damaged ones (DamagedCopyName), the slot saves, the quick saves and the automatic saves;
// each exactly as the game spells it (the file layer opens a name in other
// letters as well, but such a name is the player's). Only the temporaries
// of such names are cleared away there at start.
bool IsSaveFolderFileName(const std::string& name);

// Whether a file name (CP932, without its folder) is one of the log files
// the game writes: "system.log" and "device.log".
bool IsLogFileName(const std::string& name);

// Whether a file name (CP932, without its folder) is one the game writes
// into the user's state folder: the logs, and the records of the folder
// each session client started in ("session-" and a client id, as
// platform_session_end::IsClientId takes it). Only the temporaries of such
// names are cleared away there at start.
bool IsStateFolderFileName(const std::string& name);

// Whether a file name (CP932, without its folder) is one the game writes
// into the working folder, its own folder: the script check's report
// "debug.txt", and the settings file and the logs when the settings are
// kept there. Only the temporaries of such names are cleared away there at
// start.
bool IsWorkingFolderFileName(const std::string& name, bool settingsKeptThere);
