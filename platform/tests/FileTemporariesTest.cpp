// The temporary files that replacing a file writes beside it, and their
// removal from a folder when a program ended before renaming one: which
// names are the replacement's own (and which a player could give a file,
// which are not), that only this account's regular files of one name go,
// and that nothing else in the folder is touched. Folders made in code
// under a temporary folder.
#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/Cp932.h"
#include "platform/Files.h"
#include "OtherAccount.h"
#include "TempFolder.h"
#include "WriteRoads.h"

namespace fs = std::filesystem;

namespace {

// The name (CP932) of a temporary of `cp932Name` with the given random
// part, worked out here from the form the layer documents: the name on
// disk, ".tmp~", the random part, and a check of four characters: the
// 32-bit FNV-1a hash of every byte before it, as base-62 digits
// ('A'..'Z', 'a'..'z', '0'..'9' for 0..61), lowest first.
std::string TemporaryOf(const std::string& cp932Name, const std::string& random)
{
    const char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    const std::string before = Cp932ToUtf8(cp932Name) + ".tmp~" + random;
    uint32_t hash = 2166136261u;
    for (const unsigned char c : before) {
        hash ^= c;
        hash *= 16777619u;
    }
    std::string check;
    for (int i = 0; i < 4; ++i) {
        check += digits[hash % 62];
        hash /= 62;
    }
    return Utf8ToCp932(before + check);
}

// A file by its CP932 name, exactly so named on disk (the layer would take
// a name differing only in case for the same file).
void MakeFile(const TempFolder& folder, const std::string& cp932Name)
{
    folder.Write(Cp932ToUtf8(cp932Name), "x");
}

std::vector<std::string> NamesIn(const TempFolder& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder.path()))
        names.push_back(Utf8ToCp932(entry.path().filename().string()));
    std::sort(names.begin(), names.end());
    return names;
}

std::string Sorted(std::vector<std::string> names)
{
    std::sort(names.begin(), names.end());
    std::string text;
    for (const std::string& name : names)
        text += name + "\n";
    return text;
}

} // namespace

TEST(FileTemporaries, OnlyTheReplacementsOwnNamesAreTemporaries)
{
    const std::string global = TemporaryOf("gsave.dat", "A1b2C3");
    const struct {
        const char* name;
        std::string text;
        bool temporary;
    } cases[] = {
        // Worked out by hand: FNV-1a of "gsave.dat.tmp~A1b2C3" is
        // 0x0A77B30F, in base 62 (lowest first) 47, 58, 53, 54: "v612".
        {"global save, worked out by hand", "gsave.dat.tmp~A1b2C3v612", true},
        {"global save", global, true},
        {"settings", TemporaryOf("config.cfg", "zzzzzz"), true},
        {"digits only", TemporaryOf("qsave01.sav", "000000"), true},
        {"a log", TemporaryOf("system.log", "Q0q0Q0"), true},
        {"a session record", TemporaryOf("session-10a3f2b7c-1", "AbCdEf"), true},
        {"double-byte name", TemporaryOf("セーブ.sav", "AbC123"), true},
        {"the file itself", "gsave.dat", false},
        {"a player's backup", "gsave.dat.tmpbackup", false},
        {"a player's backup with the mark", "gsave.dat.tmp~backup0001", false},
        {"the old form of a temporary", "gsave.dat.tmpA1b2C3", false},
        {"another name's check", "qsave01.sav" + global.substr(std::string("gsave.dat").size()), false},
        {"another random part's check", global.substr(0, global.size() - 5) + "4" + global.substr(global.size() - 4),
         false},
        {"a check cut short", global.substr(0, global.size() - 1), false},
        {"a character too many", global + "x", false},
        {"mark in capitals", "gsave.dat.TMP~" + global.substr(global.size() - 10), false},
        {"no file name before the mark", global.substr(std::string("gsave.dat").size()), false},
        {"a save named like one", global + ".sav", false},
        {"a plain .tmp file", "notes.tmp", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FileIsReplaceTemporaryName(c.text), c.temporary) << c.text;
    }
}

