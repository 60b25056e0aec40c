// Folder path texts (see FolderPath.h).
#include "storage/FolderPath.h"

#include <vector>

#include "platform/Cp932.h"

namespace {

bool IsSep(unsigned char c) { return c == '/' || c == '\\'; }

}  // namespace

std::string NormalFolderPath(const std::string& path) {
  const bool absolute = !path.empty() && IsSep(static_cast<unsigned char>(path[0]));
  // The steps between separators; a double-byte character is one
  // character, so a trail byte that equals '\' separates nothing.
  std::vector<std::string> steps;
  std::string step;
  auto endStep = [&] {
    if (step == "..") {
      // Above the root is the root; above a relative path is kept.
      if (!steps.empty() && steps.back() != "..")
        steps.pop_back();
      else if (!absolute)
        steps.push_back(step);
    } else if (!step.empty() && step != ".") {
      steps.push_back(step);
    }
    step.clear();
  };
  for (size_t i = 0; i < path.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(path[i]);
    if (IsDBCSLeadByte(c) && i + 1 < path.size()) {
      step += path[i];
      step += path[++i];
    } else if (IsSep(c)) {
      endStep();
    } else {
      step += path[i];
    }
  }
  endStep();
  std::string out = absolute ? "/" : "";
  for (size_t i = 0; i < steps.size(); ++i) {
    if (i > 0) out += '/';
    out += steps[i];
  }
  if (out.empty()) out.push_back('.');
  return out;
}
