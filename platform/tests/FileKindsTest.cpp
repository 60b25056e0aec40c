// What stands at a file's name and who may read what the file layer
// writes: pipes and devices are refused without waiting on them, every
// kind of name counts as taken, new files follow the umask, a copy or a
// replacement is readable to no more accounts than the file its bytes
// came from, only the player's own file of one name lends its permissions
// to what replaces it (the player's own file behind other names or a link
// keeps it no wider than itself), and a temporary is private while it is
// written.
#include "platform/FileTimes.h"
#include "platform/Files.h"

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "platform/tests/EndsInTime.h"
#include "platform/tests/OtherAccount.h"
#include "platform/tests/TempFolder.h"
#include "platform/tests/WriteRoads.h"

namespace {

mode_t ModeOf(const std::string& path)
{
    struct stat st {};
    lstat(path.c_str(), &st);
    return st.st_mode & 07777;
}

// Sets the umask for a scope.
class Umask
{
public:
    explicit Umask(mode_t mask) : old_(umask(mask)) {}
    ~Umask() { umask(old_); }

private:
    mode_t old_;
};

// A group this process is not in (for files whose group is another one).
constexpr gid_t kOtherGroup = 65534;

// Another account, whose files and whose opens the superuser can make.
constexpr uid_t kOtherAccount = kAccountA;

// Becomes the other account, in a child process; false when this process
// may not.
bool BecomeOtherAccount()
{
    return setgroups(0, nullptr) == 0 && setgid(kOtherAccount) == 0 && setuid(kOtherAccount) == 0;
}

// The whole of a file on disk, not through a link ("" when unreadable).
std::string BytesOf(const std::string& path)
{
    const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return "";
    std::string bytes;
    char chunk[256];
    for (ssize_t n; (n = read(fd, chunk, sizeof chunk)) > 0;)
        bytes.append(chunk, static_cast<size_t>(n));
    close(fd);
    return bytes;
}

} // namespace

// A named pipe nobody writes into holds a blocking open for good; a device
// is no file either. Each is refused at once, and says what it is.
TEST(FileOpen, APipeADeviceOrAFolderIsRefusedWithoutWaiting)
{
    TempFolder dir;
    const std::string pipe = dir.File("gsave.dat");
    ASSERT_EQ(mkfifo(pipe.c_str(), 0644), 0);
    ASSERT_EQ(mkdir(dir.File("folder").c_str(), 0755), 0);
    const struct {
        const char* name;
        std::string path;
        const char* mode;
        std::string fault;
    } cases[] = {
        {"a pipe read", pipe, "rb", "is not a regular file"},
        {"a pipe read and written", pipe, "r+b", "is not a regular file"},
        {"a pipe appended to", pipe, "ab", "No such device or address"},
        {"a device read", "/dev/null", "rb", "is not a regular file"},
        {"a device written", "/dev/null", "wb", "is not a regular file"},
        {"a folder read", dir.File("folder"), "rb", "Is a directory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const int code = EndsInTime([&] {
            FILE* f = FileOpen(c.path.c_str(), c.mode);
            if (f != nullptr)
                return 1;
            return FileLastFault() == c.fault ? 0 : 2;
        });
        EXPECT_NE(code, kBlocked) << "the open waited on it";
        EXPECT_NE(code, 1) << "it was opened";
        EXPECT_EQ(code, 0) << "not the fault " << c.fault;
    }
    // The menu bar's save times and the layer's own reads take the same road.
    const auto openForTimes = [&] {
        HANDLE h = CreateFileA(pipe.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        return h == INVALID_HANDLE_VALUE ? 0 : 1;
    };
    EXPECT_EQ(EndsInTime(openForTimes), 0);
    EXPECT_EQ(EndsInTime([&] { return FileOpenRegularOnDisk(pipe) < 0 ? 0 : 1; }), 0);
    EXPECT_EQ(EndsInTime([&] { return FileHoldsBytes(pipe.c_str(), "", 0) ? 1 : 0; }), 0);
}

