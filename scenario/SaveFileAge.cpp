/*
 * Recognizes the game's automatic save names and orders save files by write time against a present
 * that never runs behind the newest of them. StampAfter checks one file name against one prefix,
 * and AutoSaveNameStamp tries the known prefixes on a path's file name. SaveFilesNow uses those
 * stamps with AutoSaveTimeNow's text to pick the present, and SaveFileOlder ranks times against
 * it.
 */
#include "scenario/SaveFileAge.h"

#include <cstdio>

#include "platform/Clock.h"
#include "platform/Files.h"
#include "platform/KernelSupport.h"

namespace {

const char* const kAutoSavePrefixes[] = {"auto", "abort", "etc"};
const char kExtension[] = ".sav";
constexpr size_t kStampDigits = 15;
constexpr size_t kTimeDigits = 14;

std::string StampAfter(const std::string& name, const char* prefix)
{
    const std::string lead = prefix;
    const size_t extension = sizeof(kExtension) - 1;
    // Exactly as the game spells them: a name in other letters, which the
    // file layer would open as well, is a copy the player made.
    if (name.size() != lead.size() + kStampDigits + extension || name.compare(0, lead.size(), lead) != 0 ||
        name.compare(lead.size() + kStampDigits, extension, kExtension) != 0)
        return {};
    // The name must be exactly prefix, 15 characters and ".sav", compared case-sensitively (23
    // characters with "auto"), and any non-digit among the 15 gives the empty result.
    const std::string stamp = name.substr(lead.size(), kStampDigits);
    for (char c : stamp)
        if (c < '0' || c > '9')
            return {};
    return stamp;
}

} // namespace

uint64_t SaveFileTimeValue(const FILETIME& time)
{
    return (uint64_t(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

bool SaveFileOlder(uint64_t a, uint64_t b, uint64_t now)
{
    // With now 100, a at 150 and b at 50, only a is ahead, so a counts as older; when both sit on
    // the same side the plain comparison decides.
    const bool aAhead = a > now;
    const bool bAhead = b > now;
    if (aAhead != bAhead)
        return aAhead;
    return a < b;
}

std::string AutoSaveNameStamp(const std::string& fileName, const char* prefix)
{
    std::string folder, name;
    FileSplitPath(fileName, &folder, &name);
    if (prefix != nullptr)
        return StampAfter(name, prefix);
    for (const char* own : kAutoSavePrefixes) {
        std::string stamp = StampAfter(name, own);
        if (!stamp.empty())
            return stamp;
    }
    return {};
}

std::string AutoSaveTimeNow()
{
    SYSTEMTIME now{};
    GetLocalTime(&now);
    char text[32];
    std::snprintf(text, sizeof text, "%04d%02d%02d%02d%02d%02d", now.wYear, now.wMonth, now.wDay, now.wHour,
                  now.wMinute, now.wSecond);
    return text;
}

uint64_t SaveFilesNow(const std::vector<FoundSaveFile>& files, uint64_t clockNow, const std::string& localNow)
{
    const FoundSaveFile* last = nullptr;
    std::string lastStamp;
    for (const FoundSaveFile& file : files) {
        const std::string stamp = AutoSaveNameStamp(file.path);
        // Stamps compare as text, which orders equal-length digit strings by value; a name whose
        // first 14 digits exceed localNow is skipped, and equal stamps go to the later write time.
        if (stamp.empty() || stamp.compare(0, kTimeDigits, localNow) > 0)
            continue;
        if (last == nullptr || stamp > lastStamp || (stamp == lastStamp && file.lastWrite > last->lastWrite)) {
            last = &file;
            lastStamp = stamp;
        }
    }
    // The result is never earlier than clockNow.
    return last != nullptr && last->lastWrite > clockNow ? last->lastWrite : clockNow;
}
