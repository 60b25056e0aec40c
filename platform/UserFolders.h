// The user's own folders, as the engine's per-user folder code asks for
// them: documents, the folder for saved games, and the application-data
// folder. They come from the XDG base and user directories. Paths are CP932
// texts without a trailing separator (what CP932 lacks in them rides in
// the escape of Cp932.h, so they reach the disk byte for byte); empty when
// the folder is unknown.
//
// The home is $HOME when it is an absolute path, else the home of the
// account the program runs under. An XDG variable counts only when it holds
// an absolute path that is a folder or not there yet; otherwise (a relative
// path, a regular file) its default under the home is used. The folders
// are looked up once for the session's environment and kept.
#pragma once

#include <string>

// $XDG_DOCUMENTS_DIR (environment, then user-dirs.dirs), else $HOME/Documents.
std::string UserFolderDocuments();

// $XDG_DATA_HOME, else $HOME/.local/share: where saved games live.
std::string UserFolderSavedGames();

// $XDG_CONFIG_HOME, else $HOME/.config: where configuration files live.
std::string UserFolderAppData();

// $XDG_STATE_HOME, else $HOME/.local/state: where the program's logs live.
std::string UserFolderState();

// The system version number the engine compares (major * 10 + minor of the
// Windows it was written for). This layer behaves as a current system, so
// every folder kind is offered.
int UserFolderSystemVersion();
