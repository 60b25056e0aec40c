/*
 * Answers the save screen's numbering, ordering, date text and title-style questions as separate
 * pure functions that share no state, so each can be called alone in any order.
 */
#include "screens/SaveSlotRules.h"

#include <algorithm>
#include <cstdio>

#include "game/GameFontSets.h"
#include "platform/FileTimes.h"
#include "scenario/SaveFileAge.h"

std::string SaveSlotFileName(int32_t page, int32_t slot)
{
    char name[32];
    // Pages 0-4 number their files across pages: page 2, slot 3 gives 2 * 10 + 3 + 1 = 24, so
    // "save24.sav". The quick-save page numbers by slot alone, and any other page gives "". The
    // slot itself is not range-checked.
    if (page >= 0 && page < kQuickSavePage)
        std::snprintf(name, sizeof name, "save%02d.sav", int(page * kSaveSlotsPerPage + slot + 1));
    else if (page == kQuickSavePage)
        std::snprintf(name, sizeof name, "qsave%02d.sav", int(slot + 1));
    else
        return {};
    return name;
}

int32_t SaveSlotNumber(int32_t page, int32_t slot)
{
    // The quick-save page is numbered too: page 5, slot 0 gives 51.
    if (page < 0 || page >= kAutoSavePage)
        return 0;
    return page * kSaveSlotsPerPage + slot + 1;
}

int32_t SaveScreenStartPage(int32_t lastSave)
{
    // Only the fifty save slots have a page of their own to open on.
    if (lastSave < 1 || lastSave > kSavePageCountSave * kSaveSlotsPerPage)
        return 0;
    // For example, 24 gives 23 / 10 = page 2, and 50 gives page 4.
    return (lastSave - 1) / kSaveSlotsPerPage;
}

std::vector<std::string> OrderAutoSaves(std::vector<FoundSaveFile> files, uint64_t now)
{
    std::sort(files.begin(), files.end(), [now](const FoundSaveFile& a, const FoundSaveFile& b) {
        // Sorts newest first: a goes before b when b is the older one. Equal times fall back to
        // the path, so the order stays strict and the result is deterministic.
        if (a.lastWrite != b.lastWrite)
            return SaveFileOlder(b.lastWrite, a.lastWrite, now);
        return a.path > b.path;
    });
    std::vector<std::string> paths;
    paths.reserve(files.size());
    for (auto& f : files)
        paths.push_back(std::move(f.path));
    return paths;
}

std::string SaveSlotDateText(const FILETIME& lastWrite)
{
    FILETIME local{};
    SYSTEMTIME t{};
    if (!FileTimeToLocalFileTime(&lastWrite, &local) || !FileTimeToSystemTime(&local, &t))
        return {};
    char text[64];
    std::snprintf(text, sizeof text, "%02d月%02d日%02d時%02d分", int(t.wMonth), int(t.wDay), int(t.wHour),
                  int(t.wMinute));
    return text;
}

SlotTitleStyle ChooseSlotTitleStyle(size_t bytes)
{
    // Up to 16 bytes uses the 16 set at offset 0; 17 to 22 uses the 12 set, 2 pixels down;
    // anything longer uses the 10 set, 6 pixels down.
    if (bytes <= 16)
        return {GUID_GothicSet16, 0};
    if (bytes <= 22)
        return {GUID_GothicSet12, 2};
    return {GUID_GothicSet10, 6};
}
