// POSIX side of the storage file functions (see Files.h).
#include "platform/Files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

#include "platform/Cp932.h"
#include "platform/GamePath.h"

namespace {

// Why the last failed call of this thread failed (see FileLastFault).
thread_local std::string t_lastFault;

// See FileSetTemporaryWrittenHookForTesting.
std::function<void(const std::string&)> g_temporaryWritten;

// Records the system's text for the error and answers false.
bool Fault(int error) {
  t_lastFault = SystemErrorText(error);
  return false;
}

// What a file's stat says of its readers.
FileReaders ReadersOf(const struct stat& st) {
  FileReaders readers;
  readers.known = true;
  readers.permissionBits = st.st_mode & 07777;
  readers.owner = st.st_uid;
  readers.group = st.st_gid;
  return readers;
}

// What a pipe, socket or device in a file's place is, where the system has
// no error of its own for it (the lock's words for the same thing).
constexpr char kNotARegularFile[] = "is not a regular file";
// What a file that other names lead to (hard links) is, for a write into
// it as it stands: the bytes would reach those names too.
constexpr char kHasOtherNames[] = "has other names";

// The open(2) flags of an fopen mode; -1 for a mode fopen does not take.
int OpenFlagsOf(const char* mode) {
  int flags = 0;
  switch (mode[0]) {
    case 'r': break;
    case 'w': flags = O_CREAT | O_TRUNC; break;
    case 'a': flags = O_CREAT | O_APPEND; break;
    default: return -1;
  }
  if (std::strchr(mode + 1, '+') != nullptr) return flags | O_RDWR;
  return flags | (mode[0] == 'r' ? O_RDONLY : O_WRONLY);
}

// Opens a regular file and nothing else, without waiting: a named pipe
// would hold a blocking open until someone writes into it (for good, in a
// folder another account planted it in), and a device is no file of the
// game's. A write into the file as it stands goes through no link and into
// no file that other names lead to. A new file gets the permissions the
// umask leaves. The descriptor, blocking again, or -1 with the fault
// recorded.
int OpenRegular(const std::string& path, int flags) {
  const bool writes = (flags & O_ACCMODE) != O_RDONLY;
  const int fd = ::open(path.c_str(), flags | (writes ? O_NOFOLLOW : 0) | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
  if (fd < 0) {
    Fault(errno);
    return -1;
  }
  struct stat st;
  if (::fstat(fd, &st) != 0) {
    const int error = errno;
    ::close(fd);
    Fault(error);
    return -1;
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    if (S_ISDIR(st.st_mode))
      Fault(EISDIR);
    else
      t_lastFault = kNotARegularFile;
    return -1;
  }
  if (writes && st.st_nlink > 1) {
    ::close(fd);
    t_lastFault = kHasOtherNames;
    return -1;
  }
  const int status = ::fcntl(fd, F_GETFL);
  if (status >= 0) ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK);
  return fd;
}

std::string Join(const std::string& dir, const std::string& name) {
  if (dir.empty()) return name;
  if (dir == "/") return "/" + name;
  return dir + "/" + name;
}

// Finds `name` inside the folder `dir`: the exact name when it exists,
// else the smallest (byte order) entry that equals it regardless of case.
// Empty when none.
std::string FindInFolder(const std::string& dir, const std::string& name) {
  struct stat st;
  if (::lstat(Join(dir, name).c_str(), &st) == 0) return name;
  if (name == "." || name == "..") return std::string();
  DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
  if (!d) return std::string();
  std::string folded = FileFoldName(name);
  std::string best;
  while (dirent* e = ::readdir(d)) {
    std::string entry = e->d_name;
    if (entry == "." || entry == "..") continue;
    if (FileFoldName(entry) == folded && (best.empty() || entry < best)) best = entry;
  }
  ::closedir(d);
  return best;
}

// Resolves every name; `missingLast` tells whether the last name could not
// be found (it is then converted as it stands). Missing earlier names are
// converted as they stand too, so the result simply does not exist.
std::string Resolve(const char* cp932Path, bool* missing) {
  *missing = false;
  if (!cp932Path || !*cp932Path) return std::string();
  bool absolute = false;
  std::vector<std::string> names = GamePathNames(cp932Path, &absolute);
  std::string dir = absolute ? "/" : "";
  if (names.empty()) return absolute ? "/" : std::string();
  for (const std::string& cpName : names) {
    std::string utf8 = Cp932ToSystemName(cpName);
    std::string found = *missing ? std::string() : FindInFolder(dir, utf8);
    if (found.empty()) {
      *missing = true;
      found = utf8;
    }
    dir = Join(dir, found);
  }
  return dir;
}

bool IsWriteMode(const char* mode) {
  return std::strchr(mode, 'w') != nullptr || std::strchr(mode, 'a') != nullptr ||
         std::strchr(mode, '+') != nullptr;
}

// The folder a path on disk names its last name in.
std::string FolderOnDiskOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
}

