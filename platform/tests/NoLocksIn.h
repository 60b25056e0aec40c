// A folder on a file system without locks (as some network and FUSE
// mounts are) while the object lives: a lock file there is made and
// opened, and the lock on it fails as it fails on such a mount. For the
// tests of the lock and of the floors above that move it with the save
// folder.
#pragma once

#include <string>

#include "platform/InstanceLock.h"

class NoLocksIn
{
public:
    // folder: a game path, as the save folder names it.
    explicit NoLocksIn(const std::string& folder)
    {
        const std::string lockFile = InstanceLock::FolderLockFilePath(folder, "any");
        const std::string onDisk = lockFile.substr(0, lockFile.rfind('/'));
        InstanceLock::SetNoLocksHookForTesting(
            [onDisk](const std::string& path) { return path.substr(0, path.rfind('/')) == onDisk; });
    }
    ~NoLocksIn() { InstanceLock::SetNoLocksHookForTesting({}); }
    NoLocksIn(const NoLocksIn&) = delete;
    NoLocksIn& operator=(const NoLocksIn&) = delete;
};
