/*
 * Forks a child that repeats body until killed; the parent sleeps, sends SIGKILL and reaps it,
 * retrying waitpid when a signal interrupts it.
 */
#include "platform/null/ChildProcess.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

bool RunChildAndKill(const std::function<void()>& body, uint32_t microseconds)
{
    const pid_t child = ::fork();
    if (child < 0)
        return false;
    if (child == 0) {
        for (;;)
            body();
    }
    ::usleep(microseconds);
    ::kill(child, SIGKILL);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return true;
}
