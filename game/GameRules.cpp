#include "game/GameRules.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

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

bool IsSeparator(char c)
{
    return c == '/' || c == '\\';
}

bool HasParentStep(const std::string& path)
{
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = start;
        while (end < path.size() && !IsSeparator(path[end]))
            ++end;
        if (path.compare(start, end - start, "..") == 0 && end - start == 2)
            return true;
        start = end + 1;
    }
    return false;
}

bool SameFolderText(const std::string& a, size_t length, const std::string& b)
{
    for (size_t i = 0; i < length; ++i) {
        const char x = a[i], y = b[i];
        if (IsSeparator(x) && IsSeparator(y))
            continue;
        if (x != y)
            return false;
    }
    return true;
}

} // namespace

std::string SaveFolderFile(const std::string& saveFolder, const std::string& requested)
{
    if (requested.empty() || HasParentStep(requested))
        return {};
    std::string folder = saveFolder;
    if (!folder.empty() && !IsSeparator(folder.back()))
        folder += '\\';
    const bool hasFolder = std::any_of(requested.begin(), requested.end(), IsSeparator) ||
                           requested.find(':') != std::string::npos;
    if (!hasFolder)
        return folder + requested;
    if (folder.empty() || requested.size() <= folder.size() ||
        !SameFolderText(folder, folder.size(), requested))
        return {};
    return requested;
}