// Anything at a name takes it, in any letters: a file, a folder, a pipe, a
// link, also one that leads nowhere. A new file is never made there, nor
// through the link.
TEST(FileNames, EverythingAtANameTakesIt)
{
    TempFolder dir;
    dir.Write("file", "x");
    ASSERT_EQ(mkdir(dir.File("folder").c_str(), 0755), 0);
    ASSERT_EQ(mkfifo(dir.File("pipe").c_str(), 0644), 0);
    ASSERT_EQ(symlink(dir.File("file").c_str(), dir.File("link").c_str()), 0);
    ASSERT_EQ(symlink(dir.File("nowhere").c_str(), dir.File("dangling").c_str()), 0);
    for (const char* name : {"file", "FILE", "folder", "pipe", "link", "dangling", "DANGLING"}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(FileNameTaken(dir.File(name).c_str()));
        EXPECT_FALSE(FileCreateNew(dir.File(name).c_str(), "new", 3));
    }
    EXPECT_FALSE(FileNameTaken(dir.File("free").c_str()));
    EXPECT_EQ(access(dir.File("nowhere").c_str(), F_OK), -1) << "a file was made through the dangling link";
    EXPECT_EQ(dir.Read("file"), "x");
}

// Whether a file of the name holds these very bytes: a regular file of
// that name itself only, never one behind a link.
TEST(FileNames, OnlyARegularFileOfTheSameBytesHoldsThem)
{
    TempFolder dir;
    dir.Write("same", "bytes");
    dir.Write("other", "BYTES");
    dir.Write("longer", "bytes!");
    ASSERT_EQ(symlink(dir.File("same").c_str(), dir.File("link").c_str()), 0);
    ASSERT_EQ(mkdir(dir.File("folder").c_str(), 0755), 0);
    const struct {
        const char* name;
        bool holds;
    } cases[] = {
        {"same", true},  {"SAME", true},    {"other", false}, {"longer", false},
        {"link", false}, {"folder", false}, {"none", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FileHoldsBytes(dir.File(c.name).c_str(), "bytes", 5), c.holds);
    }
}

// A new file gets the permissions the umask leaves, whichever call makes
// it; a replaced file keeps its own.
TEST(FilePermissions, NewFilesFollowTheUmask)
{
    TempFolder dir;
    for (const mode_t mask : {mode_t{022}, mode_t{077}, mode_t{002}, mode_t{027}}) {
        SCOPED_TRACE("umask " + std::to_string(mask));
        const mode_t expected = 0666 & ~mask;
        Umask scope(mask);
        const std::string replaced = dir.File("replaced" + std::to_string(mask));
        const std::string created = dir.File("created" + std::to_string(mask));
        const std::string opened = dir.File("opened" + std::to_string(mask));
        ASSERT_TRUE(FileReplace(replaced.c_str(), "a", 1));
        EXPECT_EQ(ModeOf(replaced), expected);
        ASSERT_TRUE(FileCreateNew(created.c_str(), "a", 1));
        EXPECT_EQ(ModeOf(created), expected);
        FILE* f = FileOpen(opened.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fclose(f);
        EXPECT_EQ(ModeOf(opened), expected);
        // Replaced again, each keeps the permissions it was given.
        for (const mode_t kept : {mode_t{0600}, mode_t{0640}, mode_t{0664}}) {
            ASSERT_EQ(chmod(replaced.c_str(), kept), 0);
            ASSERT_TRUE(FileReplace(replaced.c_str(), "b", 1));
            EXPECT_EQ(ModeOf(replaced), kept);
        }
    }
}

// A copy of bytes read from a file (the damaged global save, behind a
// link of the player's or another account's) is readable to no more
// accounts than that file: the umask's permissions with what the source
// lacks taken away, and where the copy's group is another one, that group
// counts as anybody. Expected values worked out by hand from the classes
// of the source each account of the copy may be in.
TEST(FilePermissions, ACopyIsReadableToNoMoreAccountsThanItsSource)
{
    TempFolder dir;
    Umask scope(022);
    const bool canChangeGroup = geteuid() == 0;
    const struct {
        const char* name;
        mode_t source;
        bool otherGroup;
        mode_t copy;
    } cases[] = {
        {"a private file", 0600, false, 0600},
        {"a file of its group", 0640, false, 0640},
        {"a file for all", 0644, false, 0644},
        {"a file for all but its group", 0604, false, 0604},
        {"a private file of another group", 0600, true, 0600},
        {"a file of another group", 0640, true, 0600},
        {"a file for all of another group", 0644, true, 0644},
        {"a file for all but its group, another group", 0604, true, 0600},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.otherGroup && !canChangeGroup)
            continue;
        const std::string sourceName = "elsewhere" + std::to_string(n);
        const std::string source = dir.File(sourceName);
        const std::string link = dir.File("gsave" + std::to_string(n) + ".dat");
        const std::string copy = link + ".damaged";
        ++n;
        dir.Write(sourceName, "the player's secret");
        ASSERT_EQ(chmod(source.c_str(), c.source), 0);
        if (c.otherGroup) {
            ASSERT_EQ(chown(source.c_str(), static_cast<uid_t>(-1), kOtherGroup), 0);
        }
        ASSERT_EQ(symlink(source.c_str(), link.c_str()), 0);
        FILE* f = FileOpen(link.c_str(), "rb");
        ASSERT_NE(f, nullptr);
        const FileReaders readers = FileReadersOf(f);
        std::fclose(f);
        EXPECT_TRUE(readers.known);
        ASSERT_TRUE(FileCreateNew(copy.c_str(), "the player's secret", 19, readers));
        EXPECT_EQ(ModeOf(copy), c.copy);
        EXPECT_EQ(ModeOf(source), c.source) << "the source's permissions changed";
    }
    // Readers not known: the owner alone.
    ASSERT_TRUE(FileCreateNew(dir.File("unknown").c_str(), "x", 1, FileReaders{}));
    EXPECT_EQ(ModeOf(dir.File("unknown")), 0600u);
    if (!canChangeGroup)
        GTEST_SKIP() << "the rows of a source of another group need the superuser";
}

