// POSIX side of keeping a file under another name (see FileKeep.h).
#include "platform/FileKeep.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/Cp932.h"
#include "platform/Files.h"

namespace {

// Renames without replacing what is at the new name; a file system that
// has no such rename gets a second name and loses the first. 0, or the
// system's error.
int RenameNoReplace(const std::string& from, const std::string& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return errno;
  if (::link(from.c_str(), to.c_str()) != 0) return errno;
  // Kept under both names is kept: the first one is the game's to replace.
  ::unlink(from.c_str());
  return 0;
}

// A descriptor for reading the file at the path on disk, nothing waited on
// (a pipe), and its stat; -1 unless it is a regular file.
int OpenRegularForCompare(const std::string& path, bool followLink, struct stat* st) {
  if (path.empty()) return -1;
  const int fd =
      ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | (followLink ? 0 : O_NOFOLLOW));
  if (fd < 0) return -1;
  if (::fstat(fd, st) != 0 || !S_ISREG(st->st_mode)) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// Up to size bytes into buffer, fewer only at the file's end; -1 on error.
ssize_t ReadFull(int fd, char* buffer, size_t size) {
  size_t got = 0;
  while (got < size) {
    const ssize_t n = ::read(fd, buffer + got, size - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -1;
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  return static_cast<ssize_t>(got);
}

}  // namespace

FileRenameResult FileRenameToFreeName(const char* cp932From, const char* cp932To, std::string* why) {
  std::string ignored;
  std::string& reason = why != nullptr ? *why : ignored;
  reason.clear();
  if (FileNameTaken(cp932To)) return FileRenameResult::NameTaken;
  const std::string from = FileResolvePath(cp932From);
  const std::string to = FileResolvePath(cp932To);
  struct stat st;
  if (from.empty() || to.empty() || ::lstat(from.c_str(), &st) != 0) {
    reason = SystemErrorText(from.empty() || to.empty() ? ENOENT : errno);
    return FileRenameResult::NotOwnFile;
  }
  if (S_ISLNK(st.st_mode)) reason = "is a symbolic link";
  else if (!S_ISREG(st.st_mode)) reason = "is not a regular file";
  else if (st.st_uid != ::geteuid()) reason = "is another account's file";
  if (!reason.empty()) return FileRenameResult::NotOwnFile;
  if (const int error = RenameNoReplace(from, to); error != 0) {
    if (error == EEXIST) return FileRenameResult::NameTaken;
    reason = SystemErrorText(error);
    return FileRenameResult::Failed;
  }
  FileSyncFolderOnDisk(to);
  return FileRenameResult::Renamed;
}

bool FileHoldsSameBytes(const char* cp932Path, const char* cp932Other) {
  struct stat st;
  struct stat other;
  const int fd = OpenRegularForCompare(FileResolvePath(cp932Path), false, &st);
  if (fd < 0) return false;
  const int otherFd = OpenRegularForCompare(FileResolvePath(cp932Other), true, &other);
  if (otherFd < 0) {
    ::close(fd);
    return false;
  }
  // Sizes are off_t, compared whole: a file 4 GiB longer is no copy.
  bool same = st.st_size == other.st_size;
  if (same && (st.st_dev != other.st_dev || st.st_ino != other.st_ino)) {
    std::vector<char> mine(1 << 16);
    std::vector<char> theirs(mine.size());
    for (;;) {
      const ssize_t a = ReadFull(fd, mine.data(), mine.size());
      const ssize_t b = ReadFull(otherFd, theirs.data(), theirs.size());
      if (a < 0 || a != b || std::memcmp(mine.data(), theirs.data(), static_cast<size_t>(a)) != 0) {
        same = false;
        break;
      }
      if (a == 0) break;
    }
  }
  ::close(fd);
  ::close(otherFd);
  return same;
}
