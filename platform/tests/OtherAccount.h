// Code run as another account, for the tests of what accounts sharing a
// folder may do to each other's files: a child process that takes that
// account's user and group (only the superuser can) and runs the code.
#pragma once

#include <functional>
#include <grp.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include "TempFolder.h"

// Two accounts other than the superuser's, for the copies of other users.
constexpr uid_t kAccountA = 65534;
constexpr uid_t kAccountB = 65533;
// The exit code of InChildAs when the account cannot be taken.
constexpr int kNoAccount = 100;

// Runs what in a child process as the given account (user and group of
// that number) and gives its exit code; kNoAccount when this process may
// not become that account.
inline int InChildAs(uid_t account, const std::function<int()>& what)
{
    pid_t pid = fork();
    if (pid == 0) {
        if (account != geteuid() && (setgroups(0, nullptr) != 0 || setgid(account) != 0 || setuid(account) != 0))
            _exit(kNoAccount);
        _exit(what());
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A fresh folder for a test whose other accounts work in it, open to all to
// enter. It is made under /tmp, which every account may enter, whatever
// $TMPDIR names: a folder there may lie in one only its owner can enter,
// where the other account would be stopped at the door (and a refusal the
// test looks for would come for that reason instead).
class TempFolderForAccounts : public TempFolder
{
public:
    TempFolderForAccounts() : TempFolder("/tmp")
    {
        chmod(path().c_str(), 0755);
        constexpr int kStopped = 1;
        if (geteuid() == 0 &&
            InChildAs(kAccountA, [&] { return access(path().c_str(), X_OK) == 0 ? 0 : kStopped; }) == kStopped)
            ADD_FAILURE() << "another account cannot enter " << path();
    }
};
