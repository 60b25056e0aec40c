/*
 * Finds the save files the menu bar offers besides the quick slots. MenubarSavePath turns a bare
 * name into a path in the save folder, or in the folder a test has set. The two suspend-save
 * lookups pass the player or that folder on to SuspendSaves. LastAutoSaveFileName lists the
 * player's "autosave" files and returns the one the game tree names as its last, provided its info
 * file carries the current game's uid.
 */
#include "screens/MenubarSaveFiles.h"

#include <cstring>
#include <map>

#include "game/GameRequests.h"
#include "game/GameScenarioPlayer.h"
#include "scenario/IGScPlayer.h"
#include "scenario/SuspendSaves.h"
#include "storage/IGCDBNode.h"

namespace {

// The folder tests set; a function-local static, so it exists on first use, and empty means the
// game's own folder is used.
std::string& TestFolder()
{
    static std::string folder;
    return folder;
}

// The String at path, and whether it is there as a String.
bool StringAt(IGCDBNode* tree, const char* path, std::string* out)
{
    // A null tree reads the same as a missing item: false, and out is left as it was.
    IGCDBData* item = tree != nullptr ? tree->GetData(path) : nullptr;
    if (item == nullptr || item->GetType() != CDB_TYPE_STRING)
        return false;
    // A String item whose text is null still counts as present and reads as "".
    const char* text = static_cast<IGCDBDataString*>(item)->Get();
    *out = text != nullptr ? text : "";
    return true;
}

} // namespace

std::string MenubarSavePath(const std::string& name)
{
    const std::string& folder = TestFolder();
    // The test folder wins and is joined without a separator, so it must end with one: "t/" +
    // "a.sav" gives "t/a.sav".
    if (!folder.empty())
        return folder + name;
    // No save folder: the bare name would be a file of the working folder.
    return GameHasNoSaveFolder() ? std::string() : GameSaveFolder() + name;
}

void SetMenubarSaveFolderForTesting(const std::string& folder)
{
    TestFolder() = folder;
}

std::string SuspendSaveFileName(FILETIME* time)
{
    return NewestSuspendSave(GetScenarioPlayer(), time);
}

std::string UnreadableSuspendSaveFileName()
{
    // An empty name gives the folder itself, or empty when the game has no save folder.
    return UnreadableSuspendSaveIn(MenubarSavePath(""));
}

std::string LastAutoSaveFileName(FILETIME* time)
{
    IGScPlayer* player = GetScenarioPlayer();
    if (player == nullptr)
        return {};
    // Keyed by path, so a path reported twice keeps the last write time seen.
    std::map<std::string, FILETIME> saves;
    SaveFileEntry entry{};
    // Begin, FindNext and End run in this order, and End runs only after the search has run out.
    player->BeginFindSaveFiles("autosave");
    while (player->FindNextSaveFile(&entry))
        saves[entry.path] = entry.lastWriteTime;
    player->EndFindSaveFiles();

    IGCDBNode* game = player->GetGameNode();
    std::string uid;
    // A tree without a uid leaves uid empty.
    StringAt(game, "game/uid", &uid);
    std::string name;
    // Paths are compared as exact strings, so the tree's bare file name is made a full save-folder
    // path first; with no name in the tree, wanted stays empty.
    const std::string wanted = StringAt(game, "game/lastautosave/filename", &name) ? MenubarSavePath(name) : "";
    for (const auto& [path, written] : saves) {
        if (path != wanted)
            continue;
        ref_ptr<IGCDBNode> info;
        SaveDataHeader header;
        // A save whose info file fails to read, or gives no node, is skipped rather than ending
        // the search.
        if (FAILED(player->ReadSaveInfoFile(path.c_str(), &header, nullptr, info.ReleaseAndGetAddressOf())) ||
            !info.IsValid())
            continue;
        std::string savedUid;
        // The save must carry a uid, and it must equal the current game's.
        if (!StringAt(info.Get(), "game/uid", &savedUid) || savedUid != uid)
            continue;
        // time is written only for a match.
        if (time != nullptr)
            *time = written;
        return path;
    }
    // No match: empty, and time is left untouched.
    return {};
}
