// The INI profile functions. Expected results follow the documented
// behaviour of the profile functions (case-insensitive names, first match,
// trimming, cut to the buffer, lists ending in two NULs) and, where a
// layout choice is ours (where an added key or section goes), are a
// characterization of our own output. This file is compiled like engine
// code: plain literals are CP932.
#include "platform/Profile.h"

#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>

#include "EndsInTime.h"
#include "TempFolder.h"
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
        EXPECT_EQ(PrivateProfileFileHoldsNothing(file.c_str()), c.nothing);
        std::string text = "before";
        EXPECT_EQ(ReadPrivateProfileText(file.c_str(), &text), !c.nothing);
        EXPECT_EQ(text, c.nothing ? "before" : c.bytes);
    }
    TempFolder dir;
    EXPECT_FALSE(PrivateProfileFileHoldsNothing(dir.File("missing.cfg").c_str())) << "missing is not there";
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
        {"whether it holds nothing", [&] { return !PrivateProfileFileHoldsNothing(file.c_str()); }},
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
