// The single-instance lock, with a second holder in a child process.
#include "platform/InstanceLock.h"

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <grp.h>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "NoLocksIn.h"
#include "OtherAccount.h"
#include "TempFolder.h"

namespace {

class EnvValue
{
public:
    EnvValue(const char* name, const std::string& value) : name_(name)
    {
        const char* old = std::getenv(name);
        had_ = old != nullptr;
        old_ = old ? old : "";
        setenv(name, value.c_str(), 1);
    }
    ~EnvValue()
    {
        if (had_)
            setenv(name_, old_.c_str(), 1);
        else
            unsetenv(name_);
    }

private:
    const char* name_;
    bool had_;
    std::string old_;
};

// What a fresh holder in another process gets.
InstanceLock::Result TryInChild(const std::string& name)
{
    pid_t pid = fork();
    if (pid == 0) {
        InstanceLock lock;
        _exit(static_cast<int>(lock.Acquire(name)));
    }
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status));
    return static_cast<InstanceLock::Result>(WEXITSTATUS(status));
}

// A copy of another account holding the lock in a folder: a child process
// of that account and umask, which keeps the lock until End.
class HolderInChild
{
public:
    HolderInChild(uid_t account, mode_t mask, const std::string& folder, const std::string& name)
    {
        int toParent[2];
        int toChild[2];
        if (pipe(toParent) != 0 || pipe(toChild) != 0)
            return;
        pid_ = fork();
        if (pid_ == 0) {
            close(toParent[0]);
            close(toChild[1]);
            char result = char(kNoAccount);
            if (setgroups(0, nullptr) == 0 && setgid(account) == 0 && setuid(account) == 0) {
                umask(mask);
                InstanceLock lock;
                result = static_cast<char>(lock.AcquireInFolder(folder, name));
                (void)!write(toParent[1], &result, 1);
                char end;
                (void)!read(toChild[0], &end, 1);
                _exit(0);
            }
            (void)!write(toParent[1], &result, 1);
            _exit(0);
        }
        close(toParent[1]);
        close(toChild[0]);
        endWrite_ = toChild[1];
        char result = char(kNoAccount);
        if (read(toParent[0], &result, 1) == 1)
            result_ = result;
        close(toParent[0]);
    }
    ~HolderInChild() { End(); }
    InstanceLock::Result result() const { return static_cast<InstanceLock::Result>(result_); }
    void End()
    {
        if (endWrite_ >= 0)
            close(endWrite_);
        endWrite_ = -1;
        if (pid_ > 0)
            waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

private:
    pid_t pid_ = -1;
    int endWrite_ = -1;
    int result_ = kNoAccount;
};

TEST(InstanceLock, RefusesASecondHolder)
{
    TempFolder dir;
    EnvValue runtime("XDG_RUNTIME_DIR", dir.path().string());
    InstanceLock lock;
    ASSERT_EQ(lock.Acquire("ZelvaranTrialWeb_APP"), InstanceLock::Result::Acquired);
    EXPECT_TRUE(lock.held());
    EXPECT_EQ(TryInChild("ZelvaranTrialWeb_APP"), InstanceLock::Result::HeldElsewhere);
    EXPECT_EQ(TryInChild("OtherProgram_APP"), InstanceLock::Result::Acquired);
    // A second holder in this process is refused too.
    InstanceLock again;
    EXPECT_EQ(again.Acquire("ZelvaranTrialWeb_APP"), InstanceLock::Result::HeldElsewhere);
    lock.Release();
    EXPECT_EQ(TryInChild("ZelvaranTrialWeb_APP"), InstanceLock::Result::Acquired);
}

// What a copy with its own home (runtime folder) gets in a child process:
// its home's lock first, which must be free, then the lock in the folder.
InstanceLock::Result TryFolderInChild(const std::string& home, const std::string& folder)
{
    pid_t pid = fork();
    if (pid == 0) {
        setenv("XDG_RUNTIME_DIR", home.c_str(), 1);
        InstanceLock own;
        if (own.Acquire("ZelvaranTrialWeb_APP") != InstanceLock::Result::Acquired)
            _exit(100);
        InstanceLock shared;
        _exit(static_cast<int>(shared.AcquireInFolder(folder, "ZelvaranTrialWeb_APP")));
    }
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_NE(WEXITSTATUS(status), 100) << "the child's own home lock was taken";
    return static_cast<InstanceLock::Result>(WEXITSTATUS(status));
}

TEST(InstanceLock, ACopyWithAnotherHomeIsRefusedOnTheSameFolder)
{
    TempFolder dir;
    for (const char* sub : {"home1", "home2", "saves", "other saves"})
        ASSERT_EQ(mkdir(dir.File(sub).c_str(), 0700), 0);
    EnvValue runtime("XDG_RUNTIME_DIR", dir.File("home1"));
    InstanceLock own;
    InstanceLock shared;
    ASSERT_EQ(own.Acquire("ZelvaranTrialWeb_APP"), InstanceLock::Result::Acquired);
    // The save folder as the game names it: a trailing backslash.
    ASSERT_EQ(shared.AcquireInFolder(dir.File("saves") + "\\", "ZelvaranTrialWeb_APP"),
              InstanceLock::Result::Acquired);

    EXPECT_EQ(TryFolderInChild(dir.File("home2"), dir.File("saves")), InstanceLock::Result::HeldElsewhere);
    EXPECT_EQ(TryFolderInChild(dir.File("home2"), dir.File("other saves")), InstanceLock::Result::Acquired);
    shared.Release();
    EXPECT_EQ(TryFolderInChild(dir.File("home2"), dir.File("saves")), InstanceLock::Result::Acquired);
}

TEST(InstanceLock, TheFolderLockNeverMeetsTheHomeLockOrTheData)
{
    TempFolder dir;
    EnvValue runtime("XDG_RUNTIME_DIR", dir.path().string());
    // Saves kept in the very folder of the home's lock: this process takes
    // both, and does not turn itself away.
    InstanceLock own;
    InstanceLock shared;
    ASSERT_EQ(own.Acquire("ZelvaranTrialWeb_APP"), InstanceLock::Result::Acquired);
    EXPECT_EQ(shared.AcquireInFolder(dir.path().string(), "ZelvaranTrialWeb_APP"), InstanceLock::Result::Acquired);
    // A hidden name that neither the save listing ("*.sav") nor the
    // removal of left-over temporaries takes for its own.
    const std::string path = InstanceLock::FolderLockFilePath(dir.path().string(), "ZelvaranTrialWeb_APP");
    EXPECT_EQ(path, dir.path().string() + "/.vesk-ZelvaranTrialWeb_APP.lock");
    struct stat st;
    EXPECT_EQ(stat(path.c_str(), &st), 0);
    // A missing folder is not made here.
    InstanceLock missing;
    EXPECT_EQ(missing.AcquireInFolder(dir.File("missing"), "ZelvaranTrialWeb_APP"), InstanceLock::Result::Failed);
    EXPECT_NE(stat(dir.File("missing").c_str(), &st), 0);
}

TEST(InstanceLock, NamesStayInTheLockFolder)
{
    TempFolder dir;
    EnvValue runtime("XDG_RUNTIME_DIR", dir.path().string());
    const std::string path = InstanceLock::LockFilePath("../../etc/x");
    EXPECT_EQ(path.rfind('/'), dir.path().string().size());
    EXPECT_EQ(path, dir.path().string() + "/vesk-%2E.%2F..%2Fetc%2Fx.lock");
}

TEST(InstanceLock, FallsBackToAPrivateFolderOfTheUser)
{
    TempFolder dir;
    ASSERT_EQ(mkdir(dir.File("shared").c_str(), 0777), 0);
    chmod(dir.File("shared").c_str(), 0777);
    EnvValue runtime("XDG_RUNTIME_DIR", dir.File("shared"));
    EnvValue cache("XDG_CACHE_HOME", dir.File("cache"));
    EXPECT_EQ(InstanceLock::LockFilePath("A"), dir.File("cache") + "/vesk/vesk-A.lock");
    InstanceLock lock;
    EXPECT_EQ(lock.Acquire("A"), InstanceLock::Result::Acquired);
    struct stat st;
    ASSERT_EQ(stat(dir.File("cache/vesk").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

// A lock file that cannot be locked counts as held elsewhere: Blocked,
// with what it is, so that the game neither shares the folder with a copy
// that may be behind it nor keeps silent about it. Another account's
// private file is stood in for by a file this process may not open: one
// without permissions, tried by an unprivileged child when running as the
// superuser; it holds a byte, as the player's own empty one would be
// mended.
TEST(InstanceLock, ALockFileThatCannotBeHadCountsAsHeldAndSaysWhy)
{
    TempFolderForAccounts dir;
    const std::string name = "ZelvaranTrialWeb_APP";
    const struct {
        const char* name;
        std::function<void(const std::string& path)> plant;
        const char* fault;
    } cases[] = {
        {"a folder", [](const std::string& path) { ASSERT_EQ(mkdir(path.c_str(), 0700), 0); }, "Is a directory"},
        {"a symbolic link",
         [&](const std::string& path) {
             dir.Write("elsewhere", "x");
             ASSERT_EQ(symlink(dir.File("elsewhere").c_str(), path.c_str()), 0);
         },
         "is a symbolic link"},
        {"a dangling symbolic link",
         [&](const std::string& path) { ASSERT_EQ(symlink(dir.File("nowhere").c_str(), path.c_str()), 0); },
         "is a symbolic link"},
        {"a fifo", [](const std::string& path) { ASSERT_EQ(mkfifo(path.c_str(), 0644), 0); },
         "is not a regular file"},
        {"another account's private file",
         [](const std::string& path) {
             const int fd = open(path.c_str(), O_CREAT | O_WRONLY, 0600);
             ASSERT_GE(fd, 0);
             ASSERT_EQ(write(fd, "x", 1), 1);
             close(fd);
             ASSERT_EQ(chmod(path.c_str(), 0), 0);
         },
         "Permission denied"},
    };
    int n = 0;
    bool noAccount = false;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string folder = dir.File("f" + std::to_string(n++));
        ASSERT_EQ(mkdir(folder.c_str(), 0777), 0);
        chmod(folder.c_str(), 0777);
        const std::string path = InstanceLock::FolderLockFilePath(folder, name);
        c.plant(path);
        if (std::string(c.fault) == "Permission denied" && geteuid() == 0) {
            // As the superuser every file opens: an unprivileged child tries.
            const int code = InChildAs(kAccountA, [&] {
                InstanceLock lock;
                const bool blocked = lock.AcquireInFolder(folder, name) == InstanceLock::Result::Blocked;
                return blocked && lock.fault() == c.fault && !lock.held() ? 0 : 1;
            });
            noAccount = code == kNoAccount;
            if (!noAccount) {
                EXPECT_EQ(code, 0);
            }
            continue;
        }
        InstanceLock lock;
        EXPECT_EQ(lock.AcquireInFolder(folder, name), InstanceLock::Result::Blocked);
        EXPECT_EQ(lock.fault(), c.fault);
        EXPECT_FALSE(lock.held());
    }
    if (noAccount)
        GTEST_SKIP() << "another account's private file: no second account to try with";
}

// The player's own lock file that the player may not open (mode 000 or
// 200, empty, of no other name, as the game makes it otherwise) stands for
// no other copy: it is mended to the permissions the game gives it and the
// lock is taken on it, so that a second copy finds it held. Any other file
// this account cannot open is left as it is, Blocked with the system's
// reason: one with bytes in it, one with another name, another account's.
// The account is another one where the superuser runs this (who opens
// every file).
TEST(InstanceLock, ThePlayersOwnUnopenableEmptyLockFileIsMendedAndNoOtherFileIs)
{
    TempFolderForAccounts dir;
    const std::string name = "ZelvaranTrialWeb_APP";
    const uid_t player = geteuid() == 0 ? kAccountA : geteuid();
    const struct {
        const char* name;
        mode_t mode;
        const char* bytes;
        bool otherName;
        bool anotherAccounts;
        InstanceLock::Result result;
        const char* fault;
        mode_t after;
    } cases[] = {
        {"the player's empty file of mode 000", 0, "", false, false, InstanceLock::Result::Acquired, "", 0644},
        {"the player's empty file of mode 200", 0200, "", false, false, InstanceLock::Result::Acquired, "", 0644},
        {"the player's file with bytes", 0, "the player's own", false, false, InstanceLock::Result::Blocked,
         "Permission denied", 0},
        {"the player's empty file with another name", 0, "", true, false, InstanceLock::Result::Blocked,
         "Permission denied", 0},
        {"another account's empty file", 0, "", false, true, InstanceLock::Result::Blocked, "Permission denied", 0},
    };
    int n = 0;
    std::string skipped; // a row this account cannot set up
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.anotherAccounts && geteuid() != 0) {
            skipped = c.name;
            continue;
        }
        const std::string folder = dir.File("f" + std::to_string(n++));
        ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
        const std::string path = InstanceLock::FolderLockFilePath(folder, name);
        {
            std::ofstream(path, std::ios::binary) << c.bytes;
        }
        if (c.otherName) {
            ASSERT_EQ(link(path.c_str(), (folder + "/kept").c_str()), 0);
        }
        if (geteuid() == 0) {
            const uid_t owner = c.anotherAccounts ? kAccountB : player;
            ASSERT_EQ(chown(folder.c_str(), owner, owner), 0);
            ASSERT_EQ(chown(path.c_str(), owner, owner), 0);
        }
        ASSERT_EQ(chmod(path.c_str(), c.mode), 0);
        // What the player's copy gets, as a number: the result, then
        // whether the fault is the one awaited and a second copy finds the
        // folder held when the lock was had.
        const int code = InChildAs(player, [&] {
            InstanceLock lock;
            const InstanceLock::Result result = lock.AcquireInFolder(folder, name);
            InstanceLock second;
            const bool heldForOthers =
                result != InstanceLock::Result::Acquired ||
                second.AcquireInFolder(folder, name) == InstanceLock::Result::HeldElsewhere;
            return static_cast<int>(result) * 4 + (lock.fault() == c.fault ? 0 : 1) + (heldForOthers ? 0 : 2);
        });
        if (code == kNoAccount)
            GTEST_SKIP() << "no second account to try with";
        EXPECT_EQ(code, static_cast<int>(c.result) * 4);
        struct stat st {};
        ASSERT_EQ(lstat(path.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, c.after);
        EXPECT_EQ(st.st_size, static_cast<off_t>(std::string(c.bytes).size()));
    }
    if (!skipped.empty())
        GTEST_SKIP() << "the row \"" << skipped << "\" needs a second account: run as the superuser";
}

// A folder that takes no lock file (this account may not write it) is no
// lock in the way: Failed, with why; nothing is made there.
TEST(InstanceLock, AFolderThatTakesNoLockFileFails)
{
    TempFolderForAccounts dir;
    const std::string folder = dir.File("read-only");
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    if (geteuid() != 0)
        chmod(folder.c_str(), 0555);
    const int code = InChildAs(geteuid() == 0 ? kAccountA : geteuid(), [&] {
        InstanceLock lock;
        const bool failed = lock.AcquireInFolder(folder, "A") == InstanceLock::Result::Failed;
        return failed && lock.fault() == "Permission denied" ? 0 : 1;
    });
    if (code == kNoAccount)
        GTEST_SKIP() << "no second account to try with";
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(std::filesystem::is_empty(folder));
}

// A folder on a file system without locks: Unsupported, with the system's
// words, and the folder is left as it was found: a lock file made for the
// attempt goes again, one that was there before stays.
TEST(InstanceLock, AFileSystemWithoutLocksIsUnsupportedAndKeepsNothingMade)
{
    TempFolder dir;
    const std::string name = "ZelvaranTrialWeb_APP";
    const struct {
        const char* name;
        bool lockFileBefore;
    } cases[] = {
        {"no lock file there", false},
        {"an earlier run's lock file there", true},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string folder = dir.File("mount" + std::to_string(n++));
        ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
        if (c.lockFileBefore) {
            InstanceLock earlier;
            ASSERT_EQ(earlier.AcquireInFolder(folder, name), InstanceLock::Result::Acquired);
        }
        NoLocksIn noLocks(folder);
        InstanceLock lock;
        EXPECT_EQ(lock.AcquireInFolder(folder, name), InstanceLock::Result::Unsupported);
        EXPECT_EQ(lock.fault(), "No locks available");
        EXPECT_FALSE(lock.held());
        EXPECT_EQ(std::filesystem::exists(InstanceLock::FolderLockFilePath(folder, name)), c.lockFileBefore);
    }
}

// The lock file of a folder that copies of several accounts share (a 1777
// folder) is readable to all whatever the umask of the copy that made it:
// another account's copy finds the folder held while that copy runs, and
// takes the lock once it ended. A file this account made unreadable to
// others before (an earlier run under umask 077) is made readable again.
TEST(InstanceLock, AnotherAccountFindsTheSharedFolderHeldWhateverTheUmask)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs two accounts: run as the superuser";
    TempFolderForAccounts dir;
    const std::string name = "ZelvaranTrialWeb_APP";
    const struct {
        const char* name;
        mode_t umask;
        bool leftUnreadable; // an earlier run of the holder's account left it 0600
    } cases[] = {
        {"umask 022", 022, false},
        {"umask 077", 077, false},
        {"umask 077, the file left 0600 by an earlier run", 077, true},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string folder = dir.File("shared" + std::to_string(n++));
        ASSERT_EQ(mkdir(folder.c_str(), 0777), 0);
        ASSERT_EQ(chmod(folder.c_str(), 01777), 0);
        const std::string path = InstanceLock::FolderLockFilePath(folder, name);
        if (c.leftUnreadable) {
            const int fd = open(path.c_str(), O_CREAT | O_WRONLY, 0600);
            ASSERT_GE(fd, 0);
            close(fd);
            ASSERT_EQ(chown(path.c_str(), kAccountA, kAccountA), 0);
            ASSERT_EQ(chmod(path.c_str(), 0600), 0);
        }
        HolderInChild holder(kAccountA, c.umask, folder, name);
        ASSERT_EQ(holder.result(), InstanceLock::Result::Acquired);
        struct stat st;
        ASSERT_EQ(lstat(path.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0644u);
        const auto tryAsB = [&] {
            return InChildAs(kAccountB, [&] {
                umask(c.umask);
                InstanceLock lock;
                return static_cast<int>(lock.AcquireInFolder(folder, name));
            });
        };
        EXPECT_EQ(tryAsB(), static_cast<int>(InstanceLock::Result::HeldElsewhere));
        holder.End();
        EXPECT_EQ(tryAsB(), static_cast<int>(InstanceLock::Result::Acquired));
    }
}

// An unusable $XDG_CACHE_HOME (a regular file, a folder that cannot be
// made) leaves the lock in the default cache folder under the home, not
// without a lock.
TEST(InstanceLock, AnUnusableCacheFolderLeavesTheLockToTheDefault)
{
    TempFolder dir;
    dir.Write("afile", "x");
    ASSERT_EQ(mkdir(dir.File("home").c_str(), 0700), 0);
    EnvValue runtime("XDG_RUNTIME_DIR", "relative");
    EnvValue home("HOME", dir.File("home"));
    for (const std::string& cache : {dir.File("afile"), dir.File("afile/below")}) {
        SCOPED_TRACE(cache);
        EnvValue xdg("XDG_CACHE_HOME", cache);
        EXPECT_EQ(InstanceLock::LockFilePath("A"), dir.File("home") + "/.cache/vesk/vesk-A.lock");
        InstanceLock lock;
        EXPECT_EQ(lock.Acquire("A"), InstanceLock::Result::Acquired);
    }
}

// The lock's file is recognised as long as it is the same file: not once
// it was deleted with its folder and the folder made again.
// The read bits go only to a lock file as the game makes it: empty, and
// of no other name. A hard link at the lock's name to a private file of
// the player's, or a file with bytes in it moved there, keeps its
// permissions and bytes; the lock holds on it all the same, so a second
// copy finds it held.
TEST(InstanceLock, ReadBitsGoOnlyToALockFileAsTheGameMakesIt)
{
    TempFolder dir;
    const std::string name = "ZelvaranTrialWeb_APP";
    const struct {
        const char* name;
        const char* bytes;
        bool hardLink;
        mode_t after;
    } cases[] = {
        {"a hard link to a private file", "the player's secret", true, 0600},
        {"a hard link to an empty private file", "", true, 0600},
        {"a private file with bytes", "the player's secret", false, 0600},
        {"an empty lock file an earlier run left private", "", false, 0644},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string folder = dir.File("shared" + std::to_string(n));
        ASSERT_EQ(mkdir(folder.c_str(), 0777), 0);
        const std::string path = InstanceLock::FolderLockFilePath(folder, name);
        const std::string privateName = "private" + std::to_string(n++);
        dir.Write(privateName, c.bytes);
        const std::string privateFile = dir.File(privateName);
        ASSERT_EQ(chmod(privateFile.c_str(), 0600), 0);
        if (c.hardLink) {
            ASSERT_EQ(link(privateFile.c_str(), path.c_str()), 0);
        } else {
            ASSERT_EQ(rename(privateFile.c_str(), path.c_str()), 0);
        }
        InstanceLock lock;
        EXPECT_EQ(lock.AcquireInFolder(folder, name), InstanceLock::Result::Acquired);
        struct stat st {};
        ASSERT_EQ(stat(path.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, c.after);
        std::ifstream in(path, std::ios::binary);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), c.bytes);
        InstanceLock second;
        EXPECT_EQ(second.AcquireInFolder(folder, name), InstanceLock::Result::HeldElsewhere);
    }
}

// A lock given up with the file it made (a save-folder move refused after
// its lock was taken) leaves the folder as it was: the lock file goes when
// the lock made it, and only then. A lock file that was there before (an
// earlier run's) stays, and so does another file put at its name since;
// nothing else of the folder is touched, and the lock is free afterwards.
TEST(InstanceLock, AFileTheLockMadeGoesWithItAndNoOtherDoes)
{
    TempFolder dir;
    const std::string name = "ZelvaranTrialWeb_APP";
    enum class Before { Nothing, LockFile, ReplacedSince };
    const struct {
        const char* name;
        Before before;
        bool left;
    } cases[] = {
        {"a lock file the lock made", Before::Nothing, false},
        {"an earlier run's lock file", Before::LockFile, true},
        {"another file put at its name since", Before::ReplacedSince, true},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string folder = dir.File("saves" + std::to_string(n++));
        ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
        std::ofstream(folder + "/gsave.dat") << "the folder's own";
        const std::string path = InstanceLock::FolderLockFilePath(folder, name);
        if (c.before == Before::LockFile) {
            InstanceLock earlier;
            ASSERT_EQ(earlier.AcquireInFolder(folder, name), InstanceLock::Result::Acquired);
        }
        InstanceLock lock;
        ASSERT_EQ(lock.AcquireInFolder(folder, name), InstanceLock::Result::Acquired);
        if (c.before == Before::ReplacedSince) {
            std::ofstream(folder + "/other") << "";
            ASSERT_EQ(rename((folder + "/other").c_str(), path.c_str()), 0);
        }
        lock.ReleaseAndRemoveFileMade();
        EXPECT_FALSE(lock.held());
        EXPECT_EQ(std::filesystem::exists(path), c.left);
        std::ifstream in(folder + "/gsave.dat");
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "the folder's own");
        InstanceLock next;
        EXPECT_EQ(next.AcquireInFolder(folder, name), InstanceLock::Result::Acquired);
    }
}

