// The single-instance lock, with a second holder in a child process.
#include "platform/InstanceLock.h"

#include <cstdlib>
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

} // namespace