// A file replaced where the new file's group is not the old one's (a
// folder without the group bit, or the file made by another account):
// the old group's read bits do not pass to the new group.
TEST(FilePermissions, AReplacementGivesAnotherGroupNoMoreThanAnybody)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs the superuser to give a file another group";
    TempFolder dir;
    Umask scope(022);
    const struct {
        const char* name;
        mode_t old;
        mode_t replaced;
    } cases[] = {
        {"for its group", 0640, 0600},
        {"for all", 0644, 0644},
        {"for its group to write", 0660, 0600},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.File("gsave" + std::to_string(n++) + ".dat");
        ASSERT_TRUE(FileReplace(path.c_str(), "old", 3));
        ASSERT_EQ(chmod(path.c_str(), c.old), 0);
        ASSERT_EQ(chown(path.c_str(), static_cast<uid_t>(-1), kOtherGroup), 0);
        ASSERT_TRUE(FileReplace(path.c_str(), "new", 3));
        struct stat st {};
        ASSERT_EQ(stat(path.c_str(), &st), 0);
        ASSERT_NE(st.st_gid, kOtherGroup) << "the new file kept the old group";
        EXPECT_EQ(st.st_mode & 07777, c.replaced);
    }
}

// What lies at a name before a write replaces it, and the file the write
// leaves there. Only the player's own regular file of one name keeps its
// permissions, always readable and writable to the player and never with
// set-ID or sticky bits; the player's own file that a link or another name
// leads to keeps the new file, made under the umask, no wider than itself;
// anything else (one that leads nowhere, another account's file or a link
// to one, a pipe) lends nothing, and the new file is made as any new file
// is, under the umask. What a link or another name leads to keeps its
// bytes and permissions, and nothing is made behind a link that leads
// nowhere. The logs' road (a write open, which makes a fresh file at the
// name) decides the same; a pipe or a device is no place for it and is
// refused.
TEST(FilePermissions, OnlyThePlayersOwnFileOfOneNameLendsItsPermissions)
{
    Umask scope(027);
    const mode_t asNew = 0640;
    const bool superuser = geteuid() == 0;
    // What lies at the name; "behind" is the file a link or another name
    // leads to (its bytes "behind"), with its mode and owner.
    enum class At { Nothing, File, Link, Dangling, HardLink, Pipe };
    const struct {
        const char* name;
        At at;
        mode_t mode; // of the file at the name, or of the one behind it
        bool otherAccount;
        mode_t expected;
    } cases[] = {
        {"nothing", At::Nothing, 0, false, asNew},
        {"the player's own file", At::File, 0604, false, 0604},
        {"the player's own file of mode 000", At::File, 0000, false, 0600},
        {"the player's own file of mode 200", At::File, 0200, false, 0600},
        {"the player's own file of mode 6777", At::File, 06777, false, 0777},
        {"another account's file for all", At::File, 0666, true, asNew},
        {"a link to the player's own file", At::Link, 0604, false, 0600},
        {"a link to another account's file for all", At::Link, 0666, true, asNew},
        {"a link to a file of mode 6777", At::Link, 06777, false, asNew},
        {"a link to the player's own file of mode 000", At::Link, 0000, false, 0600},
        {"a link that leads nowhere", At::Dangling, 0, false, asNew},
        {"a second name of the player's own file", At::HardLink, 0604, false, 0600},
        {"a second name of another account's file", At::HardLink, 0604, true, asNew},
        {"a pipe", At::Pipe, 0606, false, asNew},
    };
    for (const WriteRoad& road : kWriteRoads) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(road.name) + ", " + c.name);
            if (c.otherAccount && !superuser)
                continue;
            TempFolder dir;
            const std::string at = dir.File("qsave01.sav");
            const std::string behind = dir.File("elsewhere");
            const bool hasBehind = c.at == At::Link || c.at == At::HardLink;
            const std::string planted = hasBehind ? behind : at;
            if (c.at == At::File || hasBehind) {
                dir.Write(hasBehind ? "elsewhere" : "qsave01.sav", "behind");
                if (c.otherAccount) {
                    ASSERT_EQ(chown(planted.c_str(), kOtherAccount, kOtherAccount), 0);
                }
                ASSERT_EQ(chmod(planted.c_str(), c.mode), 0);
            }
            if (c.at == At::Link || c.at == At::Dangling) {
                ASSERT_EQ(symlink(behind.c_str(), at.c_str()), 0);
            }
            if (c.at == At::HardLink) {
                ASSERT_EQ(link(behind.c_str(), at.c_str()), 0);
            }
            if (c.at == At::Pipe) {
                ASSERT_EQ(mkfifo(at.c_str(), 0600), 0);
                ASSERT_EQ(chmod(at.c_str(), c.mode), 0);
            }

            const bool refused = c.at == At::Pipe && std::string(road.name) == "opened for writing";
            const int code = EndsInTime([&] { return road.write(at) ? 0 : 1; });
            ASSERT_EQ(code, refused ? 1 : 0);
            struct stat st {};
            ASSERT_EQ(lstat(at.c_str(), &st), 0);
            if (refused) {
                EXPECT_TRUE(S_ISFIFO(st.st_mode)) << "the pipe was replaced";
                continue;
            }
            EXPECT_TRUE(S_ISREG(st.st_mode)) << "no file of its own at the name";
            EXPECT_EQ(st.st_nlink, 1u);
            EXPECT_EQ(st.st_uid, geteuid());
            EXPECT_EQ(st.st_mode & 07777, c.expected);
            EXPECT_EQ(BytesOf(at), "new");
            if (hasBehind) {
                struct stat left {};
                ASSERT_EQ(lstat(behind.c_str(), &left), 0);
                EXPECT_EQ(left.st_mode & 07777, c.mode) << "the file behind it changed its permissions";
                EXPECT_EQ(left.st_uid, c.otherAccount ? kOtherAccount : geteuid());
                EXPECT_EQ(BytesOf(behind), "behind") << "written through";
            }
            if (c.at == At::Dangling) {
                EXPECT_EQ(access(behind.c_str(), F_OK), -1) << "a file was made behind the link";
            }
        }
    }
    if (!superuser)
        GTEST_SKIP() << "the rows of another account's files need the superuser";
}

