// Reading a file's times and turning file times into calendar times, for
// the quick-save captions of the game's menu bar. Paths are CP932 game
// paths as in Files.h.
#pragma once

#include <cstdint>

#include "platform/Clock.h"
#include "platform/FindFiles.h"
#include "platform/Win32Types.h"

#define GENERIC_READ 0x80000000u
#define GENERIC_WRITE 0x40000000u
#define OPEN_EXISTING 3u

// Opens an existing file for reading (GENERIC_READ, OPEN_EXISTING; the
// sharing mode is not enforced here). Anything else, a folder, a named
// pipe (refused without waiting on it) or a file that cannot be read gives
// INVALID_HANDLE_VALUE. CloseHandle closes it.
HANDLE CreateFileA(const char* path, DWORD access, DWORD shareMode, void* security, DWORD disposition,
                   DWORD flags, HANDLE templateFile);
// Creation (the last status change here), last access and last write time
// of an open file, in UTC; any of the outputs may be null.
BOOL GetFileTime(HANDLE file, FILETIME* creation, FILETIME* lastAccess, FILETIME* lastWrite);

// UTC to local time with the offset the local time zone has at that
// instant (summer time included).
BOOL FileTimeToLocalFileTime(const FILETIME* utc, FILETIME* local);
// The calendar date and time of a file time; FALSE for times past the
// signed 64-bit range.
BOOL FileTimeToSystemTime(const FILETIME* time, SYSTEMTIME* out);
// -1, 0 or 1 as a is before, equal to or after b.
LONG CompareFileTime(const FILETIME* a, const FILETIME* b);

// The file time of a POSIX time (seconds and nanoseconds since 1970 UTC);
// times before 1601 give 0.
FILETIME FileTimeFromUnix(int64_t seconds, int64_t nanoseconds);
