#include "platform/InstanceLock.h"

#include "platform/Cp932.h"
#include "platform/Files.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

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

// $HOME when it is an absolute path, else the home of the account.
std::string Home()
{
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/')
        return home;
    const passwd* account = getpwuid(getuid());
    return account != nullptr && account->pw_dir != nullptr && account->pw_dir[0] == '/' ? account->pw_dir : "";
}

std::string LockFolder()
{
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && runtime[0] == '/' && IsPrivateFolder(runtime))
        return runtime;
    // The user's cache folder: $XDG_CACHE_HOME, and its default under the
    // home when that variable names nothing usable (a relative path, a
    // file, a folder that cannot be made): a home is never left without
    // its lock while it has a place for one.
    std::vector<std::string> caches;
    const char* xdgCache = std::getenv("XDG_CACHE_HOME");
    if (xdgCache && xdgCache[0] == '/')
        caches.push_back(xdgCache);
    const std::string home = Home();
    if (!home.empty())
        caches.push_back(home + "/.cache");
    for (const std::string& cache : caches) {
        mkdir(cache.c_str(), 0700);
        const std::string folder = cache + "/vesk";
        if (MakePrivateFolder(folder))
            return folder;
    }
    return "";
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
    if (path.empty()) {
        fault_ = "no private folder for the lock";
        return Result::Failed;
    }
    return Take(path, O_RDWR, false);
}

InstanceLock::Result InstanceLock::AcquireInFolder(const std::string& cp932Folder, const std::string& name)
{
    if (fd_ >= 0)
        return Result::Acquired;
    const std::string path = FolderLockFilePath(cp932Folder, name);
    if (path.empty()) {
        fault_ = SystemErrorText(ENOENT);
        return Result::Failed;
    }
    // No blocking open: something else planted under the name (a pipe) is
    // refused below rather than waited on.
    return Take(path, O_RDWR | O_NONBLOCK, true);
}

namespace {

std::function<bool(const std::string&)> g_noLocks;

// The lock on the open lock file at path, as flock takes it.
int LockExclusive(int fd, const std::string& path)
{
    if (g_noLocks && g_noLocks(path)) {
        errno = ENOLCK;
        return -1;
    }
    return flock(fd, LOCK_EX | LOCK_NB);
}

// The errors of a file system that keeps no locks at all.
bool NoLocksHere(int error)
{
    return error == ENOLCK || error == EOPNOTSUPP || error == ENOTSUP || error == ENOSYS || error == EINVAL;
}

// Opens the lock file at path, or makes it when nothing is at its name
// (*made then says so): -1 with errno otherwise. A file made by another
// copy between the two opens is opened as it stands.
int OpenOrMakeLockFile(const std::string& path, int flags, mode_t mode, bool* made)
{
    *made = false;
    for (int attempt = 0; attempt < 3; ++attempt) {
        const int fd = open(path.c_str(), flags);
        if (fd >= 0 || errno != ENOENT)
            return fd;
        const int created = open(path.c_str(), flags | O_CREAT | O_EXCL, mode);
        if (created >= 0) {
            *made = true;
            return created;
        }
        if (errno != EEXIST)
            return -1;
    }
    return -1;
}

// The player's own lock file that this account may not open (mode 000
// or 200: a copy, a restore or a tool that dropped its permissions) gets
// the permissions the game gives the file it makes (mode: those of the
// home's private folder or of a shared one), when it is a lock file as the
// game makes it: a regular file of this account, empty, of no other name.
// Nothing else is changed: another account's file, a file with bytes in it
// or with other names keeps its permissions. The file is looked at and
// changed through one descriptor that follows no link.
bool MendOwnLockFile(const std::string& path, mode_t mode)
{
    const int fd = open(path.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st;
    bool mended = false;
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid() && st.st_nlink == 1 &&
        st.st_size == 0) {
        const std::string opened = "/proc/self/fd/" + std::to_string(fd);
        mended = chmod(opened.c_str(), mode) == 0;
    }
    close(fd);
    return mended;
}

} // namespace

void InstanceLock::SetNoLocksHookForTesting(std::function<bool(const std::string& path)> noLocks)
{
    g_noLocks = std::move(noLocks);
}

