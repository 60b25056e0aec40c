// A folder this process cannot make files in while the object lives, as a
// folder made read-only under a running program is: its write permissions
// are removed and, where that does not stop this user (the superuser), the
// file system's immutable flag is set as well. holds() says whether either
// took; a test that needs the folder read-only skips otherwise. Both are
// undone when the object goes.
#pragma once

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

class ReadOnlyFolder
{
public:
    explicit ReadOnlyFolder(std::filesystem::path folder) : folder_(std::move(folder))
    {
        namespace fs = std::filesystem;
        std::error_code ec;
        fs::permissions(folder_, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                        fs::perm_options::remove, ec);
        if (CanMakeFile())
            immutable_ = SetImmutable(true);
        holds_ = !CanMakeFile();
    }
    ~ReadOnlyFolder()
    {
        if (immutable_)
            SetImmutable(false);
        std::error_code ec;
        std::filesystem::permissions(folder_, std::filesystem::perms::owner_write,
                                     std::filesystem::perm_options::add, ec);
    }
    ReadOnlyFolder(const ReadOnlyFolder&) = delete;
    ReadOnlyFolder& operator=(const ReadOnlyFolder&) = delete;

    bool holds() const { return holds_; }

private:
    bool CanMakeFile() const
    {
        const std::filesystem::path probe = folder_ / "read-only-probe";
        if (!std::ofstream(probe).good())
            return false;
        std::error_code ec;
        std::filesystem::remove(probe, ec);
        return true;
    }
    bool SetImmutable(bool on) const
    {
        const int fd = open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0)
            return false;
        int flags = 0;
        bool done = ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        if (done) {
            flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
            done = ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        }
        close(fd);
        return done;
    }

    std::filesystem::path folder_;
    bool immutable_ = false;
    bool holds_ = false;
};
