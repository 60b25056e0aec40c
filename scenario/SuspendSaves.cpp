#include "scenario/SuspendSaves.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "kernel/VeskDiagnostics.h"
#include "kernel/VeskGlobals.h"
#include "platform/Files.h"
#include "platform/FindFiles.h"
#include "scenario/IGScPlayer.h"
#include "scenario/SaveDataFile.h"
#include "scenario/SaveFileAge.h"

namespace {

// The kind text of a suspend save, which also begins its name.
const char kPrefix[] = "abort";

// How a name ranks before its stamp counts: no stamp, a stamp later than
// now, a stamp up to now.
int Rank(const std::string& stamp, const std::string& now)
{
    if (stamp.empty())
        return 0;
    return stamp.compare(0, now.size(), now) > 0 ? 1 : 2;
}

struct Found {
    std::string path;
    FILETIME written;
};

// This account's own suspend saves in the player's save folder that it can
// read: another account's file in a folder it shares is not this player's
// game, whatever its name and header.
std::vector<Found> ListSuspendSaves(IGScPlayer* player)
{
    std::vector<Found> saves;
    if (player == nullptr)
        return saves;
    SaveFileEntry entry{};
    player->BeginFindSaveFiles(kPrefix);
    while (player->FindNextSaveFile(&entry))
        if (FileIsOwnFile(entry.path))
            saves.push_back({entry.path, entry.lastWriteTime});
    player->EndFindSaveFiles();
    return saves;
}

// This account's own files in a folder (with its separator) under a name
// the game gives a suspend save (one recording a time), full paths in
// listing order.
std::vector<std::string> StampedSaveNamesIn(const std::string& folder)
{
    std::vector<std::string> paths;
    WIN32_FIND_DATAA found;
    HANDLE h = FindFirstFileA((folder + "*.sav").c_str(), &found);
    if (h == INVALID_HANDLE_VALUE)
        return paths;
    do {
        const std::string path = folder + found.cFileName;
        if (!SuspendSaveStamp(found.cFileName).empty() && FileIsOwnFile(path.c_str()))
            paths.push_back(path);
    } while (FindNextFileA(h, &found));
    FindClose(h);
    return paths;
}

// The index of the newest, or saves.size() when there are none.
size_t NewestOf(const std::vector<Found>& saves)
{
    const std::string now = AutoSaveTimeNow();
    size_t newest = saves.size();
    for (size_t i = 0; i < saves.size(); ++i)
        if (newest == saves.size() || IsNewerSuspendSave(saves[i].path, saves[newest].path, now))
            newest = i;
    return newest;
}

} // namespace

std::string SuspendSaveStamp(const std::string& fileName)
{
    return AutoSaveNameStamp(fileName, kPrefix);
}

bool IsNewerSuspendSave(const std::string& a, const std::string& b, const std::string& now)
{
    const std::string stampA = SuspendSaveStamp(a);
    const std::string stampB = SuspendSaveStamp(b);
    const int rankA = Rank(stampA, now);
    const int rankB = Rank(stampB, now);
    if (rankA != rankB)
        return rankA > rankB;
    if (stampA != stampB)
        return stampA > stampB;
    return a > b;
}

std::string NewestSuspendSave(IGScPlayer* player, FILETIME* time)
{
    const std::vector<Found> saves = ListSuspendSaves(player);
    const size_t newest = NewestOf(saves);
    if (newest == saves.size())
        return {};
    if (time != nullptr)
        *time = saves[newest].written;
    return saves[newest].path;
}

std::string NewestSuspendSaveIn(IGScPlayer* player, const std::string& folder)
{
    std::vector<Found> saves;
    if (player == nullptr || folder.empty())
        return {};
    for (const std::string& path : StampedSaveNamesIn(folder)) {
        SaveDataHeader header;
        if (SUCCEEDED(player->ReadSaveInfoFile(path.c_str(), &header, nullptr, nullptr)) &&
            SaveHeaderKind(header) == kPrefix)
            saves.push_back({path, FILETIME{0, 0}});
    }
    const size_t newest = NewestOf(saves);
    return newest == saves.size() ? std::string() : saves[newest].path;
}

std::string UnreadableSuspendSaveIn(const std::string& folder)
{
    if (folder.empty())
        return {};
    std::vector<Found> unreadable;
    for (const std::string& path : StampedSaveNamesIn(folder)) {
        if (FILE* file = FileOpen(path.c_str(), "rb"))
            std::fclose(file);
        else
            unreadable.push_back({path, FILETIME{0, 0}});
    }
    const size_t newest = NewestOf(unreadable);
    return newest == unreadable.size() ? std::string() : unreadable[newest].path;
}

int DeleteOlderSuspendSaves(IGScPlayer* player)
{
    // Only the game's own names: a copy the player made of a suspend save
    // (its name records no time) is theirs to keep, however old.
    std::vector<Found> saves = ListSuspendSaves(player);
    saves.erase(std::remove_if(saves.begin(), saves.end(),
                               [](const Found& save) { return SuspendSaveStamp(save.path).empty(); }),
                saves.end());
    const size_t newest = NewestOf(saves);
    int deleted = 0;
    for (size_t i = 0; i < saves.size(); ++i) {
        if (i == newest)
            continue;
        if (DeleteFileA(saves[i].path.c_str())) {
            ++deleted;
            WriteLog(SystemLog, "suspend save: %s deleted; %s is newer", saves[i].path.c_str(),
                     saves[newest].path.c_str());
        }
    }
    return deleted;
}
