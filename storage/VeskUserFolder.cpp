// VeskSpecialFolder (see VeskUserFolder.h).
#include "storage/VeskUserFolder.h"

#include <vector>

#include "platform/Files.h"
#include "platform/GamePath.h"
#include "platform/UserFolders.h"
#include "storage/FolderPath.h"

VeskSpecialFolder::VeskSpecialFolder() : version_(UserFolderSystemVersion()) {}

void VeskSpecialFolder::SetIdentity(const char* manufacturer, const char* product) {
  manufacturer_ = manufacturer ? manufacturer : "";
  product_ = product ? product : "";
  mode_ = kCurrent;
  customPath_.clear();
}

void VeskSpecialFolder::SetLogFolder(const char* path) {
  std::string folder = path ? path : "";
  if (!folder.empty() && FileGetKind(folder.c_str()) == FilePathKind::Folder) {
    GamePathAddSeparator(folder);
    logFolder_ = folder;
  } else {
    logFolder_.clear();
  }
}

bool VeskSpecialFolder::CreateFolder(const char* path) {
  // Each level once, from the top: a level that is a file or cannot be
  // made ends the attempt (the system's reason in FileLastFault), so the
  // creation always ends.
  return path != nullptr && *path != '\0' && FileMakeFolders(path);
}

std::string VeskSpecialFolder::FolderOfMode() {
  std::string folder;
  switch (mode_) {
    case kMyGames: {
      std::string documents = UserFolderDocuments();
      if (!documents.empty()) {
        folder = documents;
        GamePathAddSeparator(folder);
        folder += "My Games\\" + manufacturer_ + "\\" + product_ + "\\";
      }
      break;
    }
    case kSavedGames:
      if (version_ < 60) break;
      // Without the user's folder no folder is named: the names alone
      // would be a folder under the working folder.
      folder = UserFolderSavedGames();
      if (folder.empty()) break;
      GamePathAddSeparator(folder);
      folder += manufacturer_ + "\\" + product_ + "\\";
      break;
    case kCustom:
      // A path that ends in half a character (a cut or hand-edited
      // setting) names no folder: its separator would join the next name.
      if (!GamePathEndsInLoneLeadByte(customPath_)) folder = customPath_;
      break;
    default:
      break;
  }
  return folder;
}

// Every path names its file in the folder, made when it can be; one that
// cannot be made now is named all the same, so that a write there fails
// instead of landing in the working folder, where no reader looks.
std::string VeskSpecialFolder::GetPath(const char* fileName) {
  std::string name = fileName ? fileName : "";
  std::string folder = FolderOfMode();
  if (folder.empty()) return std::string();
  // A folder made again here is taken again at once (a second copy could
  // take it first otherwise); a write checks it once more.
  if (CreateFolder(folder.c_str())) KeepSaveFolderLock();
  GamePathAddSeparator(folder);
  return folder + name;
}

std::string VeskSpecialFolder::GetFolder() {
  std::string folder = FolderOfMode();
  GamePathAddSeparator(folder);
  return folder;
}

std::string VeskSpecialFolder::GetScreenshotPath(const char* fileName) {
  std::string name = fileName ? fileName : "";
  std::string folder = GetPath("screenshot\\");
  if (folder.empty()) return std::string();
  CreateFolder(folder.c_str());
  return folder + name;
}

namespace {

// The manufacturer's and product's folder under a user folder (empty when
// the user folder is unknown).
std::string OwnFolderUnder(std::string base, const std::string& manufacturer, const std::string& product) {
  if (base.empty()) return base;
  GamePathAddSeparator(base);
  return base + manufacturer + "\\" + product + "\\";
}

}  // namespace

std::string VeskSpecialFolder::GetAppDataPath(const char* fileName) {
  std::string name = fileName ? fileName : "";
  std::string folder = OwnFolderUnder(UserFolderAppData(), manufacturer_, product_);
  if (folder.empty()) return std::string();
  CreateFolder(folder.c_str());
  return folder + name;
}

std::string VeskSpecialFolder::GetStatePath(const char* fileName) {
  std::string name = fileName ? fileName : "";
  std::string folder = OwnFolderUnder(UserFolderState(), manufacturer_, product_);
  if (folder.empty()) return std::string();
  CreateFolder(folder.c_str());
  return folder + name;
}

std::string VeskSpecialFolder::GetLogPath(const char* fileName) {
  std::string name = fileName ? fileName : "";
  std::string folder = logFolder_;
  GamePathAddSeparator(folder);
  if (!CreateFolder(folder.c_str())) return name;
  return folder + name;
}

std::vector<std::string> VeskSpecialFolder::GetOwnFolders() {
  std::vector<std::string> folders;
  auto add = [&](const std::string& base, const std::string& below) {
    if (base.empty()) return;
    std::string folder = base;
    GamePathAddSeparator(folder);
    folders.push_back(folder + below);
  };
  add(UserFolderAppData(), manufacturer_ + "\\" + product_);
  add(UserFolderDocuments(), "My Games\\" + manufacturer_ + "\\" + product_);
  if (SupportsSavedGames()) add(UserFolderSavedGames(), manufacturer_ + "\\" + product_);
  if (!customPath_.empty()) folders.push_back(customPath_);
  if (!logFolder_.empty()) folders.push_back(logFolder_);
  return folders;
}