InstanceLock::Result InstanceLock::Take(const std::string& path, int openFlags, bool shared)
{
    // A copy that made the lock file may remove it as it lets go
    // (ReleaseAndRemoveFileMade): a lock had on a file no longer at the
    // name guards nothing, as a new file there can be locked by anyone.
    // The lock is then taken again on the file the name holds now.
    for (int attempt = 0; attempt < 3; ++attempt) {
        const Result result = TakeOnce(path, openFlags, shared);
        if (result != Result::Acquired || HoldsFileAt(path))
            return result;
        Release();
    }
    fault_.clear();
    return Result::HeldElsewhere;
}

InstanceLock::Result InstanceLock::TakeOnce(const std::string& path, int openFlags, bool shared)
{
    const int common = O_CLOEXEC | O_NOFOLLOW;
    const mode_t mode = shared ? 0644 : 0600;
    bool made = false;
    int fd = OpenOrMakeLockFile(path, openFlags | common, mode, &made);
    int error = errno;
    // A lock file this copy may not write: another account's in a folder
    // shared with other accounts, or the player's own made read-only. It
    // is locked read-only, which flock allows on a local disk. Opened
    // without waiting: a pipe readable to this account at the name holds
    // no start.
    if (fd < 0 && (error == EACCES || error == EPERM || error == EROFS)) {
        fd = open(path.c_str(), (openFlags & ~O_ACCMODE) | O_RDONLY | O_NONBLOCK | common);
        if (fd < 0 && errno != ENOENT)
            error = errno;
        // Not even readable: the player's own empty lock file is mended
        // and opened again, in the home's private folder as in a shared
        // one; it stands for no copy (none could open it).
        if (fd < 0 && error == EACCES && MendOwnLockFile(path, mode)) {
            fd = open(path.c_str(), openFlags | common);
            error = errno;
        }
    }
    if (fd < 0) {
        // The lock file is never followed through a link (another account
        // could point it anywhere). Something of that name that cannot be
        // opened is in the lock's way; no file at all means the folder
        // takes none.
        struct stat st;
        const bool there = lstat(path.c_str(), &st) == 0;
        fault_ = there && S_ISLNK(st.st_mode) ? "is a symbolic link" : SystemErrorText(error);
        return there ? Result::Blocked : Result::Failed;
    }
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        fault_ = "is not a regular file";
        close(fd);
        return Result::Blocked;
    }
    // The file this account made is readable to all whatever the umask
    // (one made under umask 077, by this or an earlier run, too): another
    // account's copy then finds it held, not in its way. Only a lock file
    // as the game makes it, empty and of no other name: a hard link to a
    // file of the player's, or a file with bytes in it that was moved or
    // renamed there, keeps its permissions (the lock holds on it all the
    // same; no byte of it becomes readable to anyone new).
    if (shared && st.st_uid == geteuid() && st.st_nlink == 1 && st.st_size == 0 && (st.st_mode & 0444) != 0444)
        fchmod(fd, (st.st_mode & 07777) | 0444);
    while (LockExclusive(fd, path) != 0) {
        if (errno == EINTR)
            continue;
        const int lockError = errno;
        if (lockError == EWOULDBLOCK) {
            close(fd);
            fault_.clear();
            return Result::HeldElsewhere;
        }
        // A file that cannot be locked is left as it was found: one this
        // call made goes again (nobody can hold a lock on it either).
        struct stat named;
        if (made && lstat(path.c_str(), &named) == 0 && named.st_dev == st.st_dev && named.st_ino == st.st_ino)
            unlink(path.c_str());
        close(fd);
        fault_ = SystemErrorText(lockError);
        // Any other refusal (a file only readable to this account where
        // the system wants it writable for the lock) leaves it unlockable.
        return NoLocksHere(lockError) ? Result::Unsupported : Result::Blocked;
    }
    fd_ = fd;
    path_ = path;
    made_ = made;
    fault_.clear();
    return Result::Acquired;
}

bool InstanceLock::HoldsFileAt(const std::string& path) const
{
    struct stat held;
    struct stat named;
    return fd_ >= 0 && !path.empty() && fstat(fd_, &held) == 0 && held.st_nlink > 0 &&
           lstat(path.c_str(), &named) == 0 && named.st_dev == held.st_dev && named.st_ino == held.st_ino;
}

void InstanceLock::Release()
{
    if (fd_ < 0)
        return;
    flock(fd_, LOCK_UN);
    close(fd_);
    fd_ = -1;
    path_.clear();
    made_ = false;
}

void InstanceLock::ReleaseAndRemoveFileMade()
{
    if (fd_ >= 0 && made_ && HoldsFileAt(path_))
        unlink(path_.c_str());
    Release();
}
