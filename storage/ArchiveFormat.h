// The game-data archive, version 2: format constants shared by the reader
// (VeskArchive2, VeskArchiveStream2) and the creator (VeskArchive2Creator).
//
// File: a 92-byte header scrambled with the fixed header scrambler; the
// entries' bytes from 92 on, each scrambled in 0x20000-byte blocks (block i
// with the entry's scrambler i mod 4); the index, a "CDBD" block scrambled
// with the four index scramblers named in the header. Integers are
// little-endian 32-bit; GUIDs in their 16-byte memory form.
#pragma once

#include <cstdint>
#include <string>

#include "kernel/VeskGUID.h"
#include "storage/LittleEndian.h"

namespace archive2 {

constexpr uint32_t kHeaderSize = 92;
constexpr uint32_t kMagicSize = 18;
constexpr const char kMagic21[] = "VeskArchiveData2.1";
constexpr const char kMagic20[] = "VeskArchiveData2.0";
constexpr uint32_t kIndexGuidOffset[4] = {0x14, 0x24, 0x34, 0x44};
constexpr uint32_t kIndexOffsetField = 0x54;
constexpr uint32_t kIndexSizeField = 0x58;

constexpr uint32_t kBlockSize = 0x20000;
constexpr uint32_t kBlockShift = 17;

// ArchiveEntryDesc: reserved, size, offset, four block scrambler GUIDs.
constexpr uint32_t kDescSize = 76;
constexpr uint32_t kDescSizeField = 4;
constexpr uint32_t kDescOffsetField = 8;
constexpr uint32_t kDescGuidOffset[4] = {12, 28, 44, 60};

// The key of the version item the reader adds at the index root: the 17
// bytes "??archive_version", the byte 0x0B, then "ersion" (24 bytes).
inline std::string VersionKey() {
  std::string key = "??archive_version";
  key += '\x0B';
  key += "ersion";
  return key;
}

using ::GetU32;
using ::PutU32;

// GUID in its 16-byte memory form.
inline GUID GetGuid(const uint8_t* p) {
  GUID g;
  g.Data1 = GetU32(p);
  g.Data2 = static_cast<uint16_t>(p[4] | (p[5] << 8));
  g.Data3 = static_cast<uint16_t>(p[6] | (p[7] << 8));
  for (int i = 0; i < 8; ++i) g.Data4[i] = p[8 + i];
  return g;
}

inline void PutGuid(uint8_t* p, const GUID& g) {
  PutU32(p, g.Data1);
  p[4] = static_cast<uint8_t>(g.Data2);
  p[5] = static_cast<uint8_t>(g.Data2 >> 8);
  p[6] = static_cast<uint8_t>(g.Data3);
  p[7] = static_cast<uint8_t>(g.Data3 >> 8);
  for (int i = 0; i < 8; ++i) p[8 + i] = g.Data4[i];
}

}  // namespace archive2

// Upper-cases 'a'..'z' in place; a Shift-JIS lead byte and the byte after it
// are left as they are; a lone lead byte at the end stops the walk.
void UpperCaseArchiveName(std::string& name);
