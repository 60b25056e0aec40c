// The single-instance lock: an advisory lock (flock) on a file named after
// the lock, in $XDG_RUNTIME_DIR, or where that is missing or not private,
// in the user's own folder ${XDG_CACHE_HOME:-~/.cache}/vesk (made 0700;
// ~/.cache when $XDG_CACHE_HOME gives no such folder).
// The same lock can be held in a folder that copies share without sharing
// a home (the save folder), on a hidden file there. The lock is held while
// the object lives (or until Release) and goes with the process, whatever
// way it ends.
#pragma once

#include <functional>
#include <string>

class InstanceLock
{
public:
    enum class Result {
        Acquired,       // this process holds the lock now
        HeldElsewhere,  // another holder has it
        // The lock file is there but cannot be locked (another account's
        // private file, a folder, a fifo, a symbolic link in its place):
        // it counts as held elsewhere, as nothing tells that no other copy
        // is behind it (fault() says what it is).
        Blocked,
        // The file system keeps no locks (some network and FUSE mounts):
        // the lock file is there, but nobody can hold it.
        Unsupported,
        // No private folder, or no lock file can be made in the folder (it
        // is missing, or this user may not write it): fault() says why.
        Failed,
    };

    InstanceLock() = default;
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    // name: CP932; characters other than letters, digits, '.', '-' and '_'
    // are escaped in the file name, so a name never reaches another folder.
    // The lock file is the player's alone (0600); this account's own that it
    // may not open (mode 000 or 200, empty, of no other name) gets that mode
    // again, as a folder's lock file does (AcquireInFolder).
    Result Acquire(const std::string& name);
    // The lock of that name in the given folder (a CP932 game path, which
    // must exist), on the file FolderLockFilePath names there, made when
    // missing. Another process holding it there is HeldElsewhere. The file
    // is readable to every account whatever the umask, so that a copy of
    // another account sharing the folder can lock it too and finds it
    // held, instead of a file it may not open; a file of that name with
    // other names (hard links) or bytes in it is no lock file the game
    // made, and keeps its permissions. This account's own lock file that
    // it may not open (mode 000 or 200) gets those permissions again.
    Result AcquireInFolder(const std::string& cp932Folder, const std::string& name);
    void Release();
    // Gives the lock up as Release does, and removes its file too when
    // this object made it (nothing was at its name when the lock was
    // taken) and it is still the file at that name: a lock taken for a
    // save-folder move that is then refused leaves nothing in the folder.
    // A lock file that was there before, or another file put at its name
    // since, stays. The file goes while the lock is still held, so no
    // other copy holds it then; one that opened it meanwhile finds, once
    // it has the lock, that the name holds another file or none, and
    // takes the lock again on what is there now.
    void ReleaseAndRemoveFileMade();
    bool held() const { return fd_ >= 0; }
    // Why the last Acquire or AcquireInFolder gave Blocked, Unsupported or
    // Failed, for the message that names the folder: the system's text (as
    // engine text, see SystemErrorText), or what the lock file is instead of
    // a file ("is a symbolic link", "is not a regular file").
    const std::string& fault() const { return fault_; }
    // True while the held lock's file is still the file at that path (UTF-8,
    // as FolderLockFilePath gives it): false when the file was deleted (its
    // folder with it) or another file took its name, and when none is held.
    bool HoldsFileAt(const std::string& path) const;

    // The file that the lock for this name uses ("" when no folder fits).
    static std::string LockFilePath(const std::string& name);
    // The file of the lock in a folder (UTF-8 path on disk; "" when the
    // folder path is empty): ".vesk-NAME.lock", hidden, and named like
    // none of the program's data files.
    static std::string FolderLockFilePath(const std::string& cp932Folder, const std::string& name);
    // The private folder the lock files live in ("" when none fits); other
    // per-user rendezvous points (the copy-data endpoints) live there too.
    static std::string PrivateFolder();
    // A name as one file-name component: letters, digits, '-', '_' and '.'
    // (not first) stay, every other byte becomes %XX.
    static std::string EscapeName(const std::string& name);
    // Tests only: a lock file for which noLocks answers true (given its path
    // on disk) lies on a file system without locks: it is made and opened,
    // and the lock on it fails as on such a mount (nullptr: none).
    static void SetNoLocksHookForTesting(std::function<bool(const std::string& path)> noLocks);

private:
    Result Take(const std::string& path, int openFlags, bool shared);
    Result TakeOnce(const std::string& path, int openFlags, bool shared);

    int fd_ = -1;
    std::string path_;  // the held lock's file
    bool made_ = false; // this object made that file
    std::string fault_;
};