bool SyncFolderOf(const std::string& path) {
  const std::string dir = FolderOnDiskOf(path);
  int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY);
  if (fd < 0) return false;
  bool ok = ::fsync(fd) == 0 || errno == EINVAL;
  ::close(fd);
  return ok;
}

bool IsContinuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// Appends the UTF-8 sequence of code point cp.
void PutUtf8(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

}  // namespace

std::string FileFoldName(const std::string& utf8Name) {
  std::string out;
  out.reserve(utf8Name.size());
  for (size_t i = 0; i < utf8Name.size();) {
    unsigned char c = static_cast<unsigned char>(utf8Name[i]);
    if (c >= 'a' && c <= 'z') {
      out += static_cast<char>(c - 0x20);
      ++i;
    } else if (c == 0xEF && i + 2 < utf8Name.size() && IsContinuation(utf8Name[i + 1]) &&
               IsContinuation(utf8Name[i + 2])) {
      // Full-width small letters U+FF41..U+FF5A fold to U+FF21..U+FF3A.
      // Only a whole character: bytes of a name that is not UTF-8 (which
      // the engine carries escaped) are never read as one.
      uint32_t cp = ((c & 0x0Fu) << 12) | ((static_cast<unsigned char>(utf8Name[i + 1]) & 0x3Fu) << 6) |
                    (static_cast<unsigned char>(utf8Name[i + 2]) & 0x3Fu);
      if (cp >= 0xFF41 && cp <= 0xFF5A) {
        PutUtf8(out, cp - 0x20);
      } else {
        out.append(utf8Name, i, 3);
      }
      i += 3;
    } else {
      out += static_cast<char>(c);
      ++i;
    }
  }
  return out;
}

std::string FileResolvePath(const char* cp932Path) {
  bool missing = false;
  return Resolve(cp932Path, &missing);
}

std::string FileResolveGamePath(const char* cp932Path) { return SystemNameToCp932(FileResolvePath(cp932Path)); }

std::string FileCanonicalPath(const char* cp932Path) {
  bool missing = false;
  std::string path = Resolve(cp932Path, &missing);
  if (path.empty()) return std::string();
  if (path[0] != '/') {
    char* cwd = ::getcwd(nullptr, 0);
    if (cwd == nullptr) return std::string();
    path = Join(cwd, path);
    std::free(cwd);
  }
  // Each name in turn onto a canonical prefix: realpath follows a link and
  // settles ".." where the names exist; past the first missing name the
  // rest is settled by text.
  std::string canonical = "/";
  bool exists = true;
  size_t start = 1;
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    std::string name = path.substr(start, end - start);
    start = end + 1;
    if (name.empty() || name == ".") continue;
    if (name == ".." && !exists) {
      size_t slash = canonical.rfind('/');
      canonical.erase(slash == 0 ? 1 : slash);
      continue;
    }
    std::string next = Join(canonical, name);
    if (exists) {
      if (char* real = ::realpath(next.c_str(), nullptr)) {
        canonical = real;
        std::free(real);
        continue;
      }
      exists = false;
    }
    if (name == "..") {
      size_t slash = canonical.rfind('/');
      canonical.erase(slash == 0 ? 1 : slash);
    } else {
      canonical = next;
    }
  }
  return canonical;
}

bool FileIsInsideFolder(const char* cp932Path, const char* cp932Folder) {
  std::string path = FileCanonicalPath(cp932Path);
  std::string folder = FileCanonicalPath(cp932Folder);
  if (path.empty() || folder.empty()) return false;
  if (path == folder || folder == "/") return true;
  return path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 &&
         path[folder.size()] == '/';
}

FilePathKind FileGetKind(const char* cp932Path) {
  bool missing = false;
  std::string path = Resolve(cp932Path, &missing);
  if (path.empty() || missing) return FilePathKind::Missing;
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return FilePathKind::Missing;
  return S_ISDIR(st.st_mode) ? FilePathKind::Folder : FilePathKind::File;
}

namespace {
FILE* OpenFresh(const std::string& path, const char* mode);
}  // namespace

FILE* FileOpen(const char* cp932Path, const char* mode) {
  if (!mode) return nullptr;
  const int flags = OpenFlagsOf(mode);
  if (flags < 0) {
    Fault(EINVAL);
    return nullptr;
  }
  bool missing = false;
  std::string path = Resolve(cp932Path, &missing);
  if (path.empty() || (missing && !IsWriteMode(mode))) {
    Fault(ENOENT);
    return nullptr;
  }
  if (mode[0] == 'w') return OpenFresh(path, mode);
  const int fd = OpenRegular(path, flags);
  if (fd < 0) return nullptr;
  FILE* f = ::fdopen(fd, mode);
  if (!f) {
    Fault(errno);
    ::close(fd);
  }
  return f;
}

