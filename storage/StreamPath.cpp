// Path texts of the stream manager (see StreamPath.h).
#include "storage/StreamPath.h"

#include "kernel/IGInterfaceMng.h"
#include "platform/Cp932.h"
#include "platform/GamePath.h"

namespace {

bool IsSep(unsigned char c) { return GamePathIsSeparator(c); }
bool IsLead(unsigned char c) { return IsDBCSLeadByte(c) != 0; }

}  // namespace

void NormalizeStreamPath(std::string& text) {
  if (text.empty()) return;
  std::string out;
  out.reserve(text.size());
  size_t i = 0;
  // A leading pair of separators is kept as "//" and any further ones right after it are dropped,
  // so three leading backslashes become "//".
  if (text.size() >= 2 && IsSep(text[0]) && IsSep(text[1])) {
    out = "//";
    i = 2;
    while (i < text.size() && IsSep(text[i])) ++i;
  }
  bool lastSep = false;
  while (i < text.size()) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    // A double-byte character is copied whole and ends any run of separators. Its trail byte is
    // therefore never taken for a separator, even when it has a separator's code.
    if (IsLead(c)) {
      out += text[i++];
      if (i >= text.size()) {
        // A lead byte that ends the text ends it.
        DebugTrace("パス名に異常 %s", text.c_str());
        // The lone lead byte is already in out and stays there.
        break;
      }
      out += text[i++];
      lastSep = false;
    } else if (IsSep(c)) {
      // Example: "a\/b" gives "a/b".
      if (!lastSep) out += '/';
      lastSep = true;
      ++i;
    } else {
      out += static_cast<char>(c);
      lastSep = false;
      ++i;
    }
  }
  text = out;
}

bool SplitFirstSegment(std::string& rest, std::string& segment) {
  segment.clear();
  if (rest.empty()) return false;
  size_t i = 0;
  // Example: "a/b/c" gives the segment "a/" and the rest "b/c". A final "c" gives "c" and an empty
  // rest. A leading pair stays with the first segment, as in "//srv/".
  if (rest.size() >= 2 && IsSep(rest[0]) && IsSep(rest[1])) {
    segment = "//";
    i = 2;
  }
  while (i < rest.size()) {
    unsigned char c = static_cast<unsigned char>(rest[i]);
    if (IsLead(c)) {
      segment += rest[i++];
      if (i < rest.size()) {
        segment += rest[i++];
      } else {
        DebugTrace("パス名に異常 %s", rest.c_str());
      }
    } else if (IsSep(c)) {
      segment += '/';
      ++i;
      // Only one separator is consumed. A run of them is expected to be gone already after
      // NormalizeStreamPath.
      break;
    } else {
      segment += rest[i++];
    }
  }
  rest.erase(0, i);
  return true;
}

void UpperCaseStreamPath(std::string& text) {
  for (size_t i = 0; i < text.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (IsLead(c)) {
      // A lead byte at the very end is left as it is.
      if (i + 1 >= text.size()) return;
      unsigned char t = static_cast<unsigned char>(text[i + 1]);
      // Full-width small letters 0x8281-0x829A become 0x8260-0x8279.
      if (c == 0x82 && t >= 0x81 && t <= 0x9A) text[i + 1] = static_cast<char>(t - 0x21);
      // The trail byte is skipped, so a trail byte in the range 'a'..'z' is never upper-cased.
      ++i;
    } else if (c >= 'a' && c <= 'z') {
      text[i] = static_cast<char>(c - 0x20);
    }
  }
}

std::string AfterLastBar(const std::string& path) {
  size_t start = 0;
  for (size_t i = 0; i < path.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(path[i]);
    if (IsLead(c)) {
      // Skipping the trail byte keeps a trail byte equal to '|' from being taken as the bar.
      ++i;
    } else if (c == '|') {
      start = i + 1;
    }
  }
  return path.substr(start);
}

bool IsConfinedStreamPath(const std::string& path) {
  if (path.empty()) return true;
  // A leading separator covers both an absolute path and a "//" server path.
  if (IsSep(static_cast<unsigned char>(path[0]))) return false;
  std::string rest = path;
  std::string segment;
  bool first = true;
  while (SplitFirstSegment(rest, segment)) {
    // Segments come with their '/' attached, so it is stripped before the comparisons; "." and
    // every other name pass.
    if (!segment.empty() && segment.back() == '/') segment.pop_back();
    if (segment == "..") return false;
    // A drive name ("C:", "C:foo") as the first segment.
    if (first && segment.size() >= 2 && segment[1] == ':') return false;
    first = false;
  }
  return true;
}