TEST(InstanceLock, TheHeldFileIsKnownUntilItGoes)
{
    TempFolder dir;
    const std::string folder = dir.File("saves");
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    InstanceLock lock;
    ASSERT_EQ(lock.AcquireInFolder(folder, "A"), InstanceLock::Result::Acquired);
    const std::string path = InstanceLock::FolderLockFilePath(folder, "A");
    EXPECT_TRUE(lock.HoldsFileAt(path));
    EXPECT_TRUE(lock.HoldsFileAt(InstanceLock::FolderLockFilePath(folder + "/.", "A")));
    EXPECT_FALSE(lock.HoldsFileAt(InstanceLock::FolderLockFilePath(folder, "B")));
    ASSERT_EQ(unlink(path.c_str()), 0);
    ASSERT_EQ(rmdir(folder.c_str()), 0);
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    EXPECT_FALSE(lock.HoldsFileAt(path));
    InstanceLock again;
    EXPECT_EQ(again.AcquireInFolder(folder, "A"), InstanceLock::Result::Acquired);
    EXPECT_FALSE(lock.HoldsFileAt(path)) << "a new file of that name is not the one held";
}

// The home's lock file in its private folder that the player may not open
// stands for no other copy as a save folder's does: the player's own
// empty file of no other name (mode 000 or 200) is given the home's lock
// file mode again (0600, the player's alone) and the lock is taken on it,
// so that a second copy of the player's finds the home held; one the
// player may only read (mode 400) is locked as it is. Any other file is
// left as it is, Blocked with the system's reason: one with bytes in it,
// one with another name. The player is another account where the
// superuser runs this (who opens every file).
TEST(InstanceLock, ThePlayersOwnUnopenableEmptyHomeLockFileIsMendedAndNoOtherFileIs)
{
    TempFolderForAccounts dir;
    const std::string name = "ZelvaranTrialWeb_APP";
    const uid_t player = geteuid() == 0 ? kAccountA : geteuid();
    const struct {
        const char* name;
        mode_t mode;
        const char* bytes;
        bool otherName;
        InstanceLock::Result result;
        const char* fault;
        mode_t after;
    } cases[] = {
        {"the player's empty file of mode 000", 0, "", false, InstanceLock::Result::Acquired, "", 0600},
        {"the player's empty file of mode 200", 0200, "", false, InstanceLock::Result::Acquired, "", 0600},
        {"the player's empty file of mode 400", 0400, "", false, InstanceLock::Result::Acquired, "", 0400},
        {"the player's file with bytes", 0, "the player's own", false, InstanceLock::Result::Blocked,
         "Permission denied", 0},
        {"the player's empty file with another name", 0, "", true, InstanceLock::Result::Blocked,
         "Permission denied", 0},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The home's private folder: the player's, open to nobody else.
        const std::string home = dir.File("runtime" + std::to_string(n++));
        ASSERT_EQ(mkdir(home.c_str(), 0700), 0);
        const std::string path = home + "/vesk-" + name + ".lock";
        {
            std::ofstream(path, std::ios::binary) << c.bytes;
        }
        if (c.otherName) {
            ASSERT_EQ(link(path.c_str(), (home + "/kept").c_str()), 0);
        }
        if (geteuid() == 0) {
            ASSERT_EQ(chown(home.c_str(), player, player), 0);
            ASSERT_EQ(chown(path.c_str(), player, player), 0);
        }
        ASSERT_EQ(chmod(path.c_str(), c.mode), 0);
        EnvValue runtime("XDG_RUNTIME_DIR", home);
        // What the player's copy gets, as a number: the result, then
        // whether the lock file is the one planted and the fault the one
        // awaited, and whether a second copy finds the home held when the
        // lock was had.
        const int code = InChildAs(player, [&] {
            InstanceLock lock;
            const InstanceLock::Result result = lock.Acquire(name);
            InstanceLock second;
            const bool heldForOthers = result != InstanceLock::Result::Acquired ||
                                       second.Acquire(name) == InstanceLock::Result::HeldElsewhere;
            const bool asAwaited = InstanceLock::LockFilePath(name) == path && lock.fault() == c.fault;
            return static_cast<int>(result) * 4 + (asAwaited ? 0 : 1) + (heldForOthers ? 0 : 2);
        });
        if (code == kNoAccount)
            GTEST_SKIP() << "the superuser opens every file, and no other account can be had to be the player";
        EXPECT_EQ(code, static_cast<int>(c.result) * 4);
        struct stat st {};
        ASSERT_EQ(lstat(path.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, c.after);
        EXPECT_EQ(st.st_size, static_cast<off_t>(std::string(c.bytes).size()));
    }
}

} // namespace