int FileOpenRegularOnDisk(const std::string& utf8Path) {
  if (utf8Path.empty()) {
    Fault(ENOENT);
    return -1;
  }
  return OpenRegular(utf8Path, O_RDONLY);
}

bool FileSyncFolderOnDisk(const std::string& utf8Path) { return SyncFolderOf(utf8Path); }

namespace {

FileStamp StampOf(const struct stat& st) {
  FileStamp stamp;
  stamp.known = true;
  stamp.device = static_cast<uint64_t>(st.st_dev);
  stamp.inode = static_cast<uint64_t>(st.st_ino);
  stamp.size = static_cast<uint64_t>(st.st_size);
  stamp.modifiedNs = int64_t{st.st_mtim.tv_sec} * 1000000000 + st.st_mtim.tv_nsec;
  stamp.changedNs = int64_t{st.st_ctim.tv_sec} * 1000000000 + st.st_ctim.tv_nsec;
  return stamp;
}

// Whether a name that could not be opened is missing: nothing at it, or a
// name on its way that is no folder. A folder at it counts as missing too
// (no file of the name is there). Anything else is there: a name the
// system cannot look at (a folder on the way this account may not enter,
// a loop of links) and a link that leads nowhere (its disk not mounted
// now), which a file made at the name would take the place of.
bool NothingAt(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
  if (errno != ENOENT && errno != ENOTDIR) return false;
  return ::lstat(path.c_str(), &st) != 0;
}

}  // namespace

FileStamp FileStampOnDisk(const std::string& utf8Path) {
  struct stat st;
  return ::stat(utf8Path.c_str(), &st) == 0 ? StampOf(st) : FileStamp{};
}

FileWholeRead FileReadWholeOnDisk(const std::string& utf8Path, uint64_t limit, std::string* data, uint64_t* size,
                                  FileStamp* stamp) {
  data->clear();
  if (stamp != nullptr) *stamp = FileStamp{};
  const int fd = FileOpenRegularOnDisk(utf8Path);
  if (fd < 0) return NothingAt(utf8Path) ? FileWholeRead::Missing : FileWholeRead::Unreadable;
  const auto refused = [&](FileWholeRead result, int error, uint64_t seen) {
    ::close(fd);
    data->clear();
    if (size != nullptr) *size = seen;
    Fault(error);
    return result;
  };
  struct stat st;
  const bool measured = ::fstat(fd, &st) == 0;
  if (measured && static_cast<uint64_t>(st.st_size) > limit)
    return refused(FileWholeRead::TooLarge, EFBIG, static_cast<uint64_t>(st.st_size));
  if (measured && st.st_size > 0) data->reserve(static_cast<size_t>(st.st_size));
  char chunk[65536];
  for (;;) {
    const uint64_t room = limit - std::min<uint64_t>(limit, data->size());
    const size_t want = room < sizeof chunk ? static_cast<size_t>(room) + 1 : sizeof chunk;
    const ssize_t n = ::read(fd, chunk, want);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return refused(FileWholeRead::Unreadable, errno, 0);
    if (n == 0) break;
    data->append(chunk, static_cast<size_t>(n));
    if (data->size() > limit) return refused(FileWholeRead::TooLarge, EFBIG, data->size());
  }
  ::close(fd);
  if (stamp != nullptr && measured) *stamp = StampOf(st);
  return FileWholeRead::Read;
}

FileReaders FileReadersOf(FILE* file) {
  struct stat st;
  if (file == nullptr || ::fstat(::fileno(file), &st) != 0) return FileReaders{};
  return ReadersOf(st);
}

bool FileNameTaken(const char* cp932Path) {
  bool missing = false;
  const std::string path = Resolve(cp932Path, &missing);
  return !path.empty() && !missing;
}

bool FileHoldsBytes(const char* cp932Path, const void* data, size_t size) {
  bool missing = false;
  const std::string path = Resolve(cp932Path, &missing);
  if (path.empty() || missing) return false;
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st;
  bool same = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && static_cast<uint64_t>(st.st_size) == size;
  const char* expected = static_cast<const char*>(data);
  std::vector<char> chunk(65536);
  size_t at = 0;
  while (same) {
    const ssize_t n = ::read(fd, chunk.data(), chunk.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      same = n == 0 && at == size;
      break;
    }
    same = at + static_cast<size_t>(n) <= size && std::memcmp(chunk.data(), expected + at, static_cast<size_t>(n)) == 0;
    at += static_cast<size_t>(n);
  }
  ::close(fd);
  return same;
}

