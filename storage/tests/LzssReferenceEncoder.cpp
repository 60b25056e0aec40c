// A byte-by-byte copy of the earlier encoder: 256 binary trees over a
// 4096-byte ring, matches of 3 to 18 bytes, the first longest match met on
// the way down a tree, a full-length match replacing the older node.
#include "storage/tests/LzssReferenceEncoder.h"

#include <cstring>

namespace {

// Matches of kThreshold bytes or fewer go out as literals, so coded matches are 3 to 18 bytes
// long. kNil is one past the last ring position and marks "no node"; its own slot absorbs the
// writes made through a missing child.
constexpr int32_t kRingSize = 4096;
constexpr int32_t kMaxMatch = 18;
constexpr int32_t kThreshold = 2;
constexpr int32_t kNil = kRingSize;
constexpr int32_t kMask = kRingSize - 1;

struct Trees {
  // The 17 bytes past the ring mirror its first 17, so an 18-byte comparison starting at any
  // position never has to wrap.
  uint8_t ring[kRingSize + kMaxMatch - 1] = {};
  int32_t parent[kRingSize + 1] = {};
  int32_t smaller[kRingSize + 1] = {};
  // The 256 slots after kNil are tree roots, one per first byte: the tree for byte c hangs from
  // larger[kRingSize + 1 + c].
  int32_t larger[kRingSize + 1 + 256] = {};
  int32_t matchPosition = 0;
  int32_t matchLength = 0;

  Trees() {
    for (int32_t i = 0; i <= kRingSize + 256; ++i) larger[i] = kNil;
    for (int32_t i = 0; i <= kRingSize; ++i) parent[i] = smaller[i] = kNil;
  }

  // Bytes are compared from index 1 on, because the root already fixes byte 0. A match found lower
  // in the tree replaces one found higher up only if it is strictly longer.
  void Insert(int32_t r) {
    int32_t cmp = 1;
    const uint8_t* key = &ring[r];
    int32_t p = kRingSize + 1 + key[0];
    larger[r] = smaller[r] = kNil;
    matchLength = 0;
    for (;;) {
      if (cmp >= 0) {
        if (larger[p] != kNil) {
          p = larger[p];
        } else {
          larger[p] = r;
          parent[r] = p;
          return;
        }
      } else {
        if (smaller[p] != kNil) {
          p = smaller[p];
        } else {
          smaller[p] = r;
          parent[r] = p;
          return;
        }
      }
      int32_t i = 1;
      for (; i < kMaxMatch; ++i) {
        cmp = static_cast<int32_t>(key[i]) - static_cast<int32_t>(ring[p + i]);
        if (cmp != 0) break;
      }
      if (i > matchLength) {
        matchPosition = p;
        matchLength = i;
        if (matchLength >= kMaxMatch) break;
      }
    }
    // An 18-byte match means r and p hold the same key, so r takes over p's parent and children,
    // and p leaves the tree.
    parent[r] = parent[p];
    smaller[r] = smaller[p];
    larger[r] = larger[p];
    parent[smaller[p]] = r;
    parent[larger[p]] = r;
    if (larger[parent[p]] == p) {
      larger[parent[p]] = r;
    } else {
      smaller[parent[p]] = r;
    }
    parent[p] = kNil;
  }

  // A node whose parent is kNil is in no tree (never inserted, or replaced by a full match). With
  // two children, p's in-order predecessor (the rightmost node of its smaller subtree) moves into
  // its place.
  void Remove(int32_t p) {
    if (parent[p] == kNil) return;
    int32_t q;
    if (larger[p] == kNil) {
      q = smaller[p];
    } else if (smaller[p] == kNil) {
      q = larger[p];
    } else {
      q = smaller[p];
      if (larger[q] != kNil) {
        do {
          q = larger[q];
        } while (larger[q] != kNil);
        larger[parent[q]] = smaller[q];
        parent[smaller[q]] = parent[q];
        smaller[q] = smaller[p];
        parent[smaller[p]] = q;
      }
      larger[q] = larger[p];
      parent[larger[p]] = q;
    }
    parent[q] = parent[p];
    if (larger[parent[p]] == p) {
      larger[parent[p]] = q;
    } else {
      smaller[parent[p]] = q;
    }
    parent[p] = kNil;
  }
};

}  // namespace

std::vector<uint8_t> ReferenceLzssEncode(const uint8_t* src, uint32_t n) {
  std::vector<uint8_t> out;
  if (n == 0 || src == nullptr) return out;
  Trees t;
  uint8_t group[17];
  // A group is a flag byte followed by up to eight items, one byte per literal and two per match,
  // so at most 17 bytes; a set flag bit marks a literal.
  uint32_t groupLength = 1;
  uint8_t mask = 1;
  group[0] = 0;
  uint32_t in = 0;
  int32_t s = 0;
  // The lookahead fills ring[4078..4095]. The 18 positions before it hold zeros and are inserted
  // so that early runs of zero bytes can match them.
  int32_t r = kRingSize - kMaxMatch;
  int32_t len = 0;
  for (; len < kMaxMatch && in < n; ++len) t.ring[r + len] = src[in++];
  for (int32_t i = 1; i <= kMaxMatch; ++i) t.Insert(r - i);
  t.Insert(r);
  do {
    // Near the end the lookahead is shorter than 18 bytes and a match may run into stale bytes, so
    // it is cut to what is left.
    if (t.matchLength > len) t.matchLength = len;
    if (t.matchLength <= kThreshold) {
      t.matchLength = 1;
      group[0] |= mask;
      group[groupLength++] = t.ring[r];
    } else {
      group[groupLength++] = static_cast<uint8_t>(t.matchPosition);
      // Example: position 0x123 with length 5 gives the bytes 0x23, then 0x10 | ((5 - 3) ^ 0x0F) =
      // 0x1D.
      group[groupLength++] = static_cast<uint8_t>(((t.matchPosition >> 4) & 0xF0) |
                                                  ((t.matchLength - (kThreshold + 1)) ^ 0x0F));
    }
    mask = static_cast<uint8_t>(mask << 1);
    // After eight items the mask shifts out to 0, and the full group is written.
    if (mask == 0) {
      out.insert(out.end(), group, group + groupLength);
      group[0] = 0;
      groupLength = mask = 1;
    }
    int32_t lastMatchLength = t.matchLength;
    int32_t i = 0;
    // Position s is 18 ahead of r modulo 4096, the oldest byte in the window, so its node is
    // removed before it is overwritten. The Insert of the new r gives the match used by the next
    // step.
    for (; i < lastMatchLength && in < n; ++i) {
      uint8_t c = src[in++];
      t.Remove(s);
      t.ring[s] = c;
      if (s < kMaxMatch - 1) t.ring[s + kRingSize] = c;
      s = (s + 1) & kMask;
      r = (r + 1) & kMask;
      t.Insert(r);
    }
    // With no input left the window still slides, and len shrinks until the loop ends.
    while (i++ < lastMatchLength) {
      t.Remove(s);
      s = (s + 1) & kMask;
      r = (r + 1) & kMask;
      if (--len) t.Insert(r);
    }
  } while (len > 0);
  if (groupLength > 1) out.insert(out.end(), group, group + groupLength);
  return out;
}
