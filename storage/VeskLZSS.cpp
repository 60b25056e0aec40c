// LZSS codec: encoder with its binary-tree match search and the three
// decoders. See VeskLZSS.h for the compressed form.
#include "storage/VeskLZSS.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <limits>
#include <new>

namespace {

constexpr uint32_t kMask = VeskLZSS::kRingSize - 1;

enum class DecodeEnd {
  Clean,       // the source ended right after an item
  AfterFlag,   // the source ended right after a flag byte
  Truncated,   // a match lost its second byte, or the input ran out early
  Overflow,    // more output than allowed
  Reached,     // output-driven: the wanted length was produced
};

struct DecodeOutcome {
  DecodeEnd end;
  uint32_t produced;
  uint32_t consumed;
};

// One decoding loop for all three decoders. `out` may be null (a dry run).
// With `stopAtLimit` the loop ends as soon as `limit` bytes are produced
// (output-driven); otherwise producing more than `limit` is an overflow.
DecodeOutcome DecodeCore(uint8_t* ring, const uint8_t* src, uint32_t srcLength, uint8_t* out,
                         uint64_t limit, bool stopAtLimit) {
  std::memset(ring, 0, VeskLZSS::kRingSize + VeskLZSS::kMaxMatch - 1);
  uint32_t r = VeskLZSS::kFirstWrite;
  uint32_t in = 0;
  uint64_t produced = 0;
  unsigned flags = 0;
  bool lastWasFlag = false;
  for (;;) {
    if (stopAtLimit && produced >= limit) {
      return {DecodeEnd::Reached, static_cast<uint32_t>(produced), in};
    }
    flags >>= 1;
    if ((flags & 0x100) == 0) {
      if (in >= srcLength) {
        return {lastWasFlag ? DecodeEnd::AfterFlag : DecodeEnd::Clean,
                static_cast<uint32_t>(produced), in};
      }
      flags = src[in++] | 0xFF00u;
      lastWasFlag = true;
    }
    if (in >= srcLength) {
      if (stopAtLimit) return {DecodeEnd::Truncated, static_cast<uint32_t>(produced), in};
      return {lastWasFlag ? DecodeEnd::AfterFlag : DecodeEnd::Clean,
              static_cast<uint32_t>(produced), in};
    }
    lastWasFlag = false;
    if (flags & 1) {
      if (!stopAtLimit && produced + 1 > limit) {
        return {DecodeEnd::Overflow, static_cast<uint32_t>(produced), in};
      }
      uint8_t c = src[in++];
      if (out) out[produced] = c;
      ++produced;
      ring[r] = c;
      r = (r + 1) & kMask;
    } else {
      if (in + 1 >= srcLength) {
        return {DecodeEnd::Truncated, static_cast<uint32_t>(produced), in};
      }
      uint32_t b0 = src[in++];
      uint32_t b1 = src[in++];
      uint32_t pos = b0 | ((b1 & 0xF0u) << 4);
      uint32_t length = ((b1 & 0x0Fu) ^ 0x0Fu) + 3;
      if (stopAtLimit) {
        if (produced + length > limit) length = static_cast<uint32_t>(limit - produced);
      } else if (produced + length > limit) {
        return {DecodeEnd::Overflow, static_cast<uint32_t>(produced), in};
      }
      for (uint32_t k = 0; k < length; ++k) {
        uint8_t c = ring[(pos + k) & kMask];
        if (out) out[produced] = c;
        ++produced;
        ring[r] = c;
        r = (r + 1) & kMask;
      }
    }
  }
}

// A word loaded from memory as the number whose order is that of its bytes
// in memory (first byte most significant).
inline uint64_t InMemoryOrder(uint64_t v) {
  if constexpr (std::endian::native == std::endian::little) return __builtin_bswap64(v);
  return v;
}

// Index of the first byte in memory that differs between two words loaded
// from memory (their XOR is not 0).
inline int32_t FirstDifferingByte(uint64_t x) {
  if constexpr (std::endian::native == std::endian::little) return std::countr_zero(x) >> 3;
  return std::countl_zero(x) >> 3;
}

}  // namespace

