// The names made in a folder while the object lives, as the system reports
// them (inotify): for the tests of what the program makes in a folder and
// removes again at once, such as a trial file, which no listing afterwards
// would see. The system queues each report when the name is made, so the
// names are all there once the call that made them has returned.
#pragma once

#include <cstddef>
#include <string>
#include <sys/inotify.h>
#include <unistd.h>
#include <vector>

class FolderWatch
{
public:
    explicit FolderWatch(const std::string& folder)
    {
        fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (fd_ >= 0 && inotify_add_watch(fd_, folder.c_str(), IN_CREATE) < 0) {
            close(fd_);
            fd_ = -1;
        }
    }
    ~FolderWatch()
    {
        if (fd_ >= 0)
            close(fd_);
    }
    FolderWatch(const FolderWatch&) = delete;
    FolderWatch& operator=(const FolderWatch&) = delete;

    // False when the system watches no folder for this process.
    bool watching() const { return fd_ >= 0; }
    // The names made since the last call (or since the watch began).
    std::vector<std::string> NamesMade()
    {
        std::vector<std::string> names;
        alignas(inotify_event) char buffer[4096];
        for (;;) {
            const ssize_t n = fd_ < 0 ? -1 : read(fd_, buffer, sizeof buffer);
            if (n <= 0)
                return names;
            for (size_t at = 0; at < size_t(n);) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                if (event->len > 0)
                    names.emplace_back(event->name);
                at += sizeof(inotify_event) + event->len;
            }
        }
    }

private:
    int fd_ = -1;
};
