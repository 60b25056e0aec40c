// XDG side of the per-user folders (see UserFolders.h).
#include "platform/UserFolders.h"

#include <cstdlib>
#include <fstream>
#include <string>

#include "platform/Cp932.h"

namespace {

std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::string(v) : std::string();
}

std::string Home() { return Env("HOME"); }

std::string TrimSlash(std::string s) {
  while (s.size() > 1 && s.back() == '/') s.pop_back();
  return s;
}

std::string ToEngine(const std::string& utf8) {
  return utf8.empty() ? std::string() : Utf8ToCp932(TrimSlash(utf8));
}

// XDG_DOCUMENTS_DIR="$HOME/Documents" in user-dirs.dirs.
std::string DocumentsFromUserDirs() {
  std::string config = Env("XDG_CONFIG_HOME");
  if (config.empty()) {
    if (Home().empty()) return std::string();
    config = Home() + "/.config";
  }
  std::ifstream in(config + "/user-dirs.dirs");
  std::string line;
  const std::string key = "XDG_DOCUMENTS_DIR=";
  while (std::getline(in, line)) {
    if (line.compare(0, key.size(), key) != 0) continue;
    std::string value = line.substr(key.size());
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
      value = value.substr(1, value.size() - 2);
    if (value.compare(0, 5, "$HOME") == 0) {
      if (Home().empty()) return std::string();
      value = Home() + value.substr(5);
    }
    if (!value.empty() && value[0] == '/') return value;
  }
  return std::string();
}

}  // namespace

std::string UserFolderDocuments() {
  std::string dir = Env("XDG_DOCUMENTS_DIR");
  if (dir.empty() || dir[0] != '/') dir = DocumentsFromUserDirs();
  if (dir.empty() && !Home().empty()) dir = Home() + "/Documents";
  return ToEngine(dir);
}

std::string UserFolderSavedGames() {
  std::string dir = Env("XDG_DATA_HOME");
  if (dir.empty() || dir[0] != '/') dir = Home().empty() ? std::string() : Home() + "/.local/share";
  return ToEngine(dir);
}

std::string UserFolderAppData() {
  std::string dir = Env("XDG_CONFIG_HOME");
  if (dir.empty() || dir[0] != '/') dir = Home().empty() ? std::string() : Home() + "/.config";
  return ToEngine(dir);
}

int UserFolderSystemVersion() { return 100; }