void VeskSpecialFolder::SetMode(int32_t mode, const char* customPath) {
  int32_t oldMode = mode_;
  std::string oldCustom = customPath_;
  if (mode == kSavedGames && version_ < 60) mode = kMyGames;
  mode_ = mode;
  // Kept in its normal form: every save path is built from this text, and
  // the loading side finds a file inside the folder by comparing with it.
  if (customPath) customPath_ = NormalFolderPath(customPath);
  const std::string folder = FolderOfMode();
  if (folder.empty() || !CreateFolder(folder.c_str())) {
    mode_ = oldMode;
    customPath_ = oldCustom;
  }
}

void VeskSpecialFolder::ChooseMode(int32_t mode, const char* customPath) {
  if (mode == kSavedGames && version_ < 60) mode = kMyGames;
  mode_ = mode;
  if (customPath) customPath_ = NormalFolderPath(customPath);
  CreateFolder(FolderOfMode().c_str());
}

InstanceLock::Result VeskSpecialFolder::LockSaveFolder(const char* lockName) {
  lockName_ = lockName ? lockName : "";
  lockFault_.clear();
  if (lockName_.empty()) return InstanceLock::Result::Acquired;
  const std::string folder = GetFolder();
  if (folder.empty()) {
    lockFault_ = "no save folder";
    return InstanceLock::Result::Failed;
  }
  // The lock is meant for this folder whatever comes of it now: one that
  // cannot be made yet takes it once it is made.
  lockedFolder_ = folder;
  CreateFolder(folder.c_str());
  return TakeSaveFolderLock(folder);
}

InstanceLock::Result VeskSpecialFolder::MoveSaveFolderLock() {
  lockFault_.clear();
  if (lockName_.empty()) return InstanceLock::Result::Acquired;
  const std::string folder = GetFolder();
  if (folder.empty()) {
    lockFault_ = "no save folder";
    return InstanceLock::Result::Failed;
  }
  // The folder in force, whose lock could not be had at start (the player
  // was told then) or went with the folder: taken again when it can be.
  if (folder == lockedFolder_) {
    const InstanceLock::Result result = KeepLockOfFolderInForce(folder);
    return HeldByAnother(result) ? result : InstanceLock::Result::Acquired;
  }
  CreateFolder(folder.c_str());
  // Held there already (the folder in force written otherwise), or taken
  // now. Refused, the lock stays kept for the folder in force, held or not.
  const InstanceLock::Result result = TakeSaveFolderLock(folder);
  if (result == InstanceLock::Result::Acquired) lockedFolder_ = folder;
  return result;
}

InstanceLock::Result VeskSpecialFolder::TakeBackSaveFolderMove(int32_t mode, const char* customPath) {
  ChooseMode(mode, customPath);
  const std::string folder = GetFolder();
  if (lockName_.empty() || folder == lockedFolder_) return MoveSaveFolderLock();
  // The folder in force is again the one the lock is kept for, whatever
  // comes of its lock now (a disk without locks, a folder that cannot be
  // made now, another copy that took it meanwhile): the saves go there
  // again, and it is there that a write asks for the lock. The move's lock
  // guards nothing of the session's any more, and goes with its file in
  // every case, so that the folder the move was to go to is left as it
  // was, free for another copy. It is set aside first (taking the lock
  // again would drop it with its file still there), and let go once the
  // lock of the folder in force is had, or known not to be had.
  std::unique_ptr<InstanceLock> moved = std::move(lock_);
  lockedFolder_ = folder;
  // A move onto the folder in force under another name (the standard
  // folder typed as a custom one, a link to it) kept the lock it had: that
  // lock is the folder in force's own, and stays. A second lock taken there
  // would find it held and fail, and letting it go would leave the folder
  // unguarded.
  if (moved && !folder.empty() && moved->HoldsFileAt(InstanceLock::FolderLockFilePath(folder, lockName_))) {
    lock_ = std::move(moved);
    lockFault_.clear();
    return InstanceLock::Result::Acquired;
  }
  InstanceLock::Result result = InstanceLock::Result::Failed;
  if (folder.empty())
    lockFault_ = "no save folder";
  else
    result = TakeSaveFolderLock(folder);
  if (moved) moved->ReleaseAndRemoveFileMade();
  return result;
}

bool VeskSpecialFolder::KeepSaveFolderLock() {
  if (lockName_.empty()) return true;
  // The mode chosen in the settings dialog but not applied yet keeps the
  // lock where it is.
  const std::string folder = GetFolder();
  if (folder.empty() || folder != lockedFolder_) return true;
  return !HeldByAnother(KeepLockOfFolderInForce(folder));
}

InstanceLock::Result VeskSpecialFolder::KeepLockOfFolderInForce(const std::string& folder) {
  // A folder not made (yet) takes its lock once it is; one held already
  // stays held (TakeSaveFolderLock).
  if (FileGetKind(folder.c_str()) != FilePathKind::Folder) return InstanceLock::Result::Failed;
  return TakeSaveFolderLock(folder);
}

InstanceLock::Result VeskSpecialFolder::TakeSaveFolderLock(const std::string& folder) {
  if (lock_ && lock_->HoldsFileAt(InstanceLock::FolderLockFilePath(folder, lockName_)))
    return InstanceLock::Result::Acquired;
  auto next = std::make_unique<InstanceLock>();
  const InstanceLock::Result result = next->AcquireInFolder(folder, lockName_);
  lockFault_ = next->fault();
  // The lock held before goes only once the new one is had.
  if (result == InstanceLock::Result::Acquired) lock_ = std::move(next);
  return result;
}

bool VeskSpecialFolder::HeldByAnother(InstanceLock::Result result) {
  return result == InstanceLock::Result::HeldElsewhere || result == InstanceLock::Result::Blocked;
}
