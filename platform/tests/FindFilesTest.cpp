#include "platform/FindFiles.h"
#include "platform/Files.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/Cp932.h"
#include "platform/tests/TempFolder.h"
#include "tests/support/DesktopNames.h"

namespace {

std::vector<std::string> ListAll(const std::string& pattern)
{
    std::vector<std::string> names;
    WIN32_FIND_DATAA data;
    HANDLE h = FindFirstFileA(pattern.c_str(), &data);
    if (h == INVALID_HANDLE_VALUE)
        return names;
    do {
        names.push_back(data.cFileName);
    } while (FindNextFileA(h, &data));
    EXPECT_FALSE(FindNextFileA(h, &data)) << "the end stays the end";
    EXPECT_TRUE(FindClose(h));
    return names;
}

} // namespace

TEST(FindFiles, ListsMatchingRegularFilesInByteOrderRegardlessOfCase)
{
    TempFolder dir;
    for (const char* name : {"b.sav", "A.SAV", "c.Sav", "a.sav.bak", "note.txt", "zsav"})
        dir.Write(name, "x");
    std::filesystem::create_directory(dir.path() / "folder.sav");
    const std::vector<std::string> expected{"A.SAV", "b.sav", "c.Sav"};
    EXPECT_EQ(ListAll(dir.path().string() + "/*.sav"), expected);
    EXPECT_EQ(ListAll(dir.path().string() + "\\*.SAV"), expected);
    EXPECT_EQ(ListAll(dir.path().string() + "/?.sav"), expected);
}

TEST(FindFiles, NothingToListGivesInvalidHandle)
{
    TempFolder dir;
    WIN32_FIND_DATAA data;
    EXPECT_EQ(FindFirstFileA((dir.path().string() + "/*.sav").c_str(), &data), INVALID_HANDLE_VALUE);
    EXPECT_EQ(FindFirstFileA((dir.path().string() + "/missing/*.sav").c_str(), &data),
              INVALID_HANDLE_VALUE);
    EXPECT_FALSE(FindClose(INVALID_HANDLE_VALUE));
}