// The player's own private save (0600) that has a second name too (a
// backup made with hard links, a snapshot), or that the name reaches
// through the player's own link into a private folder: a save writes a
// new file at the name that is no more open than that file, nor than the
// umask gives, so another account reads it no more than before. Another
// account's file lends nothing, as a new file is made; the player's own
// file of one name keeps its mode. Expected values: the umask's mode
// (0644 under 022, 0600 under 077) with every bit the player's file lacks
// taken away, or that file's own mode.
TEST(FilePermissions, ThePlayersNarrowedFileStaysNarrowWhateverNamesLeadToIt)
{
    const bool superuser = geteuid() == 0;
    enum class At { Nothing, OneName, SecondName, LinkIntoPrivateFolder, LinkToAnotherAccountsFile };
    const struct {
        const char* name;
        At at;
        mode_t mode; // of the file at the name, or of the one behind it
        mode_t under022;
        mode_t under077;
    } cases[] = {
        {"nothing", At::Nothing, 0, 0644, 0600},
        {"the player's private file of one name", At::OneName, 0600, 0600, 0600},
        {"the player's open file of one name", At::OneName, 0644, 0644, 0644},
        {"the player's private file with a second name", At::SecondName, 0600, 0600, 0600},
        {"the player's file for its group with a second name", At::SecondName, 0640, 0640, 0600},
        {"the player's open file with a second name", At::SecondName, 0666, 0644, 0600},
        {"a link to the player's private file in a private folder", At::LinkIntoPrivateFolder, 0600, 0600, 0600},
        {"a link to the player's open file", At::LinkIntoPrivateFolder, 0666, 0644, 0600},
        {"a link to another account's private file", At::LinkToAnotherAccountsFile, 0600, 0644, 0600},
    };
    for (const mode_t mask : {mode_t{022}, mode_t{077}}) {
        for (const WriteRoad& road : kWriteRoads) {
            for (const auto& c : cases) {
                SCOPED_TRACE("umask " + std::to_string(mask) + ", " + road.name + ", " + c.name);
                if (c.at == At::LinkToAnotherAccountsFile && !superuser)
                    continue;
                TempFolder dir;
                const std::string at = dir.File("gsave.dat");
                ASSERT_EQ(mkdir(dir.File("private").c_str(), 0700), 0);
                const std::string behind = dir.File(c.at == At::SecondName ? "gsave.dat.bak" : "private/gsave.dat");
                switch (c.at) {
                case At::Nothing:
                    break;
                case At::OneName:
                    dir.Write("gsave.dat", "old");
                    ASSERT_EQ(chmod(at.c_str(), c.mode), 0);
                    break;
                case At::SecondName:
                    dir.Write("gsave.dat.bak", "old");
                    ASSERT_EQ(chmod(behind.c_str(), c.mode), 0);
                    ASSERT_EQ(link(behind.c_str(), at.c_str()), 0);
                    break;
                case At::LinkIntoPrivateFolder:
                case At::LinkToAnotherAccountsFile:
                    dir.Write("private/gsave.dat", "old");
                    ASSERT_EQ(chmod(behind.c_str(), c.mode), 0);
                    if (c.at == At::LinkToAnotherAccountsFile) {
                        ASSERT_EQ(chown(behind.c_str(), kOtherAccount, kOtherAccount), 0);
                    }
                    ASSERT_EQ(symlink(behind.c_str(), at.c_str()), 0);
                    break;
                }
                Umask scope(mask);
                ASSERT_TRUE(road.write(at)) << FileLastFault();
                struct stat st {};
                ASSERT_EQ(lstat(at.c_str(), &st), 0);
                EXPECT_TRUE(S_ISREG(st.st_mode));
                EXPECT_EQ(st.st_nlink, 1u);
                EXPECT_EQ(st.st_mode & 07777, mask == 022 ? c.under022 : c.under077);
                EXPECT_EQ(BytesOf(at), "new");
                if (c.at != At::Nothing && c.at != At::OneName) {
                    EXPECT_EQ(BytesOf(behind), "old") << "written through";
                    EXPECT_EQ(ModeOf(behind), c.mode);
                }
            }
        }
    }
    if (!superuser)
        GTEST_SKIP() << "the rows of a link to another account's file need the superuser";
}