// The trees: child_[p][0] is the larger, child_[p][1] the smaller child of
// node p; nodes 0..4095 are ring positions, 4097 + c the root of the tree of
// strings starting with byte c (only its larger link is used).
void VeskLZSS::InitTrees() {
  for (auto& links : child_) links[0] = links[1] = kNil;
  for (uint16_t& p : parent_) p = kNil;
  std::memset(ring_, 0, sizeof ring_);
  matchPosition_ = 0;
  matchLength_ = 0;
}

// Inserts the 18-byte string at ring position r into its tree and leaves in
// matchPosition_/matchLength_ the first node met on the way down whose
// common prefix with it is longer than every node met before. A node equal
// in all 18 bytes is replaced by r.
//
// Bytes 1..16 are compared eight at a time: the XOR of two words finds the
// first differing byte, and the words read in memory order compare as that
// byte does.
void VeskLZSS::InsertMatchNode(int32_t r) {
  const uint8_t* key = &ring_[r];
  uint64_t key1, key9;
  std::memcpy(&key1, key + 1, 8);
  std::memcpy(&key9, key + 9, 8);
  const uint8_t key17 = key[17];
  int32_t p = kRingSize + 1 + key[0];
  int32_t side = 0;  // 0: larger, 1: smaller
  child_[r][0] = child_[r][1] = kNil;
  int32_t bestLength = 0;
  int32_t bestPosition = matchPosition_;
  for (;;) {
    const int32_t next = child_[p][side];
    if (next == kNil) {
      child_[p][side] = static_cast<uint16_t>(r);
      parent_[r] = static_cast<uint16_t>(p);
      matchPosition_ = bestPosition;
      matchLength_ = bestLength;
      return;
    }
    p = next;
    const uint8_t* node = &ring_[p];
    uint64_t a = key1, b;
    std::memcpy(&b, node + 1, 8);
    int32_t at = 1;
    if (a == b) {
      a = key9;
      std::memcpy(&b, node + 9, 8);
      at = 9;
    }
    int32_t i;
    if (a != b) {
      i = at + FirstDifferingByte(a ^ b);
      side = InMemoryOrder(a) < InMemoryOrder(b) ? 1 : 0;
    } else if (key17 != node[17]) {
      i = 17;
      side = key17 < node[17] ? 1 : 0;
    } else {
      i = kMaxMatch;
    }
    if (i > bestLength) {
      bestPosition = p;
      bestLength = i;
      if (i >= kMaxMatch) break;
    }
  }
  matchPosition_ = bestPosition;
  matchLength_ = bestLength;
  // r takes the place of p, whose string is identical for all 18 bytes.
  const int32_t up = parent_[p];
  parent_[r] = static_cast<uint16_t>(up);
  child_[r][1] = child_[p][1];
  child_[r][0] = child_[p][0];
  parent_[child_[p][1]] = static_cast<uint16_t>(r);
  parent_[child_[p][0]] = static_cast<uint16_t>(r);
  child_[up][child_[up][0] == p ? 0 : 1] = static_cast<uint16_t>(r);
  parent_[p] = kNil;
}

void VeskLZSS::RemoveMatchNode(int32_t p) {
  if (parent_[p] == kNil) return;
  int32_t q;
  if (child_[p][0] == kNil) {
    q = child_[p][1];
  } else if (child_[p][1] == kNil) {
    q = child_[p][0];
  } else {
    q = child_[p][1];
    if (child_[q][0] != kNil) {
      do {
        q = child_[q][0];
      } while (child_[q][0] != kNil);
      child_[parent_[q]][0] = child_[q][1];
      parent_[child_[q][1]] = parent_[q];
      child_[q][1] = child_[p][1];
      parent_[child_[p][1]] = static_cast<uint16_t>(q);
    }
    child_[q][0] = child_[p][0];
    parent_[child_[p][0]] = static_cast<uint16_t>(q);
  }
  const int32_t up = parent_[p];
  parent_[q] = static_cast<uint16_t>(up);
  child_[up][child_[up][0] == p ? 0 : 1] = static_cast<uint16_t>(q);
  parent_[p] = kNil;
}

