// File handles for reading times, and file time conversions.
#include "platform/FileTimes.h"

#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <string>

#include "platform/Files.h"
#include "platform/HandleObject.h"
#include "platform/Sync.h"

namespace {

// Seconds from 1601-01-01 to 1970-01-01.
constexpr int64_t kEpochGap = 11'644'473'600;
// A FILETIME counts 100 ns ticks, so ten million make a second.
constexpr int64_t kTicksPerSecond = 10'000'000;

// An open descriptor behind a HANDLE; deleting the handle closes it. It cannot be waited on, so
// Wait always answers WAIT_FAILED.
struct FileHandle final : HANDLE__
{
    explicit FileHandle(int descriptor) : fd(descriptor) {}
    ~FileHandle() override { ::close(fd); }
    DWORD Wait(DWORD) override { return WAIT_FAILED; }
    int fd;
};

// Joins the two 32-bit halves into one tick count, high half first.
uint64_t Ticks(const FILETIME& t)
{
    return (static_cast<uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
}

FILETIME FromTicks(uint64_t u)
{
    return FILETIME{static_cast<DWORD>(u), static_cast<DWORD>(u >> 32)};
}

// Days since 1970-01-01 to a civil date (proleptic Gregorian).
void CivilFromDays(int64_t z, int64_t* year, unsigned* month, unsigned* day)
{
    // Counting from 0000-03-01 puts each leap day at the end of its year. Eras are 400-year cycles
    // of 146097 days, and negative days round down. For z = 0: doe 135080, yoe 369, doy 306, mp
    // 10, giving 1970-01-01.
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    *day = doy - (153 * mp + 2) / 5 + 1;
    *month = mp < 10 ? mp + 3 : mp - 9;
    *year = static_cast<int64_t>(yoe) + era * 400 + (*month <= 2 ? 1 : 0);
}

} // namespace

FILETIME FileTimeFromUnix(int64_t seconds, int64_t nanoseconds)
{
    // Nanoseconds below 100 are dropped. A time before 1601 gives a negative count, which becomes
    // 0.
    const int64_t ticks = (seconds + kEpochGap) * kTicksPerSecond + nanoseconds / 100;
    return FromTicks(ticks < 0 ? 0 : static_cast<uint64_t>(ticks));
}

HANDLE CreateFileA(const char* path, DWORD access, DWORD, void*, DWORD disposition, DWORD, HANDLE)
{
    if (!path || access != GENERIC_READ || disposition != OPEN_EXISTING ||
        FileGetKind(path) != FilePathKind::File)
        return INVALID_HANDLE_VALUE;
    // A pipe in a save's place is refused, not waited on.
    const int fd = FileOpenRegularOnDisk(FileResolvePath(path));
    if (fd < 0)
        return INVALID_HANDLE_VALUE;
    return new FileHandle(fd);
}

BOOL GetFileTime(HANDLE file, FILETIME* creation, FILETIME* lastAccess, FILETIME* lastWrite)
{
    // INVALID_HANDLE_VALUE is no object, so it is turned to null before the cast. A handle of
    // another kind casts to null and fails.
    auto* handle = dynamic_cast<FileHandle*>(file == INVALID_HANDLE_VALUE ? nullptr : file);
    struct stat st{};
    if (!handle || ::fstat(handle->fd, &st) != 0)
        return FALSE;
    if (creation)
        *creation = FileTimeFromUnix(st.st_ctim.tv_sec, st.st_ctim.tv_nsec);
    if (lastAccess)
        *lastAccess = FileTimeFromUnix(st.st_atim.tv_sec, st.st_atim.tv_nsec);
    if (lastWrite)
        *lastWrite = FileTimeFromUnix(st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
    return TRUE;
}

BOOL FileTimeToLocalFileTime(const FILETIME* utc, FILETIME* local)
{
    if (!utc || !local)
        return FALSE;
    const uint64_t ticks = Ticks(*utc);
    // The tick count is turned back into whole seconds since 1970 so that localtime_r can give the
    // zone's offset at that instant.
    const time_t seconds = static_cast<time_t>(static_cast<int64_t>(ticks / kTicksPerSecond) - kEpochGap);
    struct tm parts{};
    if (!localtime_r(&seconds, &parts))
        return FALSE;
    // A westward offset can move a time near 1601 below zero; that is refused rather than wrapped.
    const int64_t shifted = static_cast<int64_t>(ticks) + static_cast<int64_t>(parts.tm_gmtoff) * kTicksPerSecond;
    if (shifted < 0)
        return FALSE;
    *local = FromTicks(static_cast<uint64_t>(shifted));
    return TRUE;
}

BOOL FileTimeToSystemTime(const FILETIME* time, SYSTEMTIME* out)
{
    if (!time || !out)
        return FALSE;
    const uint64_t ticks = Ticks(*time);
    // With the top bit set, the count would be negative as int64_t.
    if (ticks >> 63)
        return FALSE;
    const int64_t secondsSince1601 = static_cast<int64_t>(ticks / kTicksPerSecond);
    const int64_t days1601 = secondsSince1601 / 86400;
    const int64_t secondOfDay = secondsSince1601 % 86400;
    int64_t year = 0;
    unsigned month = 0;
    unsigned day = 0;
    // kEpochGap / 86400 is exactly 134774 days, so this yields days since 1970.
    CivilFromDays(days1601 - kEpochGap / 86400, &year, &month, &day);
    out->wYear = static_cast<WORD>(year);
    out->wMonth = static_cast<WORD>(month);
    // 1601-01-01 was a Monday.
    out->wDayOfWeek = static_cast<WORD>((days1601 + 1) % 7);
    out->wDay = static_cast<WORD>(day);
    out->wHour = static_cast<WORD>(secondOfDay / 3600);
    out->wMinute = static_cast<WORD>(secondOfDay / 60 % 60);
    out->wSecond = static_cast<WORD>(secondOfDay % 60);
    out->wMilliseconds = static_cast<WORD>(ticks / 10'000 % 1000);
    return TRUE;
}

LONG CompareFileTime(const FILETIME* a, const FILETIME* b)
{
    // A null pointer compares as time 0.
    const uint64_t x = a ? Ticks(*a) : 0;
    const uint64_t y = b ? Ticks(*b) : 0;
    return x < y ? -1 : x > y ? 1 : 0;
}
