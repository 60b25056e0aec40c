// Key names and key paths (see CDBKeyPath.h).
#include "storage/CDBKeyPath.h"

#include "platform/Cp932.h"
#include "storage/StorageReport.h"

namespace {

bool IsSep(unsigned char c) { return c == '/' || c == '\\'; }
bool IsLead(unsigned char c) { return IsDBCSLeadByte(c) != 0; }

}  // namespace

uint32_t CDBKeyHash(std::string_view text) {
  uint32_t h = 0x04DBA7A9u;
  for (char ch : text) {
    // The byte is taken as signed, so a byte from 0x80 up adds a negative value: 0x82 adds -126,
    // which wraps modulo 2^32 like the rest of the sum.
    int32_t c = static_cast<int8_t>(ch);
    h = static_cast<uint32_t>(c) + h * 97u - 32u;
  }
  return h;
}

bool CDBIsValidKeyName(std::string_view text) {
  for (size_t i = 0; i < text.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    // A lead byte steps over the byte after it, so a trail byte equal to '\\' never counts as a
    // separator; a lead byte at the very end just ends the loop.
    if (IsLead(c)) {
      ++i;  // the trail byte goes unexamined
    } else if (IsSep(c)) {
      return false;
    }
  }
  return true;
}

int32_t keyName::Set(std::string_view name) {
  // The text is stored before the check, so after a failure the object holds the rejected text
  // alongside the hash it had before.
  text.assign(name.data(), name.size());
  if (!CDBIsValidKeyName(name)) {
    ReportBadKeyName(text.c_str());
    return static_cast<int32_t>(0x80004005u);
  }
  hash = CDBKeyHash(name);
  return 0;
}

// The separator stays at the end of the segment as '/', which lets callers tell node segments
// ("a/") from a final key ("c") with EndsInSeparator.
bool NextPathSegmentAt(std::string_view path, size_t& at, std::string& segment) {
  segment.clear();
  if (at >= path.size()) return false;
  size_t i = at;
  while (i < path.size()) {
    unsigned char c = static_cast<unsigned char>(path[i]);
    if (IsLead(c)) {
      segment += path[i++];
      if (i < path.size()) segment += path[i++];
    } else if (IsSep(c)) {
      // Either separator comes out as '/': "a\\b" gives "a/" and then "b".
      segment += '/';
      ++i;
      break;
    } else {
      segment += path[i++];
    }
  }
  at = i;
  return true;
}

bool NextPathSegment(std::string& rest, std::string& segment) {
  size_t at = 0;
  if (!NextPathSegmentAt(rest, at, segment)) return false;
  rest.erase(0, at);
  return true;
}

// The scan has to start at the front, because a 0x5C byte is a trail byte only when a lead byte
// comes right before it.
bool EndsInSeparator(std::string_view text) {
  bool last = false;
  for (size_t i = 0; i < text.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (IsLead(c)) {
      ++i;
      last = false;
    } else {
      last = IsSep(c);
    }
  }
  return last;
}

void EnsureTrailingSeparator(std::string& path) {
  if (!path.empty() && !EndsInSeparator(path)) path += '/';
}

void StripTrailingSeparator(std::string& segment) {
  // The final byte goes whenever it is '/' or '\\': a lead byte that ends a
  // name takes the appended '/' into its segment, and the name keeps no
  // separator byte.
  if (!segment.empty() && IsSep(static_cast<unsigned char>(segment.back()))) segment.pop_back();
}

// Example: "a/b/c" gives nodePath "a/b/" and key "c"; "a/b/" gives nodePath "a/b/" and an empty
// key.
void SplitDataPath(const std::string& path, std::string& nodePath, std::string& key) {
  nodePath.clear();
  key.clear();
  size_t at = 0;
  std::string segment;
  while (NextPathSegmentAt(path, at, segment)) {
    if (EndsInSeparator(segment)) {
      nodePath += segment;
    } else {
      key = segment;
      return;
    }
  }
}
