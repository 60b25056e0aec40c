// XDG side of the per-user folders (see UserFolders.h).
#include "platform/UserFolders.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>

#include "platform/Cp932.h"
#include "platform/Debug.h"
#include "platform/Files.h"

namespace {

std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::string(v) : std::string();
}

bool IsAbsolute(const std::string& path) { return !path.empty() && path[0] == '/'; }

// The most user-dirs.dirs is read of: the desktop's tool writes a few
// hundred bytes; a file of megabytes is no list of folders, and one of
// gigabytes would hold the start while it is read.
constexpr uint64_t kUserDirsReadLimit = uint64_t{1} << 20;

// The bytes of a regular file on disk; empty when there is none, or when it
// holds more than limit bytes (then the layer's notices say so, naming it).
std::string ReadRegularFileOnDisk(const std::string& path, uint64_t limit) {
  std::string data;
  uint64_t size = 0;
  const FileWholeRead read = FileReadWholeOnDisk(path, limit, &data, &size);
  if (read == FileWholeRead::TooLarge) {
    const std::string text =
        "user folders: " + SystemNameToCp932(path) + " is too large (" + std::to_string(size) + " bytes); it is not read";
    PlatformNotice(text.c_str());
  }
  return read == FileWholeRead::Read ? data : std::string();
}

// $HOME; when it is unset or not an absolute path (folders under it would
// land in the working folder), the home of the account the program runs
// under. Empty when neither is known.
std::string Home() {
  std::string home = Env("HOME");
  if (IsAbsolute(home)) return home;
  const passwd* account = ::getpwuid(::getuid());
  home = account != nullptr && account->pw_dir != nullptr ? account->pw_dir : "";
  return IsAbsolute(home) ? home : std::string();
}

// An XDG variable is taken only when it holds an absolute path that is a
// folder or not there yet (it is made when first written); anything else is
// ignored for the variable's default, as the XDG base-directory rules say.
bool UsableXdgValue(const std::string& path) {
  if (!IsAbsolute(path)) return false;
  struct stat st;
  return ::stat(path.c_str(), &st) != 0 ? errno == ENOENT : S_ISDIR(st.st_mode);
}

std::string TrimSlash(std::string s) {
  while (s.size() > 1 && s.back() == '/') s.pop_back();
  return s;
}

std::string ToEngine(const std::string& utf8) {
  return utf8.empty() ? std::string() : SystemNameToCp932(TrimSlash(utf8));
}

// An XDG base folder (UTF-8): the variable when it is usable, else the
// fallback under the home; empty when neither is known.
std::string BaseFolder(const char* variable, const char* underHome) {
  std::string dir = Env(variable);
  if (!UsableXdgValue(dir)) dir = Home().empty() ? std::string() : Home() + underHome;
  return dir;
}

std::string ConfigHome() { return BaseFolder("XDG_CONFIG_HOME", "/.config"); }

// A value of user-dirs.dirs between its double quotes, read as the shell
// that sources the file reads it: a backslash before '"', '\', '$' or '`'
// (the desktop's tool writes those so) stands for that character, and is
// itself anywhere else (so a backslash in a folder's name comes back as
// one, however it was written).
std::string Unquoted(const std::string& quoted) {
  const std::string_view escaped = "\"\\$`";
  std::string value;
  for (size_t i = 0; i < quoted.size(); ++i) {
    if (quoted[i] == '\\' && i + 1 < quoted.size() && escaped.find(quoted[i + 1]) != std::string_view::npos) ++i;
    value += quoted[i];
  }
  return value;
}

// XDG_DOCUMENTS_DIR="$HOME/Documents" in user-dirs.dirs.
std::string DocumentsFromUserDirs() {
  std::string config = ConfigHome();
  if (config.empty()) return std::string();
  // Opened as a regular file only: a pipe at its name would hold the
  // start for good.
  std::istringstream in(ReadRegularFileOnDisk(config + "/user-dirs.dirs", kUserDirsReadLimit));
  std::string line;
  const std::string key = "XDG_DOCUMENTS_DIR=";
  while (std::getline(in, line)) {
    if (line.compare(0, key.size(), key) != 0) continue;
    std::string value = line.substr(key.size());
    const bool quoted = value.size() >= 2 && value.front() == '"' && value.back() == '"';
    if (quoted) value = value.substr(1, value.size() - 2);
    // "$HOME" is the home as the shell expands it; "\$HOME" is those five
    // letters, as the shell reads them. So the home is looked for before
    // the backslashes are undone.
    const bool underHome = value.compare(0, 5, "$HOME") == 0;
    if (quoted) value = Unquoted(underHome ? value.substr(5) : value);
    else if (underHome) value = value.substr(5);
    if (underHome) {
      if (Home().empty()) return std::string();
      value = Home() + value;
    }
    if (UsableXdgValue(value)) return value;
  }
  return std::string();
}

std::string DocumentsFolder() {
  std::string dir = Env("XDG_DOCUMENTS_DIR");
  if (!UsableXdgValue(dir)) dir = DocumentsFromUserDirs();
  if (dir.empty() && !Home().empty()) dir = Home() + "/Documents";
  return ToEngine(dir);
}

// The folders are looked up once for the environment the program runs in
// and kept: each save path asking the disk again would send a save
// elsewhere on a passing error (a network home not answering for a
// moment), where the load screen then no longer finds it. The environment
// is the key, so that a changed variable (tests do that) is looked up anew.
struct Folders {
  std::string key;
  std::string documents, savedGames, appData, state;
};

std::string EnvironmentKey() {
  std::string key;
  for (const char* name : {"HOME", "XDG_DOCUMENTS_DIR", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_STATE_HOME"}) {
    const char* value = std::getenv(name);
    key += value != nullptr ? "=" + std::string(value) : std::string("-");
    key += '\0';
  }
  return key;
}

Folders TheFolders() {
  static std::mutex mutex;
  static std::optional<Folders> cached;
  const std::lock_guard<std::mutex> hold(mutex);
  const std::string key = EnvironmentKey();
  if (!cached || cached->key != key)
    cached = Folders{key, DocumentsFolder(), ToEngine(BaseFolder("XDG_DATA_HOME", "/.local/share")),
                     ToEngine(ConfigHome()), ToEngine(BaseFolder("XDG_STATE_HOME", "/.local/state"))};
  return *cached;
}

}  // namespace

std::string UserFolderDocuments() { return TheFolders().documents; }

std::string UserFolderSavedGames() { return TheFolders().savedGames; }

std::string UserFolderAppData() { return TheFolders().appData; }

std::string UserFolderState() { return TheFolders().state; }

int UserFolderSystemVersion() { return 100; }
