// AVGSaveLoadScreen: the full-screen page on which the player saves the
// running game into one of fifty slots (mode 0) or picks a save file to
// load (mode 1) among those slots, the ten quick saves and the automatic
// saves. Run blocks over the frame pump until the screen is closed; a file
// chosen for loading is left in GetChosenPath for the caller to load.
#pragma once

#include <cstdint>
#include <string>

#include "kernel/VeskObject.h"

class AVGSaveLoadScreen : public VeskObject {
public:
    AVGSaveLoadScreen() = default;

    // True when closed without choosing a file (always in save mode); false
    // when a file was chosen for loading (its full path in GetChosenPath).
    bool Run(int mode);

    const std::string& GetChosenPath() const { return m_path; }

private:
    std::string m_path;
};

// The full path of a file in the save folder (the bare name without one).
std::string SaveFolderFilePath(const std::string& name);

// The screen as the game's requests reach it: the full path of the file
// chosen for loading, or "" when it was closed without a choice.
std::string RunSaveLoadScreen(int32_t mode);