bool FileCreateFolder(const char* cp932Path) {
  bool missing = false;
  std::string path = Resolve(cp932Path, &missing);
  if (path.empty()) return false;
  if (missing) ::mkdir(path.c_str(), 0777);
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool FileMakeFolders(const char* cp932Path) {
  // Usually the folder is there: one look at it, not one at each level.
  if (FileGetKind(cp932Path) == FilePathKind::Folder) return true;
  bool absolute = false;
  const std::vector<std::string> names = GamePathNames(cp932Path ? cp932Path : "", &absolute);
  if (names.empty()) return absolute ? true : Fault(ENOENT);
  std::string dir = absolute ? "/" : "";
  for (const std::string& cpName : names) {
    const std::string utf8 = Cp932ToSystemName(cpName);
    std::string found = FindInFolder(dir, utf8);
    if (found.empty()) {
      found = utf8;
      if (::mkdir(Join(dir, found).c_str(), 0777) != 0 && errno != EEXIST) return Fault(errno);
    }
    dir = Join(dir, found);
    struct stat st;
    if (::stat(dir.c_str(), &st) != 0) return Fault(errno);
    if (!S_ISDIR(st.st_mode)) return Fault(ENOTDIR);
  }
  return true;
}

void FileSplitPath(const std::string& cp932Path, std::string* folder, std::string* name) {
  const size_t cut = GamePathLastSeparator(cp932Path);
  if (cut == std::string::npos) {
    folder->clear();
    *name = cp932Path;
  } else {
    *folder = cp932Path.substr(0, cut + 1);
    *name = cp932Path.substr(cut + 1);
  }
}

bool FileMakeFolderOf(const char* cp932FilePath) {
  std::string folder, name;
  FileSplitPath(cp932FilePath ? cp932FilePath : "", &folder, &name);
  // A bare name lies in the working folder, a name under the root in the
  // root: both are there.
  if (folder.size() <= 1) return true;
  return FileMakeFolders(folder.c_str());
}

bool FileCanWriteFolder(const char* cp932Path) {
  bool missing = false;
  const std::string path = Resolve(cp932Path, &missing);
  if (path.empty() || missing) return Fault(ENOENT);
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return Fault(errno);
  if (!S_ISDIR(st.st_mode)) return Fault(ENOTDIR);
  if (::access(path.c_str(), W_OK | X_OK) != 0) return Fault(errno);
  return true;
}

std::string FileLastFault() { return t_lastFault; }

void FileSetLastFault(const std::string& text) { t_lastFault = text; }

bool FileReplace(const char* cp932Path, const void* data, size_t size) {
  bool missing = false;
  return FileReplaceOnDisk(Resolve(cp932Path, &missing), data, size);
}

namespace {

// A temporary file's name is the file's name, this mark, as many letters
// and digits chosen at random as kTempRandomSize says, and a check of
// kTempCheckSize more worked out from everything before it (the name on
// disk, the mark and the random part). Nobody gives a file of their own
// such a name by chance (a player's "gsave.dat.tmpbackup" is none), so the
// clean-up at start takes only what a write of the game's left. '~' is no
// character of a session's client id: the temporary of a session record
// is never taken for a record.
constexpr char kTempMark[] = ".tmp~";
constexpr size_t kTempMarkSize = sizeof(kTempMark) - 1;
constexpr size_t kTempRandomSize = 6;
constexpr size_t kTempCheckSize = 4;
constexpr size_t kTempSuffixSize = kTempMarkSize + kTempRandomSize + kTempCheckSize;

// The letters a temporary's random part and check are made of.
constexpr char kTempLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr uint32_t kTempLetterCount = sizeof(kTempLetters) - 1;

bool IsTempLetter(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// The check of a temporary's name: the 32-bit FNV-1a hash of the name's
// bytes up to it, written as base-62 digits (kTempLetters), lowest first.
std::string TempCheck(std::string_view before) {
  uint32_t hash = 2166136261u;
  for (const unsigned char c : before) {
    hash ^= c;
    hash *= 16777619u;
  }
  std::string check;
  for (size_t i = 0; i < kTempCheckSize; ++i) {
    check += kTempLetters[hash % kTempLetterCount];
    hash /= kTempLetterCount;
  }
  return check;
}

// Whether a name on disk (without its folder) has the form of a
// temporary's: a file's name, the mark, the random part and its check.
bool IsTempNameOnDisk(std::string_view name) {
  // A file's name comes first: a name that is only the mark and what
  // follows it was never made here.
  if (name.size() <= kTempSuffixSize) return false;
  const size_t mark = name.size() - kTempSuffixSize;
  if (name.substr(mark, kTempMarkSize) != kTempMark) return false;
  const size_t random = mark + kTempMarkSize;
  for (size_t i = random; i < name.size(); ++i)
    if (!IsTempLetter(static_cast<unsigned char>(name[i]))) return false;
  const size_t check = random + kTempRandomSize;
  return name.substr(check) == TempCheck(name.substr(0, check));
}

// Makes a new, empty file beside path under a name nothing has, of the
// given permissions as open(2) makes a file (the umask, or the folder's
// default ACL, may narrow them). Its descriptor and name, or -1 with the
// fault.
int MakeTempBeside(const std::string& path, mode_t permissions, std::string* temp) {
  int error = EEXIST;
  for (int attempt = 0; attempt < 100 && error == EEXIST; ++attempt) {
    unsigned char random[kTempRandomSize];
    size_t got = 0;
    while (got < sizeof random) {
      const ssize_t n = ::getrandom(random + got, sizeof random - got, 0);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        Fault(n < 0 ? errno : EIO);
        return -1;
      }
      got += static_cast<size_t>(n);
    }
    std::string name = path + kTempMark;
    for (unsigned char r : random) name += kTempLetters[r % kTempLetterCount];
    const size_t base = name.rfind('/');
    name += TempCheck(std::string_view(name).substr(base == std::string::npos ? 0 : base + 1));
    const int fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, permissions);
    if (fd >= 0) {
      *temp = name;
      return fd;
    }
    error = errno;
  }
  Fault(error);
  return -1;
}

// The permission bits, at most `bits`, of a new file of this account and
// the given group holding bytes that the readers of `from` could read: no
// class of the new file's accounts gets a bit that a class of `from` those
// accounts may be in lacks. This account has the bytes already. The other
// accounts of the new file's group, and its others, may each be `from`'s
// owner, and, where the group is another one, in `from`'s group or among
// its others. Readers not known count as the owner alone.
mode_t NoWiderThan(mode_t bits, gid_t group, const FileReaders& from) {
  if (!from.known) return bits & ~mode_t{0077};
  const mode_t owner = from.owner == ::geteuid() ? 7 : (from.permissionBits >> 6) & 7;
  const mode_t inGroup = (from.permissionBits >> 3) & 7;
  const mode_t others = from.permissionBits & 7;
  const bool sameGroup = group == from.group;
  const mode_t groupMost = sameGroup ? (owner & inGroup) : (owner & inGroup & others);
  const mode_t othersMost = sameGroup ? (owner & others) : (owner & inGroup & others);
  return (bits & ~mode_t{0077}) | (bits & (groupMost << 3)) | (bits & othersMost);
}

// The permission bits a new file beside path gets, as the system makes
// one: the umask's, or the folder's default ACL's. An empty file is made
// and removed to learn them; nothing is ever written into it, so whoever
// opens it meanwhile reads nothing. -1 with the fault when none can be
// made.
int NewFileBitsBeside(const std::string& path) {
  std::string probe;
  const int fd = MakeTempBeside(path, 0666, &probe);
  if (fd < 0) return -1;
  struct stat made;
  const bool known = ::fstat(fd, &made) == 0;
  const int error = errno;
  ::close(fd);
  ::unlink(probe.c_str());
  if (!known) {
    Fault(error);
    return -1;
  }
  return static_cast<int>(made.st_mode & 0777);
}

// How a temporary's final permissions are set: as a new file's; the
// replaced file's; or a new file's, no wider than the readers of a file
// (the one the bytes came from, or the player's own file the write
// replaces).
enum class TempPermissions { Umask, Replaced, UmaskNoWiderThanSource };

// What a write at a name takes its final permissions from, and the readers
// of the file that gives them.
struct Lent {
  TempPermissions permissions = TempPermissions::Umask;
  FileReaders like;
};

// What lies at the name a write replaces lends the new file: the player's
// own regular file of one name its permissions. The player's own regular
// file that other names lead to too, or that a link at the name leads to,
// keeps the new file no wider than itself: what the player narrowed (a
// private save with a backup's second name, or the player's link into a
// private folder) stays narrow, and the umask still narrows it. Another
// account's file, a link to one, or anything else lends nothing; the new
// file is made as any new file is.
Lent LentByWhatIsAt(const std::string& path) {
  const uid_t self = ::geteuid();
  struct stat at;
  if (::lstat(path.c_str(), &at) != 0) return {};
  if (S_ISREG(at.st_mode) && at.st_uid == self && at.st_nlink == 1) return {TempPermissions::Replaced, ReadersOf(at)};
  struct stat behind;
  if (::stat(path.c_str(), &behind) == 0 && S_ISREG(behind.st_mode) && behind.st_uid == self)
    return {TempPermissions::UmaskNoWiderThanSource, ReadersOf(behind)};
  return {};
}

// Makes the private (0600), empty temporary a write fills, beside path; the
// permission bits a new file there gets are learned first when they are
// needed. Its descriptor and name, or -1 with the fault when none can be
// made.
int StartTemp(const std::string& path, TempPermissions permissions, int* newBits, std::string* name) {
  *newBits = permissions == TempPermissions::Replaced ? 0 : NewFileBitsBeside(path);
  if (*newBits < 0) return -1;
  return MakeTempBeside(path, 0600, name);
}

// Writes the bytes into a temporary StartTemp made. It is private from
// before its first byte: another account that opened it while it is
// written would keep reading after any change of its permissions. Once it
// holds its bytes it gets its final permissions, which the player can
// always read and write and which never carry set-ID or sticky bits; then
// it is flushed to disk. `like` (the replaced file's readers, or the
// source's) is given for the last two kinds of permissions. The
// descriptor, still open; -1 (the temporary removed) on any failure.
int FillTemp(int fd, const std::string& name, const void* data, size_t size, TempPermissions permissions,
             int newBits, const FileReaders& like) {
  const char* p = static_cast<const char*>(data);
  size_t left = size;
  int error = 0;
  while (left > 0) {
    ssize_t n = ::write(fd, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      error = n < 0 ? errno : EIO;
      break;
    }
    p += n;
    left -= static_cast<size_t>(n);
  }
  if (error == 0 && g_temporaryWritten) g_temporaryWritten(name);
  if (error == 0) {
    struct stat made;
    if (::fstat(fd, &made) != 0) {
      error = errno;
    } else {
      mode_t bits = permissions == TempPermissions::Replaced ? like.permissionBits & 0777 : static_cast<mode_t>(newBits);
      if (permissions != TempPermissions::Umask) bits = NoWiderThan(bits, made.st_gid, like);
      if (::fchmod(fd, (bits & 0777) | 0600) != 0) error = errno;
    }
  }
  if (error == 0 && ::fsync(fd) != 0) error = errno;
  if (error != 0) {
    ::close(fd);
    ::unlink(name.c_str());
    Fault(error);
    return -1;
  }
  return fd;
}

// StartTemp and FillTemp: the descriptor, open, and the temporary's name
// in *temp; -1 (nothing left behind) on any failure.
int WriteTemp(const std::string& path, const void* data, size_t size, const Lent& lent, std::string* temp) {
  int newBits = 0;
  std::string name;
  int fd = StartTemp(path, lent.permissions, &newBits, &name);
  if (fd >= 0) fd = FillTemp(fd, name, data, size, lent.permissions, newBits, lent.like);
  if (fd >= 0) *temp = name;
  return fd;
}

// WriteTemp, closed: false (nothing left behind) on any failure.
bool WriteTempBeside(const std::string& path, const void* data, size_t size, const Lent& lent, std::string* temp) {
  std::string name;
  const int fd = WriteTemp(path, data, size, lent, &name);
  if (fd < 0) return false;
  if (::close(fd) != 0) {
    const int error = errno;
    ::unlink(name.c_str());
    return Fault(error);
  }
  *temp = name;
  return true;
}

}  // namespace

