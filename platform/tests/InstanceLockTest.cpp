// The single-instance lock, with a second holder in a child process.
#include "platform/InstanceLock.h"

#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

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

// A lock file that cannot be locked is no lock: Failed, with what it is,
// so that the game can tell the player (two copies would otherwise share
// the folder without a word). Another account's private file is stood in
// for by a file this process may not open: one without permissions, tried
// by an unprivileged child when running as the superuser.
TEST(InstanceLock, ALockFileThatCannotBeHadFailsAndSaysWhy)
{
    TempFolder dir;
    chmod(dir.path().c_str(), 0755);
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
        {"a fifo", [](const std::string& path) { ASSERT_EQ(mkfifo(path.c_str(), 0644), 0); },
         "is not a regular file"},
        {"another account's private file",
         [](const std::string& path) {
             const int fd = open(path.c_str(), O_CREAT | O_WRONLY, 0600);
             ASSERT_GE(fd, 0);
             close(fd);
             ASSERT_EQ(chmod(path.c_str(), 0), 0);
         },
         "Permission denied"},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string folder = dir.File("f" + std::to_string(n++));
        ASSERT_EQ(mkdir(folder.c_str(), 0777), 0);
        chmod(folder.c_str(), 0777);
        const std::string path = InstanceLock::FolderLockFilePath(folder, name);
        c.plant(path);
        if (std::string(c.fault) == "Permission denied" && geteuid() == 0) {
            // As the superuser every file opens: an unprivileged child tries.
            pid_t pid = fork();
            if (pid == 0) {
                if (setgid(65534) != 0 || setuid(65534) != 0)
                    _exit(100);
                InstanceLock lock;
                const bool failed = lock.AcquireInFolder(folder, name) == InstanceLock::Result::Failed;
                _exit(failed && lock.fault() == c.fault ? 0 : 1);
            }
            int status = 0;
            waitpid(pid, &status, 0);
            ASSERT_TRUE(WIFEXITED(status));
            if (WEXITSTATUS(status) == 100)
                continue; // no unprivileged account to try with
            EXPECT_EQ(WEXITSTATUS(status), 0);
            continue;
        }
        InstanceLock lock;
        EXPECT_EQ(lock.AcquireInFolder(folder, name), InstanceLock::Result::Failed);
        EXPECT_EQ(lock.fault(), c.fault);
        EXPECT_FALSE(lock.held());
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

} // namespace
