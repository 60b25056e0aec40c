// What kind of storage a folder lies on, for the save-folder check of the
// configuration dialog: only a local, fixed disk is taken.
#pragma once

#include <string>
#include <vector>

#include "platform/Win32Types.h"

#define DRIVE_UNKNOWN 0u
#define DRIVE_NO_ROOT_DIR 1u
#define DRIVE_REMOVABLE 2u
#define DRIVE_FIXED 3u
#define DRIVE_REMOTE 4u
#define DRIVE_CDROM 5u
#define DRIVE_RAMDISK 6u

// The kind of the mount that holds the path (a CP932 game path; the whole
// path, not a drive letter): DRIVE_NO_ROOT_DIR for a path that is not
// absolute ("C:", "save\\"); DRIVE_RAMDISK for tmpfs and ramfs; DRIVE_REMOTE
// for network file systems; DRIVE_CDROM for disc file systems;
// DRIVE_REMOVABLE when the block device says it is removable; DRIVE_UNKNOWN
// for the kernel's own file systems (proc, sysfs, ...); else DRIVE_FIXED.
// Mounts come from /proc/self/mountinfo, removability from sysfs.
UINT GetDriveTypeA(const char* path);

// For tests: the mounts to decide by instead of the system's (an empty
// list goes back to the system's).
struct MountForTesting
{
    std::string mountPoint; // absolute, UTF-8
    std::string fileSystem; // "ext4", "tmpfs", ...
    bool removable = false;
};
void SetMountsForTesting(std::vector<MountForTesting> mounts);