// Every road that writes a file makes its temporary in that form, of the
// file's own name: the replacement, a new file, a fresh file opened for
// writing; a double-byte name too.
TEST(FileTemporaries, EveryWriteMakesItsTemporaryInTheOneForm)
{
    TempFolder folder;
    const struct {
        const char* name;
        std::string file;
        bool (*write)(const std::string& path);
    } roads[] = {
        {"replaced", "gsave.dat", [](const std::string& p) { return FileReplace(p.c_str(), "x", 1); }},
        {"created", "cap261212_2231050.jpg", [](const std::string& p) { return FileCreateNew(p.c_str(), "x", 1); }},
        {"opened for writing", "system.log",
         [](const std::string& p) {
             FILE* f = FileOpen(p.c_str(), "wb");
             return f != nullptr && std::fclose(f) == 0;
         }},
        {"a double-byte name", "セーブ.sav", [](const std::string& p) { return FileReplace(p.c_str(), "x", 1); }},
    };
    for (const auto& road : roads) {
        SCOPED_TRACE(road.name);
        std::string seen;
        FileSetTemporaryWrittenHookForTesting([&](const std::string& temporary) { seen = temporary; });
        const bool written = road.write(Utf8ToCp932(folder.File(Cp932ToUtf8(road.file))));
        FileSetTemporaryWrittenHookForTesting(nullptr);
        ASSERT_TRUE(written) << FileLastFault();
        const std::string name = Utf8ToCp932(fs::path(seen).filename().string());
        EXPECT_TRUE(FileIsReplaceTemporaryName(name)) << name;
        EXPECT_EQ(name.substr(0, road.file.size() + 5), road.file + ".tmp~") << name;
        EXPECT_EQ(name, TemporaryOf(road.file, name.substr(road.file.size() + 5, 6)));
    }
}

// The owner's names here: what a program writes into the folder (one of
// them double-byte, given to the owner in CP932).
bool IsOwnName(const std::string& cp932Name)
{
    return cp932Name == "config.cfg" || cp932Name == "gsave.dat" || cp932Name == "セーブ.sav";
}

TEST(FileTemporaries, OnlyTheOwnersLeftOversAreRemovedAndEverythingElseStays)
{
    TempFolder folder;
    const std::vector<std::string> leftOvers = {TemporaryOf("config.cfg", "zzzzzz"),
                                                TemporaryOf("gsave.dat", "A1b2C3"),
                                                TemporaryOf("セーブ.sav", "AbC123")};
    // Besides names that are no temporaries at all (a player's own
    // backups, the temporaries of an older form): the temporaries of other
    // programs sharing the folder (a player's documents, the system's
    // temporary folder), and those of the form made beside names that are
    // not the owner's.
    const std::vector<std::string> kept = {"gsave.dat",
                                           "gsave.dat.tmpbackup",
                                           "gsave.dat.tmpA1b2C3",
                                           "gsave.dat.tmp~backup0001",
                                           "notes.tmp",
                                           "notes.tmpAB12cd",
                                           "photo.jpg.tmp123456",
                                           "thesis.odt.tmpXyZ123",
                                           TemporaryOf("thesis.odt", "XyZ123"),
                                           TemporaryOf("セーブ2.sav", "AbC123"),
                                           TemporaryOf("GSAVE.DAT", "A1b2C3")};
    for (const std::string& name : leftOvers)
        MakeFile(folder, name);
    for (const std::string& name : kept)
        MakeFile(folder, name);
    fs::permissions(folder.path() / "thesis.odt.tmpXyZ123", fs::perms::owner_read);
    // Things of an owner's temporary's name that the replacement never
    // leaves: a folder (with a file in it), a link to a file that must
    // stay, a file with a second name (the player's backup of it), and,
    // where this process can make one, another account's file.
    std::vector<std::string> things;
    const std::string inFolder = Cp932ToUtf8(TemporaryOf("gsave.dat", "AAAAAA"));
    fs::create_directory(folder.path() / inFolder);
    folder.Write(inFolder + "/inside", "x");
    things.push_back(TemporaryOf("gsave.dat", "AAAAAA"));
    fs::create_symlink(folder.path() / "gsave.dat", folder.path() / Cp932ToUtf8(TemporaryOf("config.cfg", "BBBBBB")));
    things.push_back(TemporaryOf("config.cfg", "BBBBBB"));
    MakeFile(folder, TemporaryOf("gsave.dat", "CCCCCC"));
    fs::create_hard_link(folder.path() / TemporaryOf("gsave.dat", "CCCCCC"), folder.path() / "my-backup");
    things.push_back(TemporaryOf("gsave.dat", "CCCCCC"));
    things.push_back("my-backup");
    if (geteuid() == 0) {
        MakeFile(folder, TemporaryOf("gsave.dat", "DDDDDD"));
        ASSERT_EQ(chown(folder.File(TemporaryOf("gsave.dat", "DDDDDD")).c_str(), kAccountA, kAccountA), 0);
        things.push_back(TemporaryOf("gsave.dat", "DDDDDD"));
    }

    std::vector<std::string> removed;
    ASSERT_TRUE(FileRemoveReplaceTemporaries(Utf8ToCp932(folder.path().string()).c_str(), &IsOwnName, &removed));

    EXPECT_EQ(Sorted(removed), Sorted(leftOvers));
    std::vector<std::string> expectedLeft = kept;
    expectedLeft.insert(expectedLeft.end(), things.begin(), things.end());
    EXPECT_EQ(Sorted(NamesIn(folder)), Sorted(expectedLeft));
    EXPECT_EQ(folder.Read(inFolder + "/inside"), "x");
    EXPECT_EQ(folder.Read("my-backup"), "x");
    if (geteuid() != 0)
        GTEST_SKIP() << "another account's file of a temporary's name needs the superuser";
}

