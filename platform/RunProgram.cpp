/*
 * Starts a program with posix_spawn and waits for it; standard input comes from the named file or
 * /dev/null, output goes to the named file (created or emptied, mode 0644) when one is given, and
 * the wait status becomes its exit status or -1 with *why set.
 */
#include "platform/RunProgram.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstring>

extern char** environ;

int RunProgram(const std::vector<std::string>& argv, const std::string& input, const std::string& output,
               std::string* why)
{
    if (argv.empty()) {
        *why = "no program";
        return -1;
    }
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, input.empty() ? "/dev/null" : input.c_str(), O_RDONLY, 0);
    if (!output.empty())
        posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = 0;
    // posix_spawn returns its error number rather than setting errno, and takes argv[0] as a path
    // without searching PATH.
    const int started = posix_spawn(&pid, argv[0].c_str(), &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (started != 0) {
        *why = argv[0] + ": cannot start: " + std::strerror(started);
        return -1;
    }
    int status = 0;
    // A signal that interrupts the wait only restarts it.
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) {
            *why = argv[0] + ": lost track of it";
            return -1;
        }
    }
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    *why = argv[0] + ": ended by signal " + std::to_string(WTERMSIG(status));
    return -1;
}
