// Files larger than 32 bits can count, at the layer's readers (sparse files
// of 4 GiB and more: no disk used): listings give the size in its two
// DWORDs, FileHoldsBytes compares sizes whole, user-dirs.dirs is refused
// by its size without being read; and keeping a file under another name
// (FileKeep.h) moves it whole whatever its size, or leaves it as it is.
#include "platform/FileKeep.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/Cp932.h"
#include "platform/Debug.h"
#include "platform/FindFiles.h"
#include "platform/Files.h"
#include "platform/UserFolders.h"
#include "platform/tests/TempFolder.h"
#include "tests/support/AllocationWatch.h"
#include "tests/support/SparseFile.h"

namespace {

std::vector<std::string> g_sizeNotices;

// An environment variable set for one scope, then put back.
class SetVariable
{
public:
    SetVariable(const char* name, const std::string& value) : name_(name)
    {
        if (const char* old = std::getenv(name))
            old_ = old;
        setenv(name, value.c_str(), 1);
    }
    ~SetVariable()
    {
        if (old_)
            setenv(name_, old_->c_str(), 1);
        else
            unsetenv(name_);
    }

private:
    const char* name_;
    std::optional<std::string> old_;
};

} // namespace

// A listing's size is the high and the low DWORD of the whole size
// (expected: 2^32 + 100 is 1 and 100; 2^32 - 1 is 0 and 0xFFFFFFFF).
TEST(FileSizes, AListingGivesASizeInItsHighAndLowDwords)
{
    TempFolder dir;
    const struct {
        const char* name;
        uint64_t size;
        DWORD high, low;
    } cases[] = {
        {"4 GiB less a byte", 0xFFFFFFFFull, 0, 0xFFFFFFFFu},
        {"4 GiB", uint64_t{1} << 32, 1, 0},
        {"4 GiB and 100 bytes", kJustOver4GiB, 1, 100},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(MakeSparseFile(dir.path() / "big.sav", c.size));
        WIN32_FIND_DATAA data;
        HANDLE h = FindFirstFileA(dir.File("*.sav").c_str(), &data);
        ASSERT_NE(h, INVALID_HANDLE_VALUE);
        EXPECT_EQ(data.nFileSizeHigh, c.high);
        EXPECT_EQ(data.nFileSizeLow, c.low);
        FindClose(h);
    }
}