// The temporary a write fills is private from before its first byte, in a
// folder other accounts share: whoever opens it while it is written is
// refused (an open that succeeded then would read on after any change of
// permissions). It gets its final permissions only once it holds its
// bytes.
TEST(FilePermissions, ATemporaryIsPrivateWhileItIsWritten)
{
    TempFolderForAccounts dir;
    ASSERT_EQ(chmod(dir.path().c_str(), 0777), 0);
    Umask scope(022);
    dir.Write("kept.dat", "old");
    ASSERT_EQ(chmod(dir.File("kept.dat").c_str(), 0644), 0);
    FileReaders forAll;
    forAll.known = true;
    forAll.permissionBits = 0644;
    forAll.owner = geteuid();
    forAll.group = getegid();
    constexpr char kBytes[] = "the player's secret";
    constexpr size_t kSize = sizeof kBytes - 1;
    const struct {
        const char* name;
        const char* file;
        std::function<bool(const std::string&)> write;
    } roads[] = {
        {"a new file replaced", "new.dat", [&](const std::string& p) { return FileReplace(p.c_str(), kBytes, kSize); }},
        {"a file of the player's replaced", "kept.dat",
         [&](const std::string& p) { return FileReplace(p.c_str(), kBytes, kSize); }},
        {"a new file created", "created.dat",
         [&](const std::string& p) { return FileCreateNew(p.c_str(), kBytes, kSize); }},
        {"a copy of a file for all", "copy.dat",
         [&](const std::string& p) { return FileCreateNew(p.c_str(), kBytes, kSize, forAll); }},
    };
    for (const auto& road : roads) {
        SCOPED_TRACE(road.name);
        struct stat seen {};
        int otherOpen = -1;
        FileSetTemporaryWrittenHookForTesting([&](const std::string& temporary) {
            lstat(temporary.c_str(), &seen);
            if (geteuid() == 0)
                otherOpen = EndsInTime([&] {
                    if (!BecomeOtherAccount())
                        return kNoAccount;
                    return open(temporary.c_str(), O_RDONLY) >= 0 ? 1 : 0;
                });
        });
        const bool written = road.write(dir.File(road.file));
        FileSetTemporaryWrittenHookForTesting(nullptr);
        ASSERT_TRUE(written);
        EXPECT_EQ(seen.st_size, static_cast<off_t>(kSize)) << "the temporary was not seen with its bytes";
        EXPECT_EQ(seen.st_mode & 07777, 0600u);
        if (geteuid() == 0) {
            EXPECT_EQ(otherOpen, 0) << "another account opened the temporary";
        }
        EXPECT_EQ(ModeOf(dir.File(road.file)), 0644u);
    }
    if (geteuid() != 0)
        GTEST_SKIP() << "another account's open of the temporary needs the superuser";
}

