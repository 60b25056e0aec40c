// VeskSpecialFolder: turns a file name into the full path of the per-user
// place where the program keeps it: save data (in the folder the folder
// mode names), screenshots, the configuration file and the log files. It
// names the program's subfolders after the manufacturer and product, and
// creates the folders on demand. The application owns one instance.
//
// Folders: documents ("My Games\M\P\"), saved games ("M\P\" in the saved
// games folder), application data ("M\P\"), and the user's state folder
// ("M\P\", where the entry point puts the log files), mapped to the XDG
// folders by the platform layer. A path operation names the file in its
// folder even when the folder cannot be made now (a write there then
// fails), and gives the empty text when no folder is known (the folder
// mode that names none, or no home): never a bare name, which would put
// the file in the working folder. The log path alone keeps the bare name.
//
// It also holds the save folder's one-copy lock, when asked to, so that the
// lock follows the folder: taken again where the folder is made again, and
// moved when the settings dialog moves the folder.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "kernel/VeskObject.h"
#include "platform/InstanceLock.h"

class VeskSpecialFolder : public VeskObject {
public:
  enum Mode : int32_t { kCurrent = 0, kMyGames = 1, kSavedGames = 2, kCustom = 3 };

  VeskSpecialFolder();
  ~VeskSpecialFolder() override = default;

  bool SupportsSavedGames() const { return version_ > 59; }
  void SetIdentity(const char* manufacturer, const char* product);
  // Kept (with a trailing '\') when it names an existing folder; else cleared.
  void SetLogFolder(const char* path);
  // True when the folder exists afterwards. Every level is created in
  // turn; a level that cannot be made ends the attempt (FileLastFault of
  // platform/Files.h says why).
  bool CreateFolder(const char* path);
  std::string GetPath(const char* fileName);
  // The folder of the current mode with a trailing separator, not made;
  // empty when the mode names none.
  std::string GetFolder();
  std::string GetScreenshotPath(const char* fileName);
  std::string GetAppDataPath(const char* fileName);
  // The file's path in the manufacturer's and product's folder of the
  // user's state folder (the logs' place on this system), created.
  std::string GetStatePath(const char* fileName);
  std::string GetLogPath(const char* fileName);
  // Every folder of the program's own that this object names: the
  // application-data folder, the folder of each mode (documents, saved
  // games, the custom path) and the log folder; none is created. The
  // stream manager accepts full paths inside them.
  std::vector<std::string> GetOwnFolders();
  // Switches the mode (and the custom path when given, kept in the normal
  // form of FolderPath.h); keeps the previous ones when the new folder
  // cannot be made.
  void SetMode(int32_t mode, const char* customPath);
  // The same switch kept even when the folder cannot be made now (the
  // start-up's choice): the saves then go to that folder or nowhere, and
  // find it again once it can be made.
  void ChooseMode(int32_t mode, const char* customPath);

  // The one-copy lock of the save folder (InstanceLock::AcquireInFolder,
  // under lockName): taken in the folder of the current mode, which is made
  // first, and held while this object lives; that folder is the one the
  // lock is kept for from now on, also when it cannot be had now. Another
  // copy holding it there gives HeldElsewhere, a lock file in the way
  // Blocked, a file system without locks Unsupported, a folder that takes
  // no lock file Failed (GetSaveFolderLockFault says why).
  InstanceLock::Result LockSaveFolder(const char* lockName);
  // The same lock taken in the folder the mode names now, under the name
  // LockSaveFolder was given (Acquired when none was: no lock is kept). On
  // any other result the lock stays where it was, held or not, kept for
  // the folder it was kept for. The settings dialog moves it so when it
  // moves the save folder. The folder the lock is kept for gives Acquired
  // unless another copy holds it now or its lock file is in the way.
  InstanceLock::Result MoveSaveFolderLock();
  // A move taken back after MoveSaveFolderLock moved the lock (the
  // settings dialog refused the move later on): the mode and the custom
  // path are put back as ChooseMode puts them, the lock is kept for the
  // folder they name again and taken there, and the move's lock is let go
  // with the lock file the move made in the folder it leaves, so that the
  // refused move leaves nothing there, not even a lock. That holds also
  // when the lock cannot be had again where it was (the result says why,
  // as MoveSaveFolderLock's does; a later write takes it once it can be
  // had). A lock file that was there before the move stays.
  InstanceLock::Result TakeBackSaveFolderMove(int32_t mode, const char* customPath);
  // Before a write into the save folder: when the folder was made again
  // since its lock was taken (deleted meanwhile), or was first made now,
  // its lock is taken there again. False only when another copy holds it
  // now, or a lock file is in its way (Blocked counts as held elsewhere);
  // nothing may then be written there.
  bool KeepSaveFolderLock();
  const std::string& GetSaveFolderLockFault() const { return lockFault_; }

  int32_t GetMode() const { return mode_; }
  const std::string& GetCustomPath() const { return customPath_; }
  const std::string& GetLogFolder() const { return logFolder_; }

private:
  std::string FolderOfMode();
  // The lock of the folder it is kept for: held, taken now, or Failed
  // while that folder is not there.
  InstanceLock::Result KeepLockOfFolderInForce(const std::string& folder);
  // The lock taken in the folder (held already: Acquired); the one held
  // before is given up only when it is.
  InstanceLock::Result TakeSaveFolderLock(const std::string& folder);
  static bool HeldByAnother(InstanceLock::Result result);

  std::string manufacturer_;
  std::string product_;
  int32_t mode_ = kCurrent;
  std::string customPath_;
  std::string logFolder_;
  int32_t version_ = 0;
  std::string lockName_;      // empty: no save-folder lock is kept
  std::string lockedFolder_;  // the folder the lock is for (GetFolder's text)
  std::unique_ptr<InstanceLock> lock_;
  std::string lockFault_;
};
