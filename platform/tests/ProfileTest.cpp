// The INI profile functions. Expected results follow the documented
// behaviour of the profile functions (case-insensitive names, first match,
// trimming, cut to the buffer, lists ending in two NULs) and, where a
// layout choice is ours (where an added key or section goes), are a
// characterization of our own output. This file is compiled like engine
// code: plain literals are CP932.
#include "platform/Profile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "BytesRead.h"
#include "EndsInTime.h"
#include "OtherAccount.h"
#include "ProfileSizeLimit.h"
#include "TempFolder.h"
#include "platform/Cp932.h"
#include "platform/Files.h"
#include "tests/support/AllocationWatch.h"

namespace {

std::string Read(const TempFolder& dir, const char* section, const char* key, const char* def,
                 DWORD size, DWORD* result, const std::string& file = "config.cfg")
{
    std::string buffer(size, '#');
    *result = GetPrivateProfileStringA(section, key, def, buffer.data(), size,
                                       dir.File(file).c_str());
    return std::string(buffer.c_str());
}

TEST(Profile, ReadsValuesTable)
{
    struct Case
    {
        const char* name;
        const char* file; // nullptr: no file
        const char* section;
        const char* key;
        const char* def;
        std::string expected;
    };
    const Case cases[] = {
        {"plain", "[config]\r\nenable_d3d=false\r\n", "config", "enable_d3d", "", "false"},
        {"names in any case", "[Setting]\r\nScreen=full16\r\n", "SETTING", "screen", "", "full16"},
        {"first duplicate key wins", "[a]\nk=1\nk=2\n", "a", "k", "", "1"},
        {"first duplicate section wins", "[a]\nx=1\n[b]\n[A]\nx=3\n", "a", "x", "", "1"},
        {"missing file", nullptr, "a", "k", "dflt", "dflt"},
        {"missing key, default's trailing blanks go", "[a]\nj=1\n", "a", "k", "dflt  ", "dflt"},
        {"missing section, null default", "[a]\nk=1\n", "b", "k", nullptr, ""},
        {"blanks and quotes around the value go", "[a]\n  k  =  \"v w\"  \n", "a", "k", "", "v w"},
        {"single quotes too", "[a]\nk='v'\n", "a", "k", "", "v"},
        {"unbalanced quote stays", "[a]\nk=\"v\n", "a", "k", "", "\"v"},
        {"key containing a slash", "[archive]\nsub/data=x.dat\n", "archive", "sub/data", "", "x.dat"},
        {"comment line is no key", "[a]\n;k=1\nk=2\n", "a", "k", "", "2"},
        {"key before any section is ignored", "k=1\n[a]\n", "a", "k", "d", "d"},
        {"double-byte names with trail 0x5C", "[設定]\r\nソ=表示\r\n", "設定", "ソ", "", "表示"},
        {"trail bytes are not case folded", "[a]\n\x83\x41=1\n", "a", "\x83\x61", "", ""},
        {"empty value is not the default", "[a]\nk=\n", "a", "k", "d", ""},
        {"last line without line end", "[a]\r\nk=v", "a", "k", "", "v"},
        {"blank inside section header", "[ a ]\nk=v\n", "a", "k", "", "v"},
        // An editor saving as UTF-8 puts a byte-order mark in front.
        {"first section behind a byte-order mark", "\xEF\xBB\xBF[archive]\r\nadd=add01.qvd\r\n", "archive", "add",
         "", "add01.qvd"},
        {"a mark elsewhere is no blank", "[a]\r\n\xEF\xBB\xBFk=1\r\n", "a", "k", "d", "d"},
        // Lines ended by CR alone, as an old editor saves them.
        {"lines ending in CR alone", "[a]\rk=1\r[b]\rk=2\r", "b", "k", "", "2"},
        {"the first key of lines ending in CR alone", "[a]\rk=1\rk=2\r", "a", "k", "", "1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder dir;
        if (c.file)
            dir.Write("config.cfg", c.file);
        DWORD n = 0;
        EXPECT_EQ(Read(dir, c.section, c.key, c.def, 1024, &n), c.expected);
        EXPECT_EQ(n, c.expected.size());
        // The same read of the file's text held in memory.
        char buffer[1024];
        EXPECT_EQ(GetPrivateProfileStringFromText(c.file ? c.file : "", c.section, c.key, c.def, buffer,
                                                  sizeof buffer),
                  c.expected.size());
        EXPECT_EQ(std::string(buffer), c.expected);
    }
}

TEST(Profile, CutsLongValuesToTheBuffer)
{
    TempFolder dir;
    dir.Write("config.cfg", "[a]\r\nlong=" + std::string(2000, 'x') + "\r\nfit=" +
                                std::string(1023, 'y') + "\r\n");
    DWORD n = 0;
    EXPECT_EQ(Read(dir, "a", "long", "", 1024, &n), std::string(1023, 'x'));
    EXPECT_EQ(n, 1023u);
    EXPECT_EQ(Read(dir, "a", "fit", "", 1024, &n), std::string(1023, 'y'));
    EXPECT_EQ(n, 1023u);
    EXPECT_EQ(Read(dir, "a", "missing", "default", 4, &n), "def");
    EXPECT_EQ(n, 3u);
    char one[1] = {'#'};
    EXPECT_EQ(GetPrivateProfileStringA("a", "fit", "", one, 1, dir.File("config.cfg").c_str()), 0u);
    EXPECT_EQ(one[0], '\0');
    EXPECT_EQ(GetPrivateProfileStringA("a", "fit", "", one, 0, dir.File("config.cfg").c_str()), 0u);
}

TEST(Profile, ListsSectionsAndKeys)
{
    TempFolder dir;
    dir.Write("config.cfg", "[one]\r\na=1\r\nb=2\r\n[two]\r\nc=3\r\n");
    const std::string file = dir.File("config.cfg");
    char buffer[64];
    std::memset(buffer, '#', sizeof buffer);
    EXPECT_EQ(GetPrivateProfileStringA(nullptr, nullptr, "", buffer, 64, file.c_str()), 8u);
    EXPECT_EQ(0, std::memcmp(buffer, "one\0two\0\0", 9));
    EXPECT_EQ(GetPrivateProfileStringA("ONE", nullptr, "", buffer, 64, file.c_str()), 4u);
    EXPECT_EQ(0, std::memcmp(buffer, "a\0b\0\0", 5));
    // Cut list: the last name is cut and the result is size-2.
    EXPECT_EQ(GetPrivateProfileStringA(nullptr, nullptr, "", buffer, 7, file.c_str()), 5u);
    EXPECT_EQ(0, std::memcmp(buffer, "one\0t\0\0", 7));
}

// A settings file of 300,000 sections (about 4.8 MB), read for keys the
// program reads at start-up: a read walks the bytes and allocates about
// the file's size once, however many lines it holds (it once made a few
// strings for every line, which took seconds per read).
TEST(Profile, AReadOfALargeFileAllocatesAboutItsOwnSize)
{
    TempFolder dir;
    std::string bytes;
    for (int i = 0; i < 300000; ++i)
        bytes += "[s" + std::to_string(i) + "]\r\nk=v\r\n";
    bytes += "[setting]\r\nscreen=full32\r\n";
    dir.Write("config.cfg", bytes);
    const std::string file = dir.File("config.cfg");
    struct Case
    {
        const char* section;
        const char* key;
        std::string expected;
    };
    const Case cases[] = {
        {"setting", "screen", "full32"},
        {"config", "savedest", "none"},
        {"s299999", nullptr, std::string("k\0", 3)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.section) + "/" + (c.key ? c.key : "(keys)"));
        char buffer[64];
        uint64_t count = 0, total = 0;
        DWORD n = 0;
        {
            AllocationWatch watch;
            n = GetPrivateProfileStringA(c.section, c.key, "none", buffer, sizeof buffer, file.c_str());
            count = watch.Count();
            total = watch.Total();
        }
        // A list ends with a second NUL after the last name's.
        EXPECT_EQ(std::string(buffer, n + (c.key ? 0 : 1)), c.expected);
        EXPECT_LE(count, 16u);
        EXPECT_LE(total, 2 * bytes.size());
    }
}

TEST(Profile, WritesOnlyWhatChangesTable)
{
    struct Case
    {
        const char* name;
        const char* before; // nullptr: no file
        const char* section;
        const char* key;
        const char* value;
        const char* after;
    };
    const Case cases[] = {
        {"replace keeps every other byte",
         "; comment\r\n[setting]\r\nscreen=window\r\npos=1,2\r\n\r\n[config]\r\nx=1\r\n", "SETTING",
         "POS", "100,200",
         "; comment\r\n[setting]\r\nscreen=window\r\npos=100,200\r\n\r\n[config]\r\nx=1\r\n"},
        {"replaced line loses its blanks", "[a]\r\n  k = old  \r\nz=1\r\n", "a", "k", "new",
         "[a]\r\nk=new\r\nz=1\r\n"},
        {"new key after the section's last line", "[a]\r\nk=1\r\n\r\n[b]\r\nq=2\r\n", "a", "n", "3",
         "[a]\r\nk=1\r\nn=3\r\n\r\n[b]\r\nq=2\r\n"},
        {"missing section appended", "[a]\r\nk=1\r\n", "b", "x", "y",
         "[a]\r\nk=1\r\n\r\n[b]\r\nx=y\r\n"},
        {"missing file created with CR LF", nullptr, "setting", "screen", "full32",
         "[setting]\r\nscreen=full32\r\n"},
        {"LF file stays LF", "[a]\nk=1\n", "a", "j", "2", "[a]\nk=1\nj=2\n"},
        {"last line gets its line end", "[a]\r\nk=1", "a", "j", "2", "[a]\r\nk=1\r\nj=2\r\n"},
        {"null value deletes the key", "[a]\r\nk=1\r\nj=2\r\n", "a", "K", nullptr, "[a]\r\nj=2\r\n"},
        {"null key deletes the section", "[a]\r\nk=1\r\n[b]\r\nj=2\r\n", "A", nullptr, nullptr,
         "[b]\r\nj=2\r\n"},
        {"first duplicate changed", "[a]\r\nk=1\r\nk=2\r\n", "a", "k", "9", "[a]\r\nk=9\r\nk=2\r\n"},
        {"key containing a slash", "[a]\r\n", "a", "x/y", "1", "[a]\r\nx/y=1\r\n"},
        {"empty value", "[a]\r\nk=1\r\n", "a", "k", "", "[a]\r\nk=\r\n"},
        {"double-byte value", "[a]\r\n", "a", "k", "表示", "[a]\r\nk=表示\r\n"},
        {"a byte-order mark stays in front", "\xEF\xBB\xBF[a]\r\nk=1\r\n", "a", "k", "2",
         "\xEF\xBB\xBF[a]\r\nk=2\r\n"},
        {"a section added behind a mark alone", "\xEF\xBB\xBF", "a", "k", "1", "\xEF\xBB\xBF[a]\r\nk=1\r\n"},
        {"a CR file stays CR", "[a]\rk=1\r\r[b]\rq=2\r", "a", "n", "3", "[a]\rk=1\rn=3\r\r[b]\rq=2\r"},
        {"a key replaced in a CR file", "[a]\rk=1\rz=2\r", "a", "k", "9", "[a]\rk=9\rz=2\r"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder dir;
        if (c.before)
            dir.Write("config.cfg", c.before);
        EXPECT_TRUE(WritePrivateProfileStringA(c.section, c.key, c.value,
                                               dir.File("config.cfg").c_str()));
        EXPECT_EQ(dir.Read("config.cfg"), c.after);
        // The same write made to the file's text held in memory.
        std::string text = c.before ? c.before : "";
        WritePrivateProfileStringToText(&text, c.section, c.key, c.value);
        EXPECT_EQ(text, c.after);
        // Nothing is left beside the file.
        size_t entries = 0;
        for (auto& e : std::filesystem::directory_iterator(dir.path())) {
            (void)e;
            ++entries;
        }
        EXPECT_EQ(entries, 1u);
    }
}

// A file from which no setting can be read, no section and no key, counts
// as a missing one (the start-up copies the seed over it, a write makes it
// whole from the settings' copy); a file with a line of anything else is
// someone's and is taken as it stands.
TEST(Profile, AFileOfNoSectionAndNoKeyHoldsNothing)
{
    const struct {
        const char* name;
        std::string bytes;
        bool nothing;
    } cases[] = {
        {"no bytes", "", true},
        {"blanks and line ends", " \r\n\t\n\n", true},
        {"a byte-order mark alone", "\xEF\xBB\xBF", true},
        {"comments", "; The title's settings.\r\n;[archive]\r\n\r\n  ; add=add01.qvd\r\n", true},
        {"a mark and comments", "\xEF\xBB\xBF; settings\n", true},
        {"a section alone", "[setting]\r\n", false},
        {"a section behind a mark", "\xEF\xBB\xBF[setting]\r\n", false},
        {"a key outside any section", "; mine\nkept=1\n", false},
        {"a line of text", "notes\n", false},
        // What a system crash right after a write can leave: the file's
        // length, its blocks never written.
        {"NUL bytes only", std::string(4096, '\0'), true},
        {"a NUL byte alone", std::string(1, '\0'), true},
        {"a section after a comment, lines ending in CR alone", "; mine\r[setting]\r", false},
        {"blank lines ending in CR alone", "\r \r\r", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder dir;
        dir.Write("config.cfg", c.bytes);
        const std::string file = dir.File("config.cfg");
        EXPECT_EQ(CheckPrivateProfileFile(file.c_str()),
                  c.nothing ? ProfileFileState::HoldsNothing : ProfileFileState::HoldsSettings);
        std::string text = "before";
        EXPECT_EQ(ReadPrivateProfileText(file.c_str(), &text), !c.nothing);
        EXPECT_EQ(text, c.nothing ? "before" : c.bytes);
    }
    TempFolder dir;
    ASSERT_EQ(mkdir(dir.File("folder.cfg").c_str(), 0755), 0);
    dir.Write("a file", "");
    for (const char* name : {"missing.cfg", "folder.cfg", "a file/config.cfg"}) {
        SCOPED_TRACE(name);
        std::string why = "before";
        EXPECT_EQ(CheckPrivateProfileFile(dir.File(name).c_str(), &why), ProfileFileState::Missing);
        EXPECT_EQ(why, "");
    }
}

// A named pipe at the settings file's name (nobody writing into it) holds
// no read or write: it is opened without waiting and refused as no
// regular file, and stays.
TEST(Profile, APipeAtTheFilesNameIsRefusedWithoutWaiting)
{
    TempFolder dir;
    const std::string file = dir.File("config.cfg");
    ASSERT_EQ(mkfifo(file.c_str(), 0644), 0);
    const struct {
        const char* name;
        std::function<bool()> call; // true for the answer of a file that is not there
    } calls[] = {
        {"a value read",
         [&] {
             char buffer[16];
             return GetPrivateProfileStringA("a", "k", "dflt", buffer, 16, file.c_str()) == 4 &&
                    std::string(buffer) == "dflt";
         }},
        {"a value written", [&] { return !WritePrivateProfileStringA("a", "k", "v", file.c_str()); }},
        {"the whole text read",
         [&] {
             std::string text = "copy";
             return !ReadPrivateProfileText(file.c_str(), &text) && text == "copy";
         }},
        {"what lies there",
         [&] {
             std::string why;
             return CheckPrivateProfileFile(file.c_str(), &why) == ProfileFileState::NotAFile &&
                    why == "is not a regular file";
         }},
        {"a value written into the file there",
         [&] {
             std::string text = "[a]\r\n";
             return EditPrivateProfileFile("a", "k", "v", file.c_str(), &text) == ProfileEdit::NoFile;
         }},
    };
    for (const auto& c : calls) {
        SCOPED_TRACE(c.name);
        const int code = EndsInTime([&] { return c.call() ? 0 : 1; });
        EXPECT_NE(code, kBlocked) << "it waited on the pipe";
        EXPECT_EQ(code, 0);
    }
    struct stat st {};
    ASSERT_EQ(lstat(file.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode)) << "the pipe was replaced";
}

// A link at the settings file's name that leads to no file (the player's
// settings on a disk not mounted now), or that leads round in a loop, is
// there: told apart from a missing file, with the system's reason, never
// read, and no call makes a file in its place (which would lose the link
// for good).
TEST(Profile, ALinkThatLeadsToNoFileIsThereButNotRead)
{
    const struct {
        const char* name;
        const char* target; // a name in the folder the link leads to
        ProfileFileState state;
        int error;
    } cases[] = {
        {"a link to a file not there", "elsewhere/config.cfg", ProfileFileState::LinksNowhere, ENOENT},
        {"a link to a link to nothing", "nowhere.cfg", ProfileFileState::LinksNowhere, ENOENT},
        {"a loop of links", "config.cfg", ProfileFileState::Unreadable, ELOOP},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder dir;
        const std::string file = dir.File("config.cfg");
        ASSERT_EQ(symlink(dir.File("nowhere").c_str(), dir.File("nowhere.cfg").c_str()), 0);
        ASSERT_EQ(symlink(dir.File(c.target).c_str(), file.c_str()), 0);
        std::string why;
        std::string text = "copy";
        EXPECT_EQ(CheckPrivateProfileFile(file.c_str(), &why, &text), c.state);
        EXPECT_EQ(why, SystemErrorText(c.error));
        EXPECT_EQ(text, "copy");
        EXPECT_FALSE(ReadPrivateProfileText(file.c_str(), &text));
        EXPECT_FALSE(WritePrivateProfileStringA("a", "k", "v", file.c_str()));
        text = "[a]\r\nk=copy\r\n";
        EXPECT_EQ(EditPrivateProfileFile("a", "k", "v", file.c_str(), &text), ProfileEdit::NoFile);
        EXPECT_FALSE(MakePrivateProfileFile(file.c_str(), text));
        char target[4096] = {};
        ASSERT_GT(readlink(file.c_str(), target, sizeof target - 1), 0) << "the link was replaced";
        EXPECT_EQ(std::string(target), dir.File(c.target));
        EXPECT_FALSE(std::filesystem::exists(dir.path() / "elsewhere")) << "made behind the link";
        EXPECT_FALSE(std::filesystem::exists(dir.path() / "nowhere")) << "made behind the link";
    }
}

// A file of the given bytes followed by a hole up to the size (no disk
// used); false when the file system takes no file of that size.
bool MakeSparse(const std::string& path, const std::string& bytes, off_t size)
{
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    const bool made = write(fd, bytes.data(), bytes.size()) == ssize_t(bytes.size()) && ftruncate(fd, size) == 0;
    close(fd);
    return made;
}

// The first bytes and the size of a file, to show that it stayed as it was.
std::string HeadAndSize(const std::string& path)
{
    struct stat st {};
    if (stat(path.c_str(), &st) != 0)
        return "(gone)";
    char head[64] = {};
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    const ssize_t n = fd < 0 ? 0 : read(fd, head, sizeof head);
    if (fd >= 0)
        close(fd);
    return std::string(head, n > 0 ? size_t(n) : 0) + "/" + std::to_string(st.st_size) + "/" +
           std::to_string(st.st_ino);
}

// A file larger than the bound (made so by mistake, or planted in a shared
// game folder: sparse, it costs no disk) is never read: each call answers
// as for a file it cannot read at once, allocating nothing near its size,
// and leaves it as it is. A file at the bound, settings and a hole of NUL
// bytes, still reads. The default bound is the one these cases use.
TEST(Profile, AFileLargerThanTheBoundIsNotRead)
{
    const std::string settings = "[a]\r\nk=v\r\n";
    const uint64_t bound = kDefaultPrivateProfileSizeLimit;
    const struct {
        const char* name;
        uint64_t size;
        ProfileFileState state;
    } cases[] = {
        {"64 GiB of a hole", uint64_t(64) << 30, ProfileFileState::TooLarge},
        {"one byte past the bound", bound + 1, ProfileFileState::TooLarge},
        {"at the bound", bound, ProfileFileState::HoldsSettings},
    };
    ASSERT_EQ(PrivateProfileSizeLimit(), bound);
    std::string skipped; // the rows whose file cannot be made here
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder dir;
        const std::string file = dir.File("config.cfg");
        if (!MakeSparse(file, settings, off_t(c.size))) {
            skipped += std::string(skipped.empty() ? "" : "; ") + c.name + ": no file of " + std::to_string(c.size) +
                       " bytes here";
            continue;
        }
        const std::string before = HeadAndSize(file);
        const bool large = c.state == ProfileFileState::TooLarge;
        AllocationWatch watch;
        std::string why = "before";
        EXPECT_EQ(CheckPrivateProfileFile(file.c_str(), &why), c.state);
        EXPECT_EQ(why, large ? SystemErrorText(EFBIG) : "");
        char buffer[16];
        EXPECT_EQ(GetPrivateProfileStringA("a", "k", "dflt", buffer, sizeof buffer, file.c_str()), large ? 4u : 1u);
        EXPECT_STREQ(buffer, large ? "dflt" : "v");
        std::string text = "copy";
        EXPECT_EQ(ReadPrivateProfileText(file.c_str(), &text), !large);
        if (large) {
            EXPECT_EQ(text, "copy");
            EXPECT_FALSE(WritePrivateProfileStringA("a", "k", "w", file.c_str()));
            EXPECT_EQ(FileLastFault(), SystemErrorText(EFBIG)) << "a write that fails says why";
            text = "[a]\r\nk=copy\r\n";
            EXPECT_EQ(EditPrivateProfileFile("a", "k", "w", file.c_str(), &text), ProfileEdit::NoFile);
            EXPECT_EQ(text, "[a]\r\nk=copy\r\n");
            EXPECT_EQ(HeadAndSize(file), before) << "the file was written";
        }
        // Nothing near a large file's size is asked for; a file at the
        // bound is read whole once per call.
        EXPECT_LE(watch.Largest(), large ? 65536u : 2 * bound);
    }
    if (!skipped.empty())
        GTEST_SKIP() << skipped;
}

// The bound the program sets holds for every later call. A file that
// says it holds nothing (a file of the system's, of size 0) and gives
// more than the bound when read is refused at the byte past the bound.
TEST(Profile, TheBoundTheProgramSetsHolds)
{
    TempFolder dir;
    const std::string file = dir.File("config.cfg");
    dir.Write("config.cfg", "[a]\r\nk=" + std::string(100, 'v') + "\r\n");
    const std::string status = "/proc/self/status";
    struct stat st {};
    const bool statusSaysEmpty = stat(status.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size == 0;
    {
        const ProfileSizeLimit limit(64);
        EXPECT_EQ(CheckPrivateProfileFile(file.c_str()), ProfileFileState::TooLarge);
        if (statusSaysEmpty) {
            EXPECT_EQ(CheckPrivateProfileFile(status.c_str()), ProfileFileState::TooLarge);
        }
    }
    EXPECT_EQ(CheckPrivateProfileFile(file.c_str()), ProfileFileState::HoldsSettings);
}

// A value of a 10 MB line (a folder list grown by hand) is read whole under
// the default bound, as before there was one.
TEST(Profile, ALineOfTenMegabytesStillReads)
{
    TempFolder dir;
    const std::string value(10'000'000, 'x');
    dir.Write("config.cfg", "[archive]\r\nadd=" + value + "\r\n");
    std::string buffer(value.size() + 1, '#');
    EXPECT_EQ(GetPrivateProfileStringA("archive", "add", "", buffer.data(), DWORD(buffer.size()),
                                       dir.File("config.cfg").c_str()),
              value.size());
    EXPECT_EQ(buffer.c_str(), value);
}

// A settings file of the player's own that the player cannot read (mode
// 000, or 200: a chmod by mistake, a restore tool), or one in a folder the
// player may not enter (its mode 000), is there but unreadable, with the
// system's reason, and no call writes over it or makes one in its place.
// Run as another account where the superuser runs the tests (who reads
// such a file), in a folder of that account's.
TEST(Profile, AFileItsOwnerCannotReadIsThereButUnreadable)
{
    const uid_t account = geteuid() == 0 ? kAccountA : geteuid();
    const struct {
        const char* name;
        mode_t fileMode;
        mode_t folderMode;
    } cases[] = {
        {"a file of mode 000", 0000, 0700},
        {"a file of mode 200", 0200, 0700},
        {"a file in a folder of mode 000", 0600, 0000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolderForAccounts dir;
        const std::filesystem::path folder = dir.path() / "settings";
        const std::string file = (folder / "config.cfg").string();
        ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
        dir.Write("settings/config.cfg", "[config]\r\nsavedest=/home/p/saves\r\n");
        const std::string before = dir.Read("settings/config.cfg");
        for (const std::string& path : {dir.path().string(), folder.string(), file})
            ASSERT_EQ(chown(path.c_str(), account, account), 0);
        ASSERT_EQ(chmod(file.c_str(), c.fileMode), 0);
        ASSERT_EQ(chmod(folder.c_str(), c.folderMode), 0);
        const mode_t mode = c.fileMode;
        const int code = InChildAs(account, [&] {
            std::string why;
            if (CheckPrivateProfileFile(file.c_str(), &why) != ProfileFileState::Unreadable)
                return 1;
            if (why != SystemErrorText(EACCES))
                return 2;
            char buffer[32];
            GetPrivateProfileStringA("config", "savedest", "dflt", buffer, sizeof buffer, file.c_str());
            if (std::string(buffer) != "dflt")
                return 3;
            if (WritePrivateProfileStringA("config", "savedest", "<mygame>", file.c_str()))
                return 4;
            std::string text = "[config]\r\nsavedest=\r\n";
            if (EditPrivateProfileFile("config", "savedest", "<mygame>", file.c_str(), &text) != ProfileEdit::NoFile)
                return 5;
            if (MakePrivateProfileFile(file.c_str(), text))
                return 7;
            return ReadPrivateProfileText(file.c_str(), &text) ? 6 : 0;
        });
        chmod(folder.c_str(), 0700);
        if (code == kNoAccount)
            GTEST_SKIP() << "this process cannot be another account";
        EXPECT_EQ(code, 0);
        struct stat st {};
        ASSERT_EQ(stat(file.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, mode) << "the file was replaced";
        chmod(file.c_str(), 0600);
        EXPECT_EQ(dir.Read("settings/config.cfg"), before);
    }
}

// The game never writes a settings file that its next read would refuse:
// a write that would take the file past the bound fails with the
// system's reason for a file too large and leaves the file as it was; one
// that ends at the bound is made. The bound of 64 bytes stands in for the
// game's 64 MiB.
TEST(Profile, AWriteNeverMakesAFileLargerThanTheBound)
{
    const ProfileSizeLimit limit(64);
    // "[a]\r\nk=" and its value and line end: the value's length plus 9
    // bytes; a key "j=1" adds 5.
    const auto settings = [](size_t valueLength) { return "[a]\r\nk=" + std::string(valueLength, 'x') + "\r\n"; };
    const struct {
        const char* name;
        size_t valueLength;
        bool written;
    } cases[] = {
        {"a key added up to the bound", 50, true},
        {"a key added a byte past the bound", 51, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string before = settings(c.valueLength);
        const std::string after = before + "j=1\r\n";
        ASSERT_EQ(after.size(), c.written ? 64u : 65u);
        TempFolder dir;
        const std::string file = dir.File("config.cfg");
        dir.Write("config.cfg", before);
        FileSetLastFault("");
        EXPECT_EQ(WritePrivateProfileStringA("a", "j", "1", file.c_str()), c.written ? TRUE : FALSE);
        EXPECT_EQ(FileLastFault(), c.written ? "" : SystemErrorText(EFBIG));
        EXPECT_EQ(dir.Read("config.cfg"), c.written ? after : before);

        dir.Write("config.cfg", before);
        std::string text;
        EXPECT_EQ(EditPrivateProfileFile("a", "j", "1", file.c_str(), &text),
                  c.written ? ProfileEdit::Written : ProfileEdit::NotWritten);
        EXPECT_EQ(text, c.written ? after : before) << "the copy is not the file's bytes";
        EXPECT_EQ(dir.Read("config.cfg"), c.written ? after : before);

        const std::string made = dir.File("new/config.cfg");
        EXPECT_EQ(MakePrivateProfileFile(made.c_str(), after), c.written);
        EXPECT_EQ(std::filesystem::exists(made), c.written);
    }
}

// A settings file of about a megabyte (a long list of comments) is read
// once while it stays as it is: the copy taken with its stamp is kept, a
// write of a change goes into the file from the copy and keeps its stamp,
// and the file is read again only when it changed on disk (whatever the
// change: its size, or another file put at its name). The bytes read are
// the system's count for this process.
TEST(Profile, AFileThatStaysAsItIsIsReadOnce)
{
    if (BytesReadSoFar() == 0)
        GTEST_SKIP() << "the system does not count the bytes this process reads";
    TempFolder dir;
    const std::string file = dir.File("config.cfg");
    std::string bytes = "[setting]\r\nscreen=window\r\n";
    while (bytes.size() < 1'000'000)
        bytes += "; a comment of the player's\r\n";
    bytes += "[config]\r\nsavedest=\r\n";
    dir.Write("config.cfg", bytes);
    const auto readsDuring = [&](const std::function<void()>& call) {
        const uint64_t before = BytesReadSoFar();
        call();
        return double(BytesReadSoFar() - before) / double(bytes.size());
    };
    std::string text;
    FileStamp stamp;
    EXPECT_NEAR(readsDuring([&] { EXPECT_TRUE(ReadPrivateProfileText(file.c_str(), &text, &stamp)); }), 1.0, 0.1);
    EXPECT_TRUE(stamp.known);
    EXPECT_LT(readsDuring([&] {
                  for (int i = 0; i < 10; ++i)
                      EXPECT_TRUE(ReadPrivateProfileText(file.c_str(), &text, &stamp));
                  EXPECT_EQ(EditPrivateProfileFile("setting", "pos", "1,2", file.c_str(), &text, &stamp),
                            ProfileEdit::Written);
                  EXPECT_EQ(EditPrivateProfileFile("setting", "screen", "full32", file.c_str(), &text, &stamp),
                            ProfileEdit::Written);
                  EXPECT_TRUE(ReadPrivateProfileText(file.c_str(), &text, &stamp));
              }),
              0.1)
        << "read again while it stayed as it was";
    EXPECT_EQ(dir.Read("config.cfg"), text);
    EXPECT_EQ(text.rfind("[setting]\r\nscreen=full32\r\n", 0), 0u);
    EXPECT_NE(text.find("pos=1,2\r\n[config]"), std::string::npos);

    const struct {
        const char* name;
        std::function<void()> change;
        std::string_view holds; // what the copy holds afterwards
    } changes[] = {
        {"a key added by another program", [&] { std::ofstream(file, std::ios::app) << "[mark]\r\nkept=1\r\n"; },
         "[mark]\r\nkept=1\r\n"},
        {"another file of the same size put at its name",
         [&] {
             std::string other = dir.Read("config.cfg");
             other.replace(other.find("full32"), 6, "full16");
             dir.Write("other.cfg", other);
             ASSERT_EQ(rename(dir.File("other.cfg").c_str(), file.c_str()), 0);
         },
         "screen=full16"},
    };
    for (const auto& c : changes) {
        SCOPED_TRACE(c.name);
        c.change();
        EXPECT_NEAR(readsDuring([&] { EXPECT_TRUE(ReadPrivateProfileText(file.c_str(), &text, &stamp)); }), 1.0, 0.1);
        EXPECT_NE(text.find(c.holds), std::string::npos);
    }
}

TEST(Profile, WriteThenReadBack)
{
    TempFolder dir;
    const std::string file = dir.File("config.cfg");
    ASSERT_TRUE(WritePrivateProfileStringA("setting", "pos", "10,20", file.c_str()));
    ASSERT_TRUE(WritePrivateProfileStringA("Setting", "Screen", "full16", file.c_str()));
    char buffer[1024];
    EXPECT_EQ(GetPrivateProfileStringA("SETTING", "POS", "", buffer, 1024, file.c_str()), 5u);
    EXPECT_STREQ(buffer, "10,20");
    GetPrivateProfileStringA("setting", "screen", "", buffer, 1024, file.c_str());
    EXPECT_STREQ(buffer, "full16");
    EXPECT_EQ(dir.Read("config.cfg"), "[setting]\r\npos=10,20\r\nScreen=full16\r\n");
}

TEST(Profile, KeepsModeAndLeavesUnchangedFileAlone)
{
    TempFolder dir;
    dir.Write("config.cfg", "[a]\r\nk=1\r\n");
    const std::string file = dir.File("config.cfg");
    ASSERT_EQ(chmod(file.c_str(), 0640), 0);
    struct stat before, after;
    ASSERT_EQ(stat(file.c_str(), &before), 0);
    EXPECT_TRUE(WritePrivateProfileStringA("a", "k", "1", file.c_str()));
    ASSERT_EQ(stat(file.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino); // not rewritten
    EXPECT_TRUE(WritePrivateProfileStringA("a", "k", "2", file.c_str()));
    ASSERT_EQ(stat(file.c_str(), &after), 0);
    EXPECT_NE(after.st_ino, before.st_ino); // replaced by rename
    EXPECT_EQ(after.st_mode & 07777, 0640u);
}

TEST(Profile, FailsWithoutTouchingAnything)
{
    TempFolder dir;
    EXPECT_FALSE(WritePrivateProfileStringA("a", "k", "v", dir.File("missing/config.cfg").c_str()));
    EXPECT_FALSE(WritePrivateProfileStringA(nullptr, "k", "v", dir.File("config.cfg").c_str()));
    EXPECT_FALSE(WritePrivateProfileStringA("a", "k", "v", nullptr));
    EXPECT_FALSE(std::filesystem::exists(dir.File("config.cfg")));
    // Deleting from a missing file creates nothing.
    EXPECT_TRUE(WritePrivateProfileStringA("a", "k", nullptr, dir.File("config.cfg").c_str()));
    EXPECT_FALSE(std::filesystem::exists(dir.File("config.cfg")));
}

TEST(Profile, BackslashSeparatesFolders)
{
    TempFolder dir;
    std::filesystem::create_directory(dir.path() / "save");
    dir.Write("save/config.cfg", "[a]\r\nk=v\r\n");
    std::string name = dir.path().string() + "\\save\\config.cfg";
    char buffer[16];
    EXPECT_EQ(GetPrivateProfileStringA("a", "k", "", buffer, 16, name.c_str()), 1u);
    EXPECT_STREQ(buffer, "v");
}

} // namespace