// A write into a file as it stands (appended to, or read and written)
// never goes through a link or into a file with other names: it is
// refused, and what they lead to keeps its bytes; nothing is made behind
// a link that leads nowhere.
TEST(FileOpen, AnAppendOrAnUpdateGoesThroughNoLinkAndIntoNoFileWithOtherNames)
{
    for (const char* mode : {"ab", "a+b", "r+b"}) {
        for (const char* kind : {"link", "link that leads nowhere", "second name"}) {
            SCOPED_TRACE(std::string(mode) + ", " + kind);
            TempFolder dir;
            const std::string at = dir.File("system.log");
            const std::string behind = dir.File("diary");
            if (std::string(kind) != "link that leads nowhere")
                dir.Write("diary", "the player's diary");
            if (std::string(kind) == "second name") {
                ASSERT_EQ(link(behind.c_str(), at.c_str()), 0);
            } else {
                ASSERT_EQ(symlink(behind.c_str(), at.c_str()), 0);
            }
            FILE* f = FileOpen(at.c_str(), mode);
            EXPECT_EQ(f, nullptr);
            if (f != nullptr) {
                std::fwrite("log", 1, 3, f);
                std::fclose(f);
            }
            if (std::string(kind) == "link that leads nowhere") {
                EXPECT_EQ(access(behind.c_str(), F_OK), -1) << "a file was made behind the link";
            } else {
                EXPECT_EQ(BytesOf(behind), "the player's diary");
            }
        }
    }
    // The player's own file of one name is still appended to.
    TempFolder dir;
    dir.Write("system.log", "one\n");
    FILE* f = FileOpen(dir.File("system.log").c_str(), "ab");
    ASSERT_NE(f, nullptr);
    std::fwrite("two\n", 1, 4, f);
    std::fclose(f);
    EXPECT_EQ(dir.Read("system.log"), "one\ntwo\n");
}
