// Drive kinds from the mount table and sysfs.
#include "platform/DriveType.h"

#include <fstream>
#include <sstream>

#include "platform/Files.h"

namespace {

// When this list is not empty, GetDriveTypeA decides by it instead of reading the system's mount
// table.
std::vector<MountForTesting> g_testMounts;

// mountinfo writes space, tab, newline and backslash in names as \ooo.
std::string Unescape(const std::string& field)
{
    std::string out;
    for (size_t i = 0; i < field.size(); ++i) {
        // Needs three characters after the backslash, all of them octal digits: "a\040b" becomes
        // "a b". Any other backslash is kept as it is.
        if (field[i] == '\\' && i + 3 < field.size()) {
            const std::string digits = field.substr(i + 1, 3);
            if (digits.size() == 3 && digits.find_first_not_of("01234567") == std::string::npos) {
                out += static_cast<char>(std::stoi(digits, nullptr, 8));
                i += 3;
                continue;
            }
        }
        out += field[i];
    }
    return out;
}

// majorMinor is the "major:minor" field of mountinfo, such as "8:1"; if the file is missing or
// unreadable in both places, the device counts as not removable.
bool RemovableDevice(const std::string& majorMinor)
{
    // A partition's own folder has no "removable"; its disk's folder has.
    for (const char* at : {"/removable", "/../removable"}) {
        std::ifstream in("/sys/dev/block/" + majorMinor + at);
        int value = 0;
        if (in >> value)
            return value == 1;
    }
    return false;
}

std::vector<MountForTesting> SystemMounts()
{
    std::vector<MountForTesting> mounts;
    std::ifstream in("/proc/self/mountinfo");
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string id, parent, device, root, mountPoint, field;
        // The third field is the device number and the fifth is the mount point.
        fields >> id >> parent >> device >> root >> mountPoint;
        // Optional fields end at "-"; then the file system type.
        while (fields >> field && field != "-") {
        }
        std::string fileSystem;
        fields >> fileSystem;
        // Only the mount point is unescaped; the file system type is used as read.
        mounts.push_back({Unescape(mountPoint), fileSystem, RemovableDevice(device)});
    }
    return mounts;
}

bool Under(const std::string& path, const std::string& mountPoint)
{
    // The root holds every path.
    if (mountPoint == "/")
        return true;
    // The match must end at a component boundary: "/mnt/a" holds "/mnt/a" and "/mnt/a/x" but not
    // "/mnt/ab".
    return path.compare(0, mountPoint.size(), mountPoint) == 0 &&
           (path.size() == mountPoint.size() || path[mountPoint.size()] == '/');
}

UINT KindOf(const MountForTesting& m)
{
    const std::string& fs = m.fileSystem;
    if (fs == "tmpfs" || fs == "ramfs")
        return DRIVE_RAMDISK;
    // fuse.sshfs is matched as a prefix; the other names must match exactly.
    if (fs == "nfs" || fs == "nfs4" || fs == "cifs" || fs == "smb3" || fs == "smbfs" || fs == "9p" ||
        fs == "afs" || fs == "ceph" || fs.rfind("fuse.sshfs", 0) == 0)
        return DRIVE_REMOTE;
    if (fs == "iso9660" || fs == "udf")
        return DRIVE_CDROM;
    if (fs == "proc" || fs == "sysfs" || fs == "devtmpfs" || fs == "devpts" || fs == "cgroup" ||
        fs == "cgroup2" || fs == "debugfs" || fs == "securityfs" || fs == "mqueue" || fs == "hugetlbfs" ||
        fs == "autofs" || fs == "pstore" || fs == "tracefs" || fs == "configfs" || fs == "binfmt_misc")
        return DRIVE_UNKNOWN;
    // Every other file system is decided by the block device's removable flag.
    return m.removable ? DRIVE_REMOVABLE : DRIVE_FIXED;
}

} // namespace

void SetMountsForTesting(std::vector<MountForTesting> mounts)
{
    g_testMounts = std::move(mounts);
}

UINT GetDriveTypeA(const char* path)
{
    if (!path)
        return DRIVE_NO_ROOT_DIR;
    const std::string raw(path);
    // A leading backslash also counts as absolute; "C:" and relative paths are refused before any
    // mount is read.
    if (raw.empty() || (raw[0] != '/' && raw[0] != '\\'))
        return DRIVE_NO_ROOT_DIR;
    const std::string canonical = FileCanonicalPath(path);
    const std::vector<MountForTesting> mounts = g_testMounts.empty() ? SystemMounts() : g_testMounts;
    // The last mount of the longest mount point that holds the path: a
    // later mount on the same point hides the earlier one.
    const MountForTesting* best = nullptr;
    // The >= lets a later mount on the same point win. With "/" as ext4 and "/home" as nfs,
    // "/home/x" gives DRIVE_REMOTE.
    for (const MountForTesting& m : mounts)
        if (Under(canonical, m.mountPoint) && (!best || m.mountPoint.size() >= best->mountPoint.size()))
            best = &m;
    // When no mount holds the path, as with a test list that lacks "/", the answer is
    // DRIVE_UNKNOWN.
    return best ? KindOf(*best) : DRIVE_UNKNOWN;
}
