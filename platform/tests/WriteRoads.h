// The two roads by which the file layer writes a whole file at a name, for
// the tests that ask what each leaves there: the file replaced with its
// bytes (FileReplace, as the saves and settings are written), and a fresh
// file opened with a "w" mode and written into (FileOpen, as the logs and
// the check's report are). Each writes "new"; true when it was written.
#pragma once

#include <cstdio>
#include <string>

#include "platform/Files.h"

struct WriteRoad
{
    const char* name;
    bool (*write)(const std::string& path);
};

inline bool ReplaceWithNew(const std::string& path)
{
    return FileReplace(path.c_str(), "new", 3);
}

inline bool OpenAndWriteNew(const std::string& path)
{
    std::FILE* f = FileOpen(path.c_str(), "wb");
    if (f == nullptr)
        return false;
    const bool written = std::fwrite("new", 1, 3, f) == 3;
    return std::fclose(f) == 0 && written;
}

inline constexpr WriteRoad kWriteRoads[] = {
    {"replaced", &ReplaceWithNew},
    {"opened for writing", &OpenAndWriteNew},
};
