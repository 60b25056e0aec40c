#include "game/GameRules.h"

#include <algorithm>
#include <cstdio>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/FindFiles.h"
#include "platform/GamePath.h"
#include "platform/KernelSupport.h"
#include "platform/SessionEnd.h"
#include "scenario/DamagedCopyName.h"
#include "scenario/SaveFileAge.h"
#include "screens/SaveSlotRules.h"

int32_t QuickSaveSlot(const char* parameter)
{
    int64_t value = 0;
    bool negative = false;
    const char* p = parameter != nullptr ? parameter : "";
    while (*p == ' ' || (*p >= '\t' && *p <= '\r'))
        ++p;
    if (*p == '+' || *p == '-')
        negative = *p++ == '-';
    for (; *p >= '0' && *p <= '9'; ++p) {
        value = value * 10 + (*p - '0');
        if (value > int64_t{INT32_MAX} + 1)
            value = int64_t{INT32_MAX} + 1;
    }
    if (negative)
        value = -value;
    value = std::clamp<int64_t>(value, INT32_MIN, INT32_MAX);
    return value == 0 ? 1 : static_cast<int32_t>(value);
}

std::string QuickSaveFileName(int32_t slot)
{
    char name[32];
    std::snprintf(name, sizeof name, "qsave%02d.sav", slot);
    return name;
}

bool IsQuickSaveThere(DWORD attributes)
{
    return attributes != INVALID_FILE_ATTRIBUTES &&
           (attributes & (FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_DIRECTORY)) == 0;
}

int32_t NextExitCount(int32_t count)
{
    return static_cast<int32_t>(std::min<int64_t>(int64_t{count} + 1, 9999));
}

std::string FormatGameUid(const FILETIME& time)
{
    char text[17];
    std::snprintf(text, sizeof text, "%08X%08X", time.dwLowDateTime, time.dwHighDateTime);
    return text;
}

std::string AliasName(const void* bytes, size_t size)
{
    if (bytes == nullptr)
        return {};
    const char* text = static_cast<const char*>(bytes);
    const size_t limit = std::min<size_t>(size, 255);
    const void* nul = std::memchr(text, '\0', limit);
    return std::string(text, nul != nullptr ? static_cast<const char*>(nul) - text : limit);
}

int32_t ClampTextSizeAdjust(int32_t value)
{
    return std::clamp(value, -5, 5);
}

namespace {

bool IsParentStep(const std::string& step)
{
    return step == "..";
}

// The steps of a path between its separators, empty and "." steps left out.
std::vector<std::string> SplitSteps(const std::string& path)
{
    bool absolute = false;
    std::vector<std::string> steps = GamePathNames(path, &absolute);
    steps.erase(std::remove(steps.begin(), steps.end(), "."), steps.end());
    return steps;
}

// A path with its ".." steps applied to the steps before them; a ".." with
// nothing before it stays.
std::vector<std::string> NormalSteps(const std::string& path)
{
    std::vector<std::string> steps;
    for (std::string& step : SplitSteps(path)) {
        if (IsParentStep(step) && !steps.empty() && !IsParentStep(steps.back()))
            steps.pop_back();
        else
            steps.push_back(std::move(step));
    }
    return steps;
}

} // namespace

std::string SaveFolderFile(const std::string& saveFolder, const std::string& requested)
{
    if (requested.empty() || IsParentStep(requested))
        return {};
    // A folder that ends in half a character names no folder: a separator
    // after it would become part of its last name.
    std::string folder = saveFolder;
    if (!GamePathAddSeparator(folder))
        return {};
    const bool hasFolder = GamePathLastSeparator(requested) != std::string::npos ||
                           requested.find(':') != std::string::npos;
    if (!hasFolder)
        return folder + requested;
    if (folder.empty())
        return {};
    // Both paths compared with their "." and ".." steps applied, so that a
    // folder typed with ".." (as the request's paths then are) still holds
    // its files. Once inside the folder no ".." step is taken: what is
    // opened is the folder as typed followed by the steps below it.
    const bool absolute = GamePathIsSeparator(static_cast<unsigned char>(folder.front()));
    if (absolute != GamePathIsSeparator(static_cast<unsigned char>(requested.front())))
        return {};
    const std::vector<std::string> folderSteps = NormalSteps(folder);
    std::vector<std::string> steps;
    std::string below;
    bool inside = false;
    for (std::string& step : SplitSteps(requested)) {
        if (inside) {
            if (IsParentStep(step))
                return {};
            below += (below.empty() ? "" : "\\") + step;
            continue;
        }
        if (IsParentStep(step) && !steps.empty() && !IsParentStep(steps.back()))
            steps.pop_back();
        else
            steps.push_back(std::move(step));
        inside = steps == folderSteps;
    }
    if (!inside || below.empty())
        return {};
    return folder + below;
}

namespace {

// A quick save's name for any slot a request may name: "qsave", the
// slot's number as "%02d" writes it, ".sav".
bool IsQuickSaveName(const std::string& name)
{
    const size_t prefix = 5;
    const size_t extension = 4;
    if (name.size() <= prefix + extension)
        return false;
    const std::string number = name.substr(prefix, name.size() - prefix - extension);
    if (number.size() > 11 || number.find_first_not_of("-0123456789") != std::string::npos)
        return false;
    const long long slot = std::strtoll(number.c_str(), nullptr, 10);
    if (slot < INT32_MIN || slot > INT32_MAX)
        return false;
    return name == QuickSaveFileName(static_cast<int32_t>(slot));
}

} // namespace

bool IsSettingsFolderFileName(const std::string& name)
{
    return name == "config.cfg";
}

bool IsSaveFolderFileName(const std::string& name)
{
    if (name == "gsave.dat" || IsDamagedCopyName(name, "gsave.dat"))
        return true;
    if (!AutoSaveNameStamp(name).empty() || IsQuickSaveName(name))
        return true;
    for (int32_t page = 0; page < kSavePageCountSave; ++page)
        for (int32_t slot = 0; slot < kSaveSlotsPerPage; ++slot)
            if (name == SaveSlotFileName(page, slot))
                return true;
    return false;
}

bool IsLogFileName(const std::string& name)
{
    return name == "system.log" || name == "device.log";
}

bool IsStateFolderFileName(const std::string& name)
{
    return platform_session_end::IsRecordName(name) || IsLogFileName(name);
}

bool IsWorkingFolderFileName(const std::string& name, bool settingsKeptThere)
{
    if (name == "debug.txt")
        return true;
    return settingsKeptThere && (IsSettingsFolderFileName(name) || IsLogFileName(name));
}
