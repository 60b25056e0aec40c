// Folder path texts (see FolderPath.h).
#include "storage/FolderPath.h"

#include <vector>

#include "platform/GamePath.h"

std::string NormalFolderPath(const std::string& path) {
  // The steps between separators; a double-byte character is one
  // character, so a trail byte that equals '\' separates nothing.
  bool absolute = false;
  std::vector<std::string> steps;
  for (const std::string& step : GamePathNames(path, &absolute)) {
    if (step == "..") {
      // Above the root is the root; above a relative path is kept.
      if (!steps.empty() && steps.back() != "..")
        steps.pop_back();
      else if (!absolute)
        steps.push_back(step);
    } else if (step != ".") {
      steps.push_back(step);
    }
  }
  std::string out = absolute ? "/" : "";
  for (size_t i = 0; i < steps.size(); ++i) {
    if (i > 0) out += '/';
    out += steps[i];
  }
  if (out.empty()) out.push_back('.');
  return out;
}
