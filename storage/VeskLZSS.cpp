// LZSS codec: encoder with its binary-tree match search and the three
// decoders. See VeskLZSS.h for the compressed form.
#include "storage/VeskLZSS.h"

#include <algorithm>
#include <cstring>
#include <limits>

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

}  // namespace

void VeskLZSS::InitTrees() {
  for (int32_t i = kRingSize + 1; i <= kRingSize + 256; ++i) larger_[i] = kNil;
  for (int32_t i = 0; i <= kRingSize; ++i) {
    parent_[i] = kNil;
    smaller_[i] = kNil;
  }
  for (int32_t i = 0; i < kRingSize; ++i) larger_[i] = kNil;
  larger_[kRingSize] = kNil;
  std::memset(ring_, 0, sizeof ring_);
  matchPosition_ = 0;
  matchLength_ = 0;
}

void VeskLZSS::InsertMatchNode(int32_t r) {
  int32_t cmp = 1;
  const uint8_t* key = &ring_[r];
  int32_t p = kRingSize + 1 + key[0];
  larger_[r] = smaller_[r] = kNil;
  matchLength_ = 0;
  for (;;) {
    if (cmp >= 0) {
      if (larger_[p] != kNil) {
        p = larger_[p];
      } else {
        larger_[p] = r;
        parent_[r] = p;
        return;
      }
    } else {
      if (smaller_[p] != kNil) {
        p = smaller_[p];
      } else {
        smaller_[p] = r;
        parent_[r] = p;
        return;
      }
    }
    int32_t i = 1;
    for (; i < kMaxMatch; ++i) {
      cmp = static_cast<int32_t>(key[i]) - static_cast<int32_t>(ring_[p + i]);
      if (cmp != 0) break;
    }
    if (i > matchLength_) {
      matchPosition_ = p;
      matchLength_ = i;
      if (matchLength_ >= kMaxMatch) break;
    }
  }
  // r takes the place of p, whose string is identical for all 18 bytes.
  parent_[r] = parent_[p];
  smaller_[r] = smaller_[p];
  larger_[r] = larger_[p];
  parent_[smaller_[p]] = r;
  parent_[larger_[p]] = r;
  if (larger_[parent_[p]] == p) {
    larger_[parent_[p]] = r;
  } else {
    smaller_[parent_[p]] = r;
  }
  parent_[p] = kNil;
}

void VeskLZSS::RemoveMatchNode(int32_t p) {
  if (parent_[p] == kNil) return;
  int32_t q;
  if (larger_[p] == kNil) {
    q = smaller_[p];
  } else if (smaller_[p] == kNil) {
    q = larger_[p];
  } else {
    q = smaller_[p];
    if (larger_[q] != kNil) {
      do {
        q = larger_[q];
      } while (larger_[q] != kNil);
      larger_[parent_[q]] = smaller_[q];
      parent_[smaller_[q]] = parent_[q];
      smaller_[q] = smaller_[p];
      parent_[smaller_[p]] = q;
    }
    larger_[q] = larger_[p];
    parent_[larger_[p]] = q;
  }
  parent_[q] = parent_[p];
  if (larger_[parent_[p]] == p) {
    larger_[parent_[p]] = q;
  } else {
    smaller_[parent_[p]] = q;
  }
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
    buffer = new uint8_t[limit];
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
    *out = new uint8_t[limit];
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
  uint8_t* buffer = allocate ? new uint8_t[length] : *out;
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
  uint8_t* buffer = allocate ? new uint8_t[wanted] : *out;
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

int32_t VeskLZSS::DecodeToLength(const uint8_t* src, uint32_t srcLength, uint8_t** out,
                                 uint32_t wanted, bool allocate) {
  return DecodeToLengthEx(src, srcLength, out, wanted, nullptr, allocate);
}