// A file 4 GiB longer than the bytes does not hold them: its size is
// compared whole, not cut to 32 bits (cut, 4 GiB and 100 bytes of zeros
// would be 100 zeros).
TEST(FileSizes, HoldingBytesComparesTheWholeSize)
{
    TempFolder dir;
    const std::vector<char> zeros(100, '\0');
    const struct {
        const char* name;
        uint64_t size;
        bool holds;
    } cases[] = {
        {"100 zeros", 100, true},
        {"4 GiB and 100 zeros", kJustOver4GiB, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(MakeSparseFile(dir.path() / "file", c.size));
        AllocationWatch watch;
        EXPECT_EQ(FileHoldsBytes(dir.File("file").c_str(), zeros.data(), zeros.size()), c.holds);
        EXPECT_LT(watch.Largest(), size_t{1} << 20);
    }
}

// A user-dirs.dirs of 4 GiB and 100 bytes (its first line a usable
// folder) is refused by its size at once, told as a notice of the layer
// naming it, and the default folder is used; one of the size the desktop
// writes is read.
TEST(FileSizes, AUserDirsFileTooLargeIsRefusedByItsSizeUnread)
{
    TempFolder dir;
    const std::string home = dir.File("home");
    const std::string docs = dir.File("docs");
    std::filesystem::create_directories(home);
    std::filesystem::create_directories(docs);
    SetVariable homeVariable("HOME", home);
    unsetenv("XDG_DOCUMENTS_DIR");
    SetPlatformNoticeHandler([](const char* text) { g_sizeNotices.emplace_back(text); });
    const std::string line = "XDG_DOCUMENTS_DIR=\"" + docs + "\"\n";
    const struct {
        const char* name;
        uint64_t size;
        bool read;
    } cases[] = {
        {"the line alone", line.size(), true},
        {"4 GiB and 100 bytes", kJustOver4GiB, false},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        g_sizeNotices.clear();
        // A settings folder of its own each: the folders are looked up anew.
        const std::string config = dir.File("config" + std::to_string(++n));
        std::filesystem::create_directories(config);
        const std::string file = config + "/user-dirs.dirs";
        ASSERT_TRUE(MakeSparseFile(file, c.size));
        std::fstream(file, std::ios::binary | std::ios::in | std::ios::out) << line;
        SetVariable configVariable("XDG_CONFIG_HOME", config);
        AllocationWatch watch;
        EXPECT_EQ(Cp932ToSystemName(UserFolderDocuments()), c.read ? docs : home + "/Documents");
        EXPECT_LT(watch.Largest(), size_t{1} << 20) << "the file's bytes were read";
        if (c.read) {
            EXPECT_TRUE(g_sizeNotices.empty());
            continue;
        }
        EXPECT_EQ(g_sizeNotices, std::vector<std::string>{"user folders: " + file +
                                                          " is too large (4294967396 bytes); it is not read"});
    }
    SetPlatformNoticeHandler(nullptr);
}

// The player's own regular file is given a free name beside it whole, its
// permissions with it, whatever its size; anything else stays as it is,
// with why. Expected reasons: the layer's own words, the system's for a
// rename it refuses.
TEST(FileKeep, RenamesOnlyTheAccountsOwnRegularFileToAFreeName)
{
    TempFolder dir;
    const std::string file = dir.File("gsave.dat");
    const std::string kept = dir.File("gsave.dat.damaged");
    const struct {
        const char* name;
        std::function<void()> plant;
        FileRenameResult result;
        const char* why;
    } cases[] = {
        {"a file of 4 GiB and 100 bytes",
         [&] {
             ASSERT_TRUE(MakeSparseFile(file, kJustOver4GiB));
             ASSERT_EQ(chmod(file.c_str(), 0640), 0);
         },
         FileRenameResult::Renamed, ""},
        {"the new name taken in other letters",
         [&] {
             dir.Write("gsave.dat", "bytes");
             dir.Write("GSAVE.DAT.DAMAGED", "other");
         },
         FileRenameResult::NameTaken, ""},
        {"a link that leads nowhere at the new name",
         [&] {
             dir.Write("gsave.dat", "bytes");
             std::filesystem::create_symlink(dir.File("nowhere"), kept);
         },
         FileRenameResult::NameTaken, ""},
        {"a link at the name",
         [&] {
             dir.Write("elsewhere", "bytes");
             std::filesystem::create_symlink(dir.File("elsewhere"), file);
         },
         FileRenameResult::NotOwnFile, "is a symbolic link"},
        {"a folder at the name", [&] { std::filesystem::create_directory(file); }, FileRenameResult::NotOwnFile,
         "is not a regular file"},
        {"nothing at the name", [] {}, FileRenameResult::NotOwnFile, "No such file or directory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
            std::filesystem::remove_all(entry.path());
        c.plant();
        std::error_code ec;
        const auto before = std::filesystem::symlink_status(file, ec).type();
        std::string why = "stale";
        EXPECT_EQ(FileRenameToFreeName(file.c_str(), kept.c_str(), &why), c.result);
        EXPECT_EQ(why, c.why);
        if (c.result == FileRenameResult::Renamed) {
            EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(file, ec)));
            EXPECT_EQ(std::filesystem::file_size(kept), kJustOver4GiB);
            struct stat st;
            ASSERT_EQ(stat(kept.c_str(), &st), 0);
            EXPECT_EQ(st.st_mode & 07777, 0640u);
            continue;
        }
        EXPECT_EQ(std::filesystem::symlink_status(file, ec).type(), before) << "what was at the name changed";
    }
}

// Another account's file at the name is not the player's to move. Needs
// the superuser, to give the file away.
TEST(FileKeep, LeavesAnotherAccountsFileWhereItIs)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "giving a file to another account needs the superuser";
    TempFolder dir;
    const std::string file = dir.File("gsave.dat");
    dir.Write("gsave.dat", "theirs");
    ASSERT_EQ(chown(file.c_str(), 65534, 65534), 0);
    std::string why;
    EXPECT_EQ(FileRenameToFreeName(file.c_str(), dir.File("gsave.dat.damaged").c_str(), &why),
              FileRenameResult::NotOwnFile);
    EXPECT_EQ(why, "is another account's file");
    EXPECT_EQ(dir.Read("gsave.dat"), "theirs");
}

// Whether a name holds the same bytes as another file: a regular file of
// that name itself, of the same whole size (a file 4 GiB longer is no
// copy, and is told without reading it), and the same bytes or the very
// same file.
TEST(FileKeep, HoldingTheSameBytesComparesWholeSizesThenBytes)
{
    TempFolder dir;
    const std::string original = dir.File("gsave.dat");
    ASSERT_TRUE(MakeSparseFile(original, kJustOver4GiB));
    ASSERT_TRUE(MakeSparseFile(dir.path() / "short", 100));
    std::filesystem::create_hard_link(original, dir.path() / "same file");
    dir.Write("small", "small");
    dir.Write("small copy", "small");
    dir.Write("small other", "SMALL");
    std::filesystem::create_symlink(dir.File("small copy"), dir.path() / "link");
    const struct {
        const char* name;
        const char* other;
        bool holds;
    } cases[] = {
        {"short", "gsave.dat", false},
        {"same file", "gsave.dat", true},
        {"SAME FILE", "gsave.dat", true},
        {"small copy", "small", true},
        {"small other", "small", false},
        {"link", "small", false},
        {"none", "small", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FileHoldsSameBytes(dir.File(c.name).c_str(), dir.File(c.other).c_str()), c.holds);
    }
}
