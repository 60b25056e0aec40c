// The engine's LZSS codec: a 4096-byte ring, matches of 3 to 18 bytes found
// through 256 binary trees. The sealed stream compresses with it, and the
// image, font and script code call it on whole buffers. Every call takes one
// complete input and produces one complete output; one object serves any
// number of calls, one at a time.
//
// Compressed form: groups of a flag byte (bit 0 first, 1 = literal) and up
// to eight items; a match is two bytes: ring position bits 0-7, then
// (position bits 8-11) << 4 | ((length - 3) ^ 0xF).
#pragma once

#include <cstdint>

#include "kernel/VeskObject.h"

class VeskLZSS : public VeskObject {
public:
  static constexpr int32_t kRingSize = 4096;
  static constexpr int32_t kMaxMatch = 18;
  static constexpr int32_t kThreshold = 2;   // best match of 2 or less goes as literals
  static constexpr int32_t kNil = kRingSize;  // the empty link
  static constexpr int32_t kFirstWrite = kRingSize - kMaxMatch;  // 4078

  // Result codes of the operations below.
  static constexpr int32_t kOk = 0;
  static constexpr int32_t kNothing = 1;  // nothing to encode / decode
  static constexpr int32_t kFail = static_cast<int32_t>(0x80004005u);

  VeskLZSS() = default;
  ~VeskLZSS() override = default;

  // With allocate, allocates 2n bytes (new[]; the caller frees with
  // delete[]) and writes the compressed form; without, only counts.
  // Returns 0, or 1 for an empty source or when the compressed form would
  // reach 2n bytes (a failed call keeps its output allocated); E_FAIL when
  // the output cannot be allocated.
  int32_t Encode(const uint8_t* src, uint8_t** out, uint32_t n, uint32_t* outLength,
                 bool allocate);
  // Writes into *out of *capacity bytes (0 with allocate means 2n); on
  // return *capacity holds the compressed length. E_FAIL when it would not
  // fit (an output allocated here is freed and *out set to null), 1 for an
  // empty source, else 0.
  int32_t EncodeBounded(const uint8_t* src, uint32_t n, uint8_t** out, uint32_t* capacity,
                        bool allocate);
  // Compressed length of src; 0 for an empty source.
  uint32_t EncodedSize(const uint8_t* src, uint32_t n);

  // Decodes the whole source. *outLength 0 means "find it first" (with
  // allocate) or E_FAIL (without). Refuses (E_FAIL) a truncated match and a
  // source that would produce more than *outLength bytes; with allocate,
  // also a length beyond MostDecoded(srcLength) and an allocation that
  // fails.
  int32_t Decode(const uint8_t* src, uint32_t srcLength, uint8_t** out, uint32_t* outLength,
                 bool allocate);
  // Decoded length by a dry run; 0 when the source is truncated.
  uint32_t DecodedSize(const uint8_t* src, uint32_t srcLength);
  // Produces exactly `wanted` bytes, stopping inside a match if need be;
  // *consumed (may be null) receives the source bytes used. Returns 1 for
  // wanted 0; E_FAIL when the source runs out first (an output allocated
  // here is then freed and *out set to null), and with allocate before
  // allocating when wanted is beyond MostDecoded(srcLength) or the
  // allocation fails; else 0.
  int32_t DecodeToLengthEx(const uint8_t* src, uint32_t srcLength, uint8_t** out,
                           uint32_t wanted, uint32_t* consumed, bool allocate);
  int32_t DecodeToLength(const uint8_t* src, uint32_t srcLength, uint8_t** out, uint32_t wanted,
                         bool allocate);

  // The most bytes `stored` compressed bytes can decode to: a flag byte
  // before every eight items, and at best every item a two-byte match of
  // 18 bytes (144 bytes from 17); an odd byte left over is one literal. A
  // length read from a file beyond this is damage, and the allocating
  // decoders refuse it before taking any memory.
  static uint64_t MostDecoded(uint64_t stored);
  // The most compressed bytes a decode to `plain` bytes can use: every item
  // a one-byte literal (a flag byte before every eight), the last perhaps a
  // two-byte match cut short. Bytes a file holds beyond this are never
  // needed, and a stored length claiming more for a known plain length is
  // damage.
  static uint64_t MostStored(uint64_t plain);

private:
  // Shared encoder: writes groups into out (when not null) up to `limit`
  // bytes; `failAtLimit` says whether reaching (Encode) or exceeding
  // (EncodeBounded) the limit fails. Returns 0, 1 (empty) or -1 (limit).
  int32_t EncodeCore(const uint8_t* src, uint32_t n, uint8_t* out, uint64_t limit,
                     bool failWhenReached, uint32_t* written);
  void InitTrees();
  void InsertMatchNode(int32_t r);
  void RemoveMatchNode(int32_t p);

  uint8_t ring_[kRingSize + kMaxMatch - 1] = {};
  // Tree links (see InitTrees); kNil for none. Sixteen bits keep them in
  // the first-level cache.
  uint16_t child_[kRingSize + 1 + 256][2] = {};
  uint16_t parent_[kRingSize + 1] = {};
  int32_t matchPosition_ = 0;
  int32_t matchLength_ = 0;
};