bool FileNameFitsIn(const char* cp932Folder, const char* cp932Name) {
  bool missing = false;
  const std::string folder = Resolve(cp932Folder, &missing);
  const size_t temp = Cp932ToSystemName(cp932Name ? cp932Name : "").size() + kTempSuffixSize;
  return temp <= kSystemNameLimit && Join(folder, std::string(temp, 'x')).size() <= kSystemPathLimit;
}

bool FileCanMakeFileIn(const char* cp932Folder, const char* cp932Name) {
  bool missing = false;
  const std::string folder = Resolve(cp932Folder, &missing);
  if (folder.empty() || missing) return Fault(ENOENT);
  return NewFileBitsBeside(Join(folder, Cp932ToSystemName(cp932Name ? cp932Name : ""))) >= 0;
}

namespace {

// False, with the fault, when a folder (or a link to one) is at the name:
// a new file never takes a folder's place.
bool NoFolderAt(const std::string& path) {
  struct stat st;
  return !(::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) || Fault(EISDIR);
}

// A folder the player may not make files in (a game's folder that another
// account installed) may still hold the player's own file at the name,
// which the player may write: an open for writing empties it where it
// stands, as fopen's "w" does, rather than fail where the player always
// could write. Only a regular file of this account with no other name,
// reached through no link: it is opened without following a link and
// without being emptied, checked on what was opened, and only then
// emptied. It keeps its permissions, the player's to read and write and
// without set-ID or sticky bits. Null (the fault of the temporary that
// could not be made kept) when that is not what lies there.
FILE* OpenInPlace(const std::string& path, const char* mode) {
  const std::string noTemporary = t_lastFault;
  // A write's open: a regular file of one name, through no link.
  const int fd = OpenRegular(path, OpenFlagsOf(mode) & O_ACCMODE);
  struct stat st {};
  const bool own = fd >= 0 && ::fstat(fd, &st) == 0 && st.st_uid == ::geteuid();
  const mode_t bits = own ? (st.st_mode & 0777) | 0600 : 0;
  if (!own || ((st.st_mode & 07777) != bits && ::fchmod(fd, bits) != 0) || ::ftruncate(fd, 0) != 0) {
    if (fd >= 0) ::close(fd);
    t_lastFault = noTemporary;
    return nullptr;
  }
  FILE* f = ::fdopen(fd, mode);
  if (!f) {
    Fault(errno);
    ::close(fd);
  }
  return f;
}

// Makes a new, empty file at the name as FileReplace replaces one and
// opens it with the fopen mode: nothing is written through a link at the
// name or into a file that other names lead to, and nothing is made behind
// a link that leads nowhere. A pipe, a device or a socket at the name is no
// place for a file of the game's and is refused, as FileOpen's other modes
// refuse it. Where no temporary can be made beside the name, the player's
// own file there is written in place (OpenInPlace).
FILE* OpenFresh(const std::string& path, const char* mode) {
  if (!NoFolderAt(path)) return nullptr;
  struct stat st;
  const bool there = ::lstat(path.c_str(), &st) == 0;
  if (there && !S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode)) {
    t_lastFault = kNotARegularFile;
    return nullptr;
  }
  const Lent lent = LentByWhatIsAt(path);
  int newBits = 0;
  std::string temp;
  int fd = StartTemp(path, lent.permissions, &newBits, &temp);
  if (fd < 0) return there ? OpenInPlace(path, mode) : nullptr;
  fd = FillTemp(fd, temp, nullptr, 0, lent.permissions, newBits, lent.like);
  if (fd < 0) return nullptr;
  if (::rename(temp.c_str(), path.c_str()) != 0) {
    const int error = errno;
    ::close(fd);
    ::unlink(temp.c_str());
    Fault(error);
    return nullptr;
  }
  SyncFolderOf(path);
  FILE* f = ::fdopen(fd, mode);
  if (!f) {
    Fault(errno);
    ::close(fd);
  }
  return f;
}

}  // namespace