// A program killed between writing a temporary and renaming it (here by
// SIGKILL from the tests' hook, once the temporary holds its bytes) leaves
// it behind; the clean-up removes it, and the file at the name keeps what
// it held before the write.
TEST(FileTemporaries, AKilledWritesLeftOverIsRemoved)
{
    for (const WriteRoad& road : kWriteRoads) {
        SCOPED_TRACE(road.name);
        TempFolder folder;
        folder.Write("gsave.dat", "old");
        const std::string path = folder.File("gsave.dat");
        const pid_t child = fork();
        if (child == 0) {
            FileSetTemporaryWrittenHookForTesting([](const std::string&) { raise(SIGKILL); });
            road.write(path);
            _exit(0);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the write was not killed";
        const std::vector<std::string> before = NamesIn(folder);
        ASSERT_EQ(before.size(), 2u);
        const std::string leftOver = before[0] == "gsave.dat" ? before[1] : before[0];
        EXPECT_TRUE(FileIsReplaceTemporaryName(leftOver)) << leftOver;

        std::vector<std::string> removed;
        ASSERT_TRUE(FileRemoveReplaceTemporaries(Utf8ToCp932(folder.path().string()).c_str(), &IsOwnName, &removed));
        EXPECT_EQ(removed, std::vector<std::string>{leftOver});
        EXPECT_EQ(NamesIn(folder), std::vector<std::string>{"gsave.dat"});
        EXPECT_EQ(folder.Read("gsave.dat"), "old");
    }
}

// The room a name needs is the room of its temporary: a name of the
// longest length the system takes for the temporary's is written, one
// byte longer is not, and FileNameFitsIn says so beforehand.
TEST(FileTemporaries, ANameFitsWhenItsTemporaryFits)
{
    TempFolder folder;
    const std::string cp932Folder = Utf8ToCp932(folder.path().string());
    const size_t longest = NAME_MAX - TemporaryOf("", "AAAAAA").size();
    for (const size_t length : {longest, longest + 1}) {
        SCOPED_TRACE(length);
        const std::string name(length, 'n');
        const bool fits = length == longest;
        EXPECT_EQ(FileNameFitsIn(cp932Folder.c_str(), name.c_str()), fits);
        EXPECT_EQ(FileReplace(folder.File(name).c_str(), "x", 1), fits);
    }
}

TEST(FileTemporaries, AFolderThatIsNotThereIsReported)
{
    TempFolder folder;
    const std::string missing = folder.File("missing");
    EXPECT_FALSE(FileRemoveReplaceTemporaries(missing.c_str(), &IsOwnName));
    folder.Write("file", "x");
    EXPECT_FALSE(FileRemoveReplaceTemporaries(folder.File("file").c_str(), &IsOwnName));
}
