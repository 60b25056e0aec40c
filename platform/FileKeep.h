// Keeping a file the game will not take under another name beside it,
// whatever its size: the damaged global save's keeper
// (scenario/DamagedCopyName.h) gives the player's own file the name of its
// copy, so that every byte stays and nothing is read or written, and asks
// whether a name taken already holds the same bytes. Paths are CP932 game
// paths as in Files.h.
#pragma once

#include <string>

// How giving a file a new name went.
enum class FileRenameResult {
  Renamed,    // the file has the new name now, its bytes and permissions with it
  NameTaken,  // something has the new name (in any letters): nothing changed
  NotOwnFile, // not a regular file of this account's own (a link, another
              // account's file, a folder, nothing): left as it is
  Failed,     // the system refused the rename: left as it is
};

// Gives the file at cp932From the name cp932To, a name beside it (in the
// same folder), only when nothing has that name (FileNameTaken; the
// rename itself never replaces what was made there meanwhile), and only
// when cp932From is a regular file of this account's own, not a link: a
// link's file may lie elsewhere and change, another account's file is
// not the player's to move. The folder is flushed after the rename. Why
// it was not renamed, in words for the log, in *why.
FileRenameResult FileRenameToFreeName(const char* cp932From, const char* cp932To, std::string* why);

// True when cp932Path (in any letters) is a regular file itself, not a
// link to one, that holds the same bytes as the file at cp932Other
// (through links): the same size, compared in full, and the same bytes,
// read side by side only when the sizes agree.
bool FileHoldsSameBytes(const char* cp932Path, const char* cp932Other);
