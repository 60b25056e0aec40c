// What stands at a file's name and who may read what the file layer
// writes: pipes and devices are refused without waiting on them, every
// kind of name counts as taken, new files follow the umask, and a copy or
// a replacement is readable to no more accounts than the file its bytes
// came from.
#include "platform/FileTimes.h"
#include "platform/Files.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "platform/tests/TempFolder.h"

namespace {

// The exit code of a call that did not come back in time.
constexpr int kBlocked = 200;

// Runs what in a child process and gives its exit code; kBlocked when it
// had not ended after five seconds (the child is then killed), as an open
// that waits on a pipe never ends.
int EndsInTime(const std::function<int()>& what)
{
    const pid_t pid = fork();
    if (pid == 0)
        _exit(what());
    int status = 0;
    for (int waited = 0; waitpid(pid, &status, WNOHANG) == 0; waited += 10) {
        if (waited > 5000) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return kBlocked;
        }
        usleep(10'000);
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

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