bool FileReplaceOnDisk(const std::string& path, const void* data, size_t size) {
  if (path.empty()) return Fault(ENOENT);
  if (!NoFolderAt(path)) return false;
  std::string temp;
  if (!WriteTempBeside(path, data, size, LentByWhatIsAt(path), &temp)) return false;
  if (::rename(temp.c_str(), path.c_str()) != 0) {
    const int error = errno;
    ::unlink(temp.c_str());
    return Fault(error);
  }
  SyncFolderOf(path);
  return true;
}

namespace {

bool CreateNew(const char* cp932Path, const void* data, size_t size, const FileReaders* sameReadersAs) {
  bool missing = false;
  const std::string path = Resolve(cp932Path, &missing);
  if (path.empty()) return Fault(ENOENT);
  if (!missing) return Fault(EEXIST);
  std::string temp;
  Lent lent;
  if (sameReadersAs != nullptr) lent = {TempPermissions::UmaskNoWiderThanSource, *sameReadersAs};
  if (!WriteTempBeside(path, data, size, lent, &temp)) return false;
  // link() refuses a name that exists, so a file made meanwhile by someone
  // else is never replaced.
  const bool ok = ::link(temp.c_str(), path.c_str()) == 0;
  const int error = errno;
  ::unlink(temp.c_str());
  if (!ok) return Fault(error);
  SyncFolderOf(path);
  return true;
}

}  // namespace