int32_t VeskLZSS::EncodeCore(const uint8_t* src, uint32_t n, uint8_t* out, uint64_t limit,
                             bool failWhenReached, uint32_t* written) {
  InitTrees();
  uint8_t group[17];
  uint32_t groupLength = 1;
  uint8_t mask = 1;
  group[0] = 0;
  uint64_t total = 0;
  uint32_t in = 0;

  auto flush = [&]() -> bool {
    total += groupLength;
    if (failWhenReached ? total >= limit : total > limit) return false;
    if (out) std::memcpy(out + (total - groupLength), group, groupLength);
    return true;
  };

  int32_t s = 0;
  int32_t r = kFirstWrite;
  int32_t len = 0;
  for (; len < kMaxMatch && in < n; ++len) ring_[r + len] = src[in++];
  if (len == 0) {
    if (written) *written = 0;
    return 1;
  }
  for (int32_t i = 1; i <= kMaxMatch; ++i) InsertMatchNode(r - i);
  InsertMatchNode(r);
  do {
    if (matchLength_ > len) matchLength_ = len;
    if (matchLength_ <= kThreshold) {
      matchLength_ = 1;
      group[0] |= mask;
      group[groupLength++] = ring_[r];
    } else {
      group[groupLength++] = static_cast<uint8_t>(matchPosition_);
      group[groupLength++] = static_cast<uint8_t>(((matchPosition_ >> 4) & 0xF0) |
                                                  ((matchLength_ - (kThreshold + 1)) ^ 0x0F));
    }
    mask = static_cast<uint8_t>(mask << 1);
    if (mask == 0) {
      if (!flush()) {
        if (written) *written = static_cast<uint32_t>(std::min<uint64_t>(total, UINT32_MAX));
        return -1;
      }
      group[0] = 0;
      groupLength = mask = 1;
    }
    int32_t lastMatchLength = matchLength_;
    int32_t i = 0;
    for (; i < lastMatchLength && in < n; ++i) {
      uint8_t c = src[in++];
      RemoveMatchNode(s);
      ring_[s] = c;
      if (s < kMaxMatch - 1) ring_[s + kRingSize] = c;
      s = (s + 1) & static_cast<int32_t>(kMask);
      r = (r + 1) & static_cast<int32_t>(kMask);
      InsertMatchNode(r);
    }
    while (i++ < lastMatchLength) {
      RemoveMatchNode(s);
      s = (s + 1) & static_cast<int32_t>(kMask);
      r = (r + 1) & static_cast<int32_t>(kMask);
      if (--len) InsertMatchNode(r);
    }
  } while (len > 0);
  if (groupLength > 1 && !flush()) {
    if (written) *written = static_cast<uint32_t>(std::min<uint64_t>(total, UINT32_MAX));
    return -1;
  }
  if (written) *written = static_cast<uint32_t>(total);
  return 0;
}

int32_t VeskLZSS::Encode(const uint8_t* src, uint8_t** out, uint32_t n, uint32_t* outLength,
                         bool allocate) {
  if (n == 0 || src == nullptr) {
    if (outLength) *outLength = 0;
    return kNothing;
  }
  uint64_t limit = static_cast<uint64_t>(n) * 2;
  uint8_t* buffer = nullptr;
  if (allocate && out) {
    buffer = new (std::nothrow) uint8_t[limit];
    if (buffer == nullptr) return kFail;
    *out = buffer;
  }
  uint32_t written = 0;
  int32_t result = EncodeCore(src, n, buffer, limit, true, &written);
  if (outLength) *outLength = written;
  return result == 0 ? kOk : kNothing;
}

