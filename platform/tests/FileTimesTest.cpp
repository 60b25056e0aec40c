// File times, their conversions, file attributes and drive kinds.
#include "platform/FileTimes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <fstream>
#include <gtest/gtest.h>
#include <string>

#include "platform/DriveType.h"
#include "platform/FindFiles.h"
#include "platform/Sync.h"
#include "platform/tests/TempFolder.h"

namespace {

// Runs with the TZ given and puts the process's zone back afterwards.
class ZoneScope
{
public:
    // Sets TZ and calls tzset so that mktime and the layer's local-time conversions in this
    // process use the given zone until the scope ends.
    explicit ZoneScope(const char* zone)
    {
        const char* old = std::getenv("TZ");
        // Kept apart from old_ so that a TZ that was unset is unset again, rather than set to an
        // empty value, which is a different setting.
        hadOld_ = old != nullptr;
        if (old)
            old_ = old;
        setenv("TZ", zone, 1);
        tzset();
    }
    ~ZoneScope()
    {
        if (hadOld_)
            setenv("TZ", old_.c_str(), 1);
        else
            unsetenv("TZ");
        // Without this tzset, the restored TZ would not take effect for later tests until
        // something else called tzset.
        tzset();
    }

private:
    bool hadOld_ = false;
    std::string old_;
};

TEST(FileTimes, ANoonFileReadsNoonInEveryZoneWinterAndSummer)
{
    TempFolder folder;
    const std::string path = folder.File("qsave01.sav");
    std::ofstream(path) << "x";
    struct Case
    {
        const char* zone;
        int month;
    };
    const Case cases[] = {{"UTC", 1}, {"UTC", 7}, {"Asia/Tokyo", 1}, {"Asia/Tokyo", 7},
                          {"America/New_York", 1}, {"America/New_York", 7}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.zone << " month " << c.month);
        ZoneScope zone(c.zone);
        struct tm noon{};
        noon.tm_year = 2026 - 1900;
        noon.tm_mon = c.month - 1;
        noon.tm_mday = 15;
        noon.tm_hour = 12;
        // -1 lets mktime decide whether daylight time applies, so July 15 in New York is taken as
        // daylight-time noon and January 15 as standard-time noon.
        noon.tm_isdst = -1;
        const time_t when = mktime(&noon);
        const struct timespec times[2] = {{when, 0}, {when, 0}};
        // Sets both the access and the modification times to that instant, to the nanosecond field
        // 0.
        ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);

        HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(file, INVALID_HANDLE_VALUE);
        FILETIME written{}, local{};
        // The last of the three times is the last write time, the one utimensat set above.
        ASSERT_TRUE(GetFileTime(file, nullptr, nullptr, &written));
        CloseHandle(file);
        // Noon is checked as one instant first, then again after conversion back into the zone.
        // This catches an offset applied twice or a daylight hour lost in either direction.
        const FILETIME expected = FileTimeFromUnix(when, 0);
        EXPECT_EQ(CompareFileTime(&written, &expected), 0);
        ASSERT_TRUE(FileTimeToLocalFileTime(&written, &local));
        SYSTEMTIME st{};
        ASSERT_TRUE(FileTimeToSystemTime(&local, &st));
        EXPECT_EQ(st.wYear, 2026);
        EXPECT_EQ(st.wMonth, c.month);
        EXPECT_EQ(st.wDay, 15);
        EXPECT_EQ(st.wHour, 12);
        EXPECT_EQ(st.wMinute, 0);
        EXPECT_EQ(st.wSecond, 0);
    }
}

