// The save screen's numbering and texts as plain functions, shared by the
// screen, its slots and the data tool's slot listing: which file and number
// each slot of each page has, the page the screen opens on, the order of the
// automatic saves, the slot's date text and the title's style by length.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "kernel/VeskGUID.h"
#include "platform/Win32Types.h"
#include "scenario/SaveFileAge.h"

inline constexpr int32_t kSavePageCount = 7;      // pages in load mode
inline constexpr int32_t kSavePageCountSave = 5;  // pages in save mode
inline constexpr int32_t kSaveSlotsPerPage = 10;
inline constexpr int32_t kQuickSavePage = 5;
inline constexpr int32_t kAutoSavePage = 6;

// The file name of slot s (0-9) on page 0-5 ("save%02d.sav" or
// "qsave%02d.sav"); "" for the automatic-save page.
std::string SaveSlotFileName(int32_t page, int32_t slot);
// The number a slot shows: page * 10 + slot + 1, 0 on the automatic page.
int32_t SaveSlotNumber(int32_t page, int32_t slot);
// The page the screen opens on for the remembered slot number: its page
// for 1-50, else page 0 (nothing remembered, or a damaged global save).
int32_t SaveScreenStartPage(int32_t lastSave);

// The automatic saves newest first, now being the present as a file time
// (one number; SaveFilesNow gives it): a file written later than now
// counts as older than every other (SaveFileOlder) and goes to the end;
// files written at the same instant all stay, the greater path first.
std::vector<std::string> OrderAutoSaves(std::vector<FoundSaveFile> files, uint64_t now);

// "MM月DD日hh時mm分" of a file time in local time; "" when it cannot be
// converted.
std::string SaveSlotDateText(const FILETIME& lastWrite);

// The title's style by its length in bytes: the body set and how many
// pixels below the title's rectangle it is drawn.
struct SlotTitleStyle {
    GUID bodySet;
    int32_t dy;
};
SlotTitleStyle ChooseSlotTitleStyle(size_t bytes);
