// The one form of a folder path typed by the player (the custom save
// folder): "." steps and runs of separators dropped, each ".." step applied
// to the step before it, as the system whose paths the game takes settles
// them by text before the disk is asked. Every path built from the folder
// (writing, listing, loading) then starts with the same text, so a path
// found in the folder always lies inside it. Shift-JIS aware; a pure text
// function.
#pragma once

#include <string>

// The normal form of a folder path: '/' between names and no separator at
// the end; an absolute path stays absolute ("/" for its root, whose ".."
// is the root itself); a relative one keeps the ".." steps that lead out
// of it, and is "." when nothing is left.
std::string NormalFolderPath(const std::string& path);