bool FileCreateNew(const char* cp932Path, const void* data, size_t size) {
  return CreateNew(cp932Path, data, size, nullptr);
}

bool FileCreateNew(const char* cp932Path, const void* data, size_t size, const FileReaders& sameReadersAs) {
  return CreateNew(cp932Path, data, size, &sameReadersAs);
}

void FileSetTemporaryWrittenHookForTesting(std::function<void(const std::string& utf8Temporary)> hook) {
  g_temporaryWritten = std::move(hook);
}

bool FileIsReplaceTemporaryName(const std::string& cp932Name) {
  return IsTempNameOnDisk(Cp932ToSystemName(cp932Name));
}

namespace {

// Removes a left-over temporary by its path on disk, only when what is
// there is a regular file of this account with no other name, as the
// descriptor opened on it says (never a folder, a link, another account's
// file, or a file that another name keeps). The descriptor stays open
// until the name is gone, so the name is seen to lead to that file still.
bool RemoveLeftOver(const std::string& path) {
  const int fd = ::open(path.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat held;
  struct stat named;
  const bool removed = ::fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && held.st_uid == ::geteuid() &&
                       held.st_nlink == 1 && ::lstat(path.c_str(), &named) == 0 && named.st_dev == held.st_dev &&
                       named.st_ino == held.st_ino && ::unlink(path.c_str()) == 0;
  ::close(fd);
  return removed;
}

}  // namespace

bool FileRemoveReplaceTemporaries(const char* cp932Folder, const std::function<bool(const std::string&)>& isOwnName,
                                  std::vector<std::string>* removed) {
  bool missing = false;
  const std::string folder = Resolve(cp932Folder, &missing);
  if (folder.empty() || missing) return false;
  DIR* d = ::opendir(folder.c_str());
  if (!d) return false;
  std::vector<std::string> names;
  while (dirent* e = ::readdir(d)) {
    const std::string name = e->d_name;
    if (IsTempNameOnDisk(name) && isOwnName &&
        isOwnName(SystemNameToCp932(name.substr(0, name.size() - kTempSuffixSize))))
      names.push_back(name);
  }
  ::closedir(d);
  for (const std::string& name : names)
    if (RemoveLeftOver(Join(folder, name)) && removed) removed->push_back(SystemNameToCp932(name));
  return true;
}

namespace {

bool RemoveTreeUtf8(const std::string& path) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) return false;
  if (S_ISDIR(st.st_mode)) {
    if (DIR* d = ::opendir(path.c_str())) {
      while (dirent* e = ::readdir(d)) {
        std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        RemoveTreeUtf8(path + "/" + name);
      }
      ::closedir(d);
    }
    return ::rmdir(path.c_str()) == 0;
  }
  return ::unlink(path.c_str()) == 0;
}

}  // namespace

