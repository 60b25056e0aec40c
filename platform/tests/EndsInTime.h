// Runs a call that may wait for good (an open of a named pipe nobody
// writes into) in a child process, so that a test that catches such a
// wait ends anyway.
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

#include "tests/support/WaitFor.h"

// The exit code of a call that did not come back in time.
constexpr int kBlocked = 200;

// Runs what in a child process and gives its exit code; kBlocked when it
// had not ended after five seconds (the child is then killed).
inline int EndsInTime(const std::function<int()>& what)
{
    const pid_t pid = fork();
    if (pid == 0)
        _exit(what());
    int status = 0;
    if (!WaitFor("the child's end", std::chrono::seconds(5), [&] { return waitpid(pid, &status, WNOHANG) != 0; })) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        return kBlocked;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