TEST(FileTimes, CalendarOfKnownInstants)
{
    // 1601-01-01 was a Monday, 1970-01-01 a Thursday; 2000-02-29 12:34:56.789
    // is 951827696 seconds after 1970 (worked with date -d).
    struct Case
    {
        const char* name;
        FILETIME time;
        SYSTEMTIME expected;
    };
    const FILETIME leap = FileTimeFromUnix(951827696, 789'000'000);
    // The SYSTEMTIME fields are in the order year, month, day of week (0 for Sunday), day, hour,
    // minute, second, millisecond. So the 1, 4 and 2 in the third place are Monday, Thursday and
    // Tuesday.
    const Case cases[] = {
        {"origin", {0, 0}, {1601, 1, 1, 1, 0, 0, 0, 0}},
        {"1970", FileTimeFromUnix(0, 0), {1970, 1, 4, 1, 0, 0, 0, 0}},
        {"leap day", leap, {2000, 2, 2, 29, 12, 34, 56, 789}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SYSTEMTIME st{};
        ASSERT_TRUE(FileTimeToSystemTime(&c.time, &st));
        EXPECT_EQ(st.wYear, c.expected.wYear);
        EXPECT_EQ(st.wMonth, c.expected.wMonth);
        EXPECT_EQ(st.wDayOfWeek, c.expected.wDayOfWeek);
        EXPECT_EQ(st.wDay, c.expected.wDay);
        EXPECT_EQ(st.wHour, c.expected.wHour);
        EXPECT_EQ(st.wMinute, c.expected.wMinute);
        EXPECT_EQ(st.wSecond, c.expected.wSecond);
        EXPECT_EQ(st.wMilliseconds, c.expected.wMilliseconds);
    }
    // FILETIME is low word then high word, so this count has its top bit set (2^63 or more), and
    // the conversion is expected to refuse it.
    const FILETIME huge{0, 0x80000000u};
    SYSTEMTIME st{};
    EXPECT_FALSE(FileTimeToSystemTime(&huge, &st));
    // a has the larger low word (5 against 4) but the smaller high word (1 against 2), so it must
    // compare as earlier.
    const FILETIME a{5, 1}, b{4, 2};
    EXPECT_EQ(CompareFileTime(&a, &b), -1) << "the high word counts first";
    EXPECT_EQ(CompareFileTime(&b, &a), 1);
    EXPECT_EQ(CompareFileTime(&a, &a), 0);
}

TEST(FileTimes, OnlyAnExistingFileOpensAndOnlyForReading)
{
    TempFolder folder;
    const std::string path = folder.File("a.sav");
    std::ofstream(path) << "x";
    // A folder is not opened as a file, even for reading.
    EXPECT_EQ(CreateFileA(folder.path().string().c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr),
              INVALID_HANDLE_VALUE);
    EXPECT_EQ(CreateFileA((path + "x").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr),
              INVALID_HANDLE_VALUE);
    // Only reading is offered. Writing an existing, writable file is still refused.
    EXPECT_EQ(CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr), INVALID_HANDLE_VALUE);
    EXPECT_FALSE(GetFileTime(INVALID_HANDLE_VALUE, nullptr, nullptr, nullptr));
}

TEST(FileAttributes, ReadOnlyMeansNotWritableByThisUser)
{
    TempFolder folder;
    const std::string path = folder.File("a.sav");
    std::ofstream(path) << "x";
    // A fresh file that this user can write carries no other attribute.
    EXPECT_EQ(GetFileAttributesA(path.c_str()), FILE_ATTRIBUTE_NORMAL);
    EXPECT_EQ(GetFileAttributesA(folder.path().string().c_str()), FILE_ATTRIBUTE_DIRECTORY);
    // A file's attribute is its owner's write bit, for the superuser too.
    chmod(path.c_str(), 0444);
    EXPECT_EQ(GetFileAttributesA(path.c_str()), FILE_ATTRIBUTE_READONLY);
    if (geteuid() != 0) {
        chmod(folder.path().string().c_str(), 0555);
        EXPECT_EQ(GetFileAttributesA(folder.path().string().c_str()), FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY);
        // Gives the folder back its write bit so the temporary folder can be removed afterwards.
        chmod(folder.path().string().c_str(), 0755);
    } else if (access("/proc/1", W_OK) != 0) {
        // The superuser writes past permissions; a folder it cannot write
        // still shows read-only.
        EXPECT_EQ(GetFileAttributesA("/proc/1"), FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY);
    } else {
        GTEST_SKIP() << "no folder here that this user (the superuser) cannot write";
    }
}

TEST(DriveType, OnlyAbsolutePathsOnLocalFixedMountsAreFixed)
{
    // The same mount point appears twice; the expected RAMDISK for "/srv/a b" shows the later
    // entry (tmpfs) wins. Only the vfat mount at /media/usb carries true, and only it reads
    // removable.
    SetMountsForTesting({{"/", "ext4", false},
                         {"/media/usb", "vfat", true},
                         {"/media/usb/inner", "ext4", false},
                         {"/run/user/1000", "tmpfs", false},
                         {"/mnt/share", "nfs4", false},
                         {"/mnt/disc", "iso9660", false},
                         {"/proc", "proc", false},
                         {"/srv/a b", "xfs", false},
                         {"/srv/a b", "tmpfs", false}});
    struct Case
    {
        const char* path;
        UINT expected;
    };
    const Case cases[] = {
        {"/home/player/save", DRIVE_FIXED},
        {"/media/usb/save", DRIVE_REMOVABLE},
        {"/media/usbstick/save", DRIVE_FIXED},
        {"/media/usb/inner/save", DRIVE_FIXED},
        {"/run/user/1000/save", DRIVE_RAMDISK},
        {"/mnt/share/save", DRIVE_REMOTE},
        {"/mnt/disc", DRIVE_CDROM},
        {"/proc/self", DRIVE_UNKNOWN},
        {"/srv/a b/save", DRIVE_RAMDISK},
        {"C:", DRIVE_NO_ROOT_DIR},
        {"C:\\save", DRIVE_NO_ROOT_DIR},
        {"save\\", DRIVE_NO_ROOT_DIR},
        {"", DRIVE_NO_ROOT_DIR},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(GetDriveTypeA(c.path), c.expected);
    }
    EXPECT_EQ(GetDriveTypeA(nullptr), DRIVE_NO_ROOT_DIR);
    // Clears the mount table set above so that later tests see none of these mounts.
    SetMountsForTesting({});
}

} // namespace