std::string FileMakeTempFolder(const char* parent) {
  std::string base;
  if (parent && *parent) {
    base = FileResolvePath(parent);
  } else {
    const char* tmp = std::getenv("TMPDIR");
    base = tmp && *tmp ? tmp : "/tmp";
  }
  std::string templ = base + "/vesk-XXXXXX";
  std::vector<char> name(templ.begin(), templ.end());
  name.push_back('\0');
  if (::mkdtemp(name.data()) == nullptr) return std::string();
  return SystemNameToCp932(name.data());
}

bool FileRemoveTree(const char* cp932Path) {
  bool missing = false;
  std::string path = Resolve(cp932Path, &missing);
  if (path.empty() || missing) return false;
  return RemoveTreeUtf8(path);
}

std::string FileGetWorkingFolder() {
  std::vector<char> buffer(4096);
  while (getcwd(buffer.data(), buffer.size()) == nullptr) {
    if (errno != ERANGE) return std::string();
    buffer.resize(buffer.size() * 2);
  }
  return SystemNameToCp932(buffer.data());
}

bool FileSetWorkingFolder(const char* cp932Path) {
  bool missing = false;
  const std::string path = Resolve(cp932Path, &missing);
  return !missing && !path.empty() && chdir(path.c_str()) == 0;
}

bool FileCanReplace(const char* cp932Path) {
  bool missing = false;
  const std::string path = Resolve(cp932Path, &missing);
  if (path.empty()) return Fault(ENOENT);
  struct stat named;
  if (missing || ::lstat(path.c_str(), &named) != 0) return true;
  // A folder at the name, or a link to one: a rename would replace the
  // link, but the replacement itself refuses both (NoFolderAt), so every
  // write there would fail.
  if (!NoFolderAt(path)) return false;
  const std::string dir = FolderOnDiskOf(path);
  struct stat folder;
  if (::stat(dir.c_str(), &folder) != 0) return Fault(errno);
  if (::faccessat(AT_FDCWD, dir.c_str(), W_OK | X_OK, AT_EACCESS) != 0) return Fault(errno);
  // The sticky bit: only the file's owner, the folder's owner or the
  // superuser may rename over a name there.
  const uid_t self = ::geteuid();
  if ((folder.st_mode & S_ISVTX) && self != 0 && named.st_uid != self && folder.st_uid != self)
    return Fault(EPERM);
  return true;
}

bool FileIsOwnFile(const char* cp932Path) {
  bool missing = false;
  const std::string path = Resolve(cp932Path, &missing);
  if (path.empty() || missing) return false;
  const uid_t self = ::geteuid();
  struct stat named;
  if (::lstat(path.c_str(), &named) != 0 || named.st_uid != self) return false;
  struct stat file;
  return ::stat(path.c_str(), &file) == 0 && S_ISREG(file.st_mode) && file.st_uid == self;
}