int32_t VeskLZSS::EncodeBounded(const uint8_t* src, uint32_t n, uint8_t** out,
                                uint32_t* capacity, bool allocate) {
  if (n == 0 || src == nullptr) {
    if (capacity) *capacity = 0;
    return kNothing;
  }
  if (out == nullptr || capacity == nullptr) return kFail;
  uint64_t limit = *capacity;
  if (allocate) {
    if (limit == 0) limit = static_cast<uint64_t>(n) * 2;
    *out = new (std::nothrow) uint8_t[limit];
  }
  if (*out == nullptr) return kFail;
  uint32_t written = 0;
  int32_t result = EncodeCore(src, n, *out, limit, false, &written);
  if (result < 0) {
    if (allocate) {
      delete[] *out;
      *out = nullptr;
    }
    *capacity = written;
    return kFail;
  }
  *capacity = written;
  return result == 0 ? kOk : kNothing;
}

uint32_t VeskLZSS::EncodedSize(const uint8_t* src, uint32_t n) {
  if (n == 0 || src == nullptr) return 0;
  uint32_t written = 0;
  EncodeCore(src, n, nullptr, std::numeric_limits<uint64_t>::max(), false, &written);
  return written;
}

uint32_t VeskLZSS::DecodedSize(const uint8_t* src, uint32_t srcLength) {
  if (src == nullptr || srcLength == 0) return 0;
  DecodeOutcome o = DecodeCore(ring_, src, srcLength, nullptr, UINT32_MAX, false);
  return o.end == DecodeEnd::Clean ? o.produced : 0;
}

int32_t VeskLZSS::Decode(const uint8_t* src, uint32_t srcLength, uint8_t** out,
                         uint32_t* outLength, bool allocate) {
  if (src == nullptr || srcLength == 0 || out == nullptr || outLength == nullptr) return kFail;
  uint32_t length = *outLength;
  if (length == 0) {
    if (!allocate) return kFail;
    length = DecodedSize(src, srcLength);
    // A source that decodes to nothing, or is truncated, gives no length.
    if (length == 0) return kFail;
  }
  if (allocate && length > MostDecoded(srcLength)) return kFail;
  uint8_t* buffer = allocate ? new (std::nothrow) uint8_t[length] : *out;
  if (buffer == nullptr) return kFail;
  DecodeOutcome o = DecodeCore(ring_, src, srcLength, buffer, length, false);
  if (o.end == DecodeEnd::Truncated || o.end == DecodeEnd::Overflow) {
    if (allocate) delete[] buffer;
    return kFail;
  }
  if (allocate) *out = buffer;
  if (o.end == DecodeEnd::Clean) *outLength = o.produced;
  return kOk;
}

int32_t VeskLZSS::DecodeToLengthEx(const uint8_t* src, uint32_t srcLength, uint8_t** out,
                                   uint32_t wanted, uint32_t* consumed, bool allocate) {
  if (wanted == 0) return kNothing;
  if (src == nullptr || out == nullptr) return kFail;
  // Memory is given only to a length the source can produce.
  if (allocate && wanted > MostDecoded(srcLength)) return kFail;
  uint8_t* buffer = allocate ? new (std::nothrow) uint8_t[wanted] : *out;
  if (buffer == nullptr) return kFail;
  DecodeOutcome o = DecodeCore(ring_, src, srcLength, buffer, wanted, true);
  if (o.end != DecodeEnd::Reached) {
    if (allocate) delete[] buffer;
    if (allocate) *out = nullptr;
    return kFail;
  }
  if (allocate) *out = buffer;
  if (consumed) *consumed = o.consumed;
  return kOk;
}

uint64_t VeskLZSS::MostDecoded(uint64_t stored) {
  const uint64_t groups = stored / 17, rest = stored % 17;
  uint64_t most = groups * 8 * kMaxMatch;
  if (rest > 0) most += (rest - 1) / 2 * kMaxMatch + (rest - 1) % 2;
  return most;
}

uint64_t VeskLZSS::MostStored(uint64_t plain) {
  if (plain == 0) return 0;
  return plain + 1 + (plain + 7) / 8;
}

int32_t VeskLZSS::DecodeToLength(const uint8_t* src, uint32_t srcLength, uint8_t** out,
                                 uint32_t wanted, bool allocate) {
  return DecodeToLengthEx(src, srcLength, out, wanted, nullptr, allocate);
}
