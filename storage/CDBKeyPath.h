// Key names and key paths of the configuration database: the key hash, the
// key-name check, and the Shift-JIS aware path segmenting that every node
// operation uses. Pure text functions; shared by VeskCDBNode and tests.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Hash of a key name: h = 0x04DBA7A9, then h = c + h * 97 - 32 for each
// byte c taken as signed 8-bit, modulo 2^32.
uint32_t CDBKeyHash(std::string_view text);

// True when the text holds no '/' or '\' outside double-byte characters.
bool CDBIsValidKeyName(std::string_view text);

// A key name: the text and its hash (computed once). Equal when the texts
// are equal byte for byte.
struct keyName {
  virtual ~keyName() = default;
  uint32_t hash = 0;
  std::string text;
  // Stores the text; E_FAIL (after the report to the user) for a text with
  // a separator, whose hash is then not computed.
  int32_t Set(std::string_view name);
};

// Takes the next segment off `rest`: a double-byte character is copied
// whole; a separator ends the segment and comes out as '/'. False, with
// both texts empty, when rest is empty.
bool NextPathSegment(std::string& rest, std::string& segment);
// The same over a whole path from the offset `at`, which moves past the
// segment: a walk over a path of many segments takes time in proportion to
// its length, not to its length times its segments.
bool NextPathSegmentAt(std::string_view path, size_t& at, std::string& segment);
// Appends '/' unless the path is empty or ends in a separator (a trail
// byte 0x5C is no separator).
void EnsureTrailingSeparator(std::string& path);
// Removes one final '/' or '\\' byte.
void StripTrailingSeparator(std::string& segment);
// Splits a data path into its node path (segments ending in '/') and key.
void SplitDataPath(const std::string& path, std::string& nodePath, std::string& key);
// True when the last byte of text is a separator and not a trail byte.
bool EndsInSeparator(std::string_view text);
