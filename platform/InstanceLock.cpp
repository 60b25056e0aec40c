#include "platform/InstanceLock.h"

#include "platform/Files.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A folder that only this user can write to.
bool IsPrivateFolder(const std::string& path)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid() &&
           (st.st_mode & 077) == 0;
}

bool MakePrivateFolder(const std::string& path)
{
    if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
        return false;
    return IsPrivateFolder(path);
}

std::string LockFolder()
{
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && runtime[0] == '/' && IsPrivateFolder(runtime))
        return runtime;
    std::string cache;
    const char* xdgCache = std::getenv("XDG_CACHE_HOME");
    const char* home = std::getenv("HOME");
    if (xdgCache && xdgCache[0] == '/')
        cache = xdgCache;
    else if (home && home[0] == '/')
        cache = std::string(home) + "/.cache";
    else
        return "";
    mkdir(cache.c_str(), 0700);
    const std::string folder = cache + "/vesk";
    return MakePrivateFolder(folder) ? folder : "";
}

std::string Escaped(const std::string& name)
{
    std::string out;
    for (unsigned char c : name) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                           (c >= '0' && c <= '9') || c == '-' || c == '_' ||
                           (c == '.' && !out.empty());
        if (plain) {
            out += static_cast<char>(c);
        } else {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%%%02X", c);
            out += hex;
        }
    }
    return out;
}

std::string FileNameFor(const std::string& name)
{
    return "vesk-" + Escaped(name) + ".lock";
}

} // namespace

InstanceLock::~InstanceLock()
{
    Release();
}

std::string InstanceLock::PrivateFolder()
{
    return LockFolder();
}

std::string InstanceLock::EscapeName(const std::string& name)
{
    return Escaped(name);
}

std::string InstanceLock::LockFilePath(const std::string& name)
{
    const std::string folder = LockFolder();
    return folder.empty() ? "" : folder + "/" + FileNameFor(name);
}

std::string InstanceLock::FolderLockFilePath(const std::string& cp932Folder, const std::string& name)
{
    const std::string folder = FileResolvePath(cp932Folder.c_str());
    return folder.empty() ? "" : (folder == "/" ? "" : folder) + "/." + FileNameFor(name);
}

InstanceLock::Result InstanceLock::Acquire(const std::string& name)
{
    if (fd_ >= 0)
        return Result::Acquired;
    const std::string path = LockFilePath(name);
    if (path.empty())
        return Result::Failed;
    return Take(path, O_RDWR, 0600, false);
}

InstanceLock::Result InstanceLock::AcquireInFolder(const std::string& cp932Folder, const std::string& name)
{
    if (fd_ >= 0)
        return Result::Acquired;
    const std::string path = FolderLockFilePath(cp932Folder, name);
    if (path.empty())
        return Result::Failed;
    // No blocking open: something else planted under the name (a pipe) is
    // refused below rather than waited on. The folder may be shared with
    // other accounts: the file is readable to all, and a copy that may not
    // write it locks it read-only, which flock allows on a local disk.
    return Take(path, O_RDWR | O_NONBLOCK, 0644, true);
}

InstanceLock::Result InstanceLock::Take(const std::string& path, int openFlags, int mode, bool readOnlyToo)
{
    const int common = O_CREAT | O_CLOEXEC | O_NOFOLLOW;
    int fd = open(path.c_str(), openFlags | common, mode);
    if (fd < 0 && readOnlyToo && (errno == EACCES || errno == EROFS))
        fd = open(path.c_str(), ((openFlags & ~O_ACCMODE) | O_RDONLY) | common, mode);
    if (fd < 0)
        return Result::Failed;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return Result::Failed;
    }
    while (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR)
            continue;
        const bool busy = errno == EWOULDBLOCK;
        close(fd);
        return busy ? Result::HeldElsewhere : Result::Failed;
    }
    fd_ = fd;
    return Result::Acquired;
}

void InstanceLock::Release()
{
    if (fd_ < 0)
        return;
    flock(fd_, LOCK_UN);
    close(fd_);
    fd_ = -1;
}