TEST(FindFiles, WriteTimeCountsFrom1601In100Nanoseconds)
{
    TempFolder dir;
    dir.Write("t.sav", "x");
    // 2001-01-01 00:00:00 UTC is 978307200 s after 1970 and 11644473600 s
    // separate 1601 from 1970.
    const std::filesystem::path file = dir.path() / "t.sav";
    struct timespec times[2] = {{978307200, 0}, {978307200, 500}};
    ASSERT_EQ(utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
    WIN32_FIND_DATAA data;
    HANDLE h = FindFirstFileA((dir.path().string() + "/*.sav").c_str(), &data);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    const uint64_t ticks = (uint64_t{data.ftLastWriteTime.dwHighDateTime} << 32) | data.ftLastWriteTime.dwLowDateTime;
    EXPECT_EQ(ticks, (978307200ull + 11644473600ull) * 10'000'000ull + 5);
    EXPECT_EQ(data.nFileSizeLow, 1u);
    FindClose(h);
}

TEST(FindFiles, DeleteRemovesFilesOnlyAndAttributesTellKinds)
{
    TempFolder dir;
    dir.Write("gone.sav", "x");
    std::filesystem::create_directory(dir.path() / "sub");
    const std::string file = dir.File("GONE.SAV"), sub = dir.File("sub");
    EXPECT_EQ(GetFileAttributesA(file.c_str()), FILE_ATTRIBUTE_NORMAL);
    EXPECT_EQ(GetFileAttributesA(sub.c_str()), FILE_ATTRIBUTE_DIRECTORY);
    EXPECT_FALSE(DeleteFileA(sub.c_str()));
    EXPECT_TRUE(DeleteFileA(file.c_str()));
    EXPECT_EQ(GetFileAttributesA(file.c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_FALSE(DeleteFileA(file.c_str()));
    EXPECT_TRUE(std::filesystem::is_directory(dir.path() / "sub"));
}

// A file whose owner may not write it reads as read-only, also when the
// tests run as root (who could write it anyway).
TEST(FindFiles, AttributesTellReadOnlyByTheOwnersWriteBit)
{
    TempFolder dir;
    dir.Write("locked.sav", "x");
    const std::string file = dir.File("locked.sav");
    std::filesystem::permissions(dir.path() / "locked.sav", std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::remove);
    EXPECT_EQ(GetFileAttributesA(file.c_str()), FILE_ATTRIBUTE_READONLY);
    std::filesystem::permissions(dir.path() / "locked.sav", std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::add);
    EXPECT_EQ(GetFileAttributesA(file.c_str()), FILE_ATTRIBUTE_NORMAL);
}

// The read-only attribute from what the disk says. A file's own attribute
// is its permission bits alone: a file in a folder or on a mount that
// cannot be written is still whole and loadable, as on the system whose
// attribute this is. A folder is read-only when this user cannot write in
// it (the save-folder check of the settings relies on that).
TEST(FindFiles, ReadOnlyAttributeOfAFileIsItsOwnPermission)
{
    struct Case {
        const char* name;
        bool isFolder;
        uint32_t bits;
        bool writable;
        DWORD expected;
    };
    const Case cases[] = {
        {"writable file", false, 0644, true, FILE_ATTRIBUTE_NORMAL},
        {"writable file in a read-only folder or mount", false, 0644, false, FILE_ATTRIBUTE_NORMAL},
        {"chmod a-w file", false, 0444, false, FILE_ATTRIBUTE_READONLY},
        {"chmod a-w file, written by root anyway", false, 0444, true, FILE_ATTRIBUTE_READONLY},
        {"owner may not write, others may", false, 0466, true, FILE_ATTRIBUTE_READONLY},
        {"writable folder", true, 0755, true, FILE_ATTRIBUTE_DIRECTORY},
        {"folder this user cannot write", true, 0755, false, FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY},
        {"chmod a-w folder, written by root anyway", true, 0555, true, FILE_ATTRIBUTE_DIRECTORY},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FileAttributesOf(c.isFolder, c.bits, c.writable), c.expected);
    }
}

TEST(FindFiles, CreateNewNeverReplacesATakenName)
{
    TempFolder dir;
    const std::string path = dir.File("new.sav");
    EXPECT_TRUE(FileCreateNew(path.c_str(), "first", 5));
    EXPECT_FALSE(FileCreateNew(path.c_str(), "second", 6));
    EXPECT_FALSE(FileCreateNew(dir.File("NEW.SAV").c_str(), "third", 5));
    EXPECT_EQ(dir.Read("new.sav"), "first");
    int count = 0;
    for (auto& e : std::filesystem::directory_iterator(dir.path())) {
        (void)e;
        ++count;
    }
    EXPECT_EQ(count, 1) << "no temporary file is left";
}

TEST(FindFiles, NamePatterns)
{
    struct Case
    {
        const char* pattern;
        const char* name;
        bool match;
    } cases[] = {
        {"*.sav", "save01.sav", true},  {"*.sav", "SAVE01.SAV", true}, {"*.sav", "save01.sa", false},
        {"*", "", true},                {"?", "", false},              {"a*b*c", "aXbYc", true},
        {"a*b*c", "aXbY", false},       {"???.sav", "abc.sav", true},  {"*.sav", "セーブ.sav", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.pattern) + " / " + c.name);
        EXPECT_EQ(FileNameMatches(c.pattern, c.name), c.match);
    }
}

// Folders and files whose names the code page cannot hold (or holds only
// as other characters) are listed under names that open them again, and
// the folder's own name is reached byte for byte.
TEST(FindFiles, NamesFromTheSystemAreListedAndOpenAgain)
{
    TempFolder dir;
    for (const DesktopName& n : DesktopNames()) {
        SCOPED_TRACE(n.name);
        const std::string folder = dir.File(n.bytes);
        std::filesystem::create_directory(folder);
        std::ofstream(folder + "/save01.sav") << "slot";
        std::ofstream(folder + "/" + n.bytes + ".sav") << n.bytes;
        const std::string engineFolder = SystemNameToCp932(folder);
        const std::vector<std::string> listed = ListAll(engineFolder + "\\*.sav");
        // In byte order of the engine's names.
        std::vector<std::string> expected{SystemNameToCp932(n.bytes + ".sav"), "save01.sav"};
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(listed, expected);
        for (const std::string& name : listed) {
            FILE* f = FileOpen((engineFolder + "\\" + name).c_str(), "rb");
            ASSERT_NE(f, nullptr) << name;
            char bytes[256] = {};
            const size_t read = std::fread(bytes, 1, sizeof bytes, f);
            std::fclose(f);
            EXPECT_EQ(std::string(bytes, read), name == "save01.sav" ? std::string("slot") : n.bytes);
        }
    }
}

// Names are matched regardless of case where they are letters: ASCII ones
// anywhere, full-width ones only as whole characters. Bytes that are not
// UTF-8 never read as a letter, even where they look like the start of
// one.
TEST(FindFiles, OnlyLettersMatchRegardlessOfCase)
{
    TempFolder dir;
    std::filesystem::create_directory(dir.File(DesktopUtf8(u8"jürgena")));
    std::filesystem::create_directory(dir.File(DesktopUtf8(u8"ａ")));
    std::filesystem::create_directory(dir.File("bad\xFF" "a"));
    const struct {
        const char* name;
        std::string asked;
        bool found;
    } cases[] = {
        {"a letter after one the code page lacks", DesktopUtf8(u8"jürgenA"), true},
        {"a full-width letter", DesktopUtf8(u8"Ａ"), true},
        {"bytes that would fold to the same full-width letter", "\xEF}A", false},
        {"a letter after a byte that is not UTF-8", "bad\xFF" "A", true},
        {"another byte that is not UTF-8", "bad\xFE" "a", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FileGetKind(SystemNameToCp932(dir.File(c.asked)).c_str()) == FilePathKind::Folder, c.found);
    }
}
