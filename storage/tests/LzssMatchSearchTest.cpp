// The LZSS encoder against the earlier encoder kept in
// LzssReferenceEncoder.cpp: every input must give the same bytes (the match
// chosen at each position decides them, and saved files depend on them).
// Inputs: seeded random data over small and full alphabets, runs, text, a
// save-like configuration tree, and lengths around the ring's edges.
#include "kernel/IGBuffer.h"
#include "storage/VeskCDBNode.h"
#include "storage/VeskLZSS.h"
#include "storage/tests/LzssReferenceEncoder.h"
#include "storage/tests/StorageTestEnv.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace {

// Checks Encode, EncodedSize and EncodeBounded (room for exactly the
// reference's length, and one byte less) against the reference.
void ExpectSameAsReference(const std::vector<uint8_t>& src) {
  const uint32_t n = static_cast<uint32_t>(src.size());
  const std::vector<uint8_t> expected = ReferenceLzssEncode(src.data(), n);
  VeskLZSS lz;
  ASSERT_EQ(lz.EncodedSize(src.data(), n), expected.size());

  uint8_t* out = nullptr;
  uint32_t length = 0;
  const int32_t r = lz.Encode(src.data(), &out, n, &length, true);
  if (expected.size() < 2ull * n) {
    EXPECT_EQ(r, VeskLZSS::kOk);
    ASSERT_EQ(length, expected.size());
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), out)) << "Encode differs";
  }
  delete[] out;

  std::vector<uint8_t> room(expected.size() + 1, 0xA5);
  uint8_t* place = room.data();
  uint32_t capacity = static_cast<uint32_t>(expected.size());
  ASSERT_EQ(lz.EncodeBounded(src.data(), n, &place, &capacity, false), VeskLZSS::kOk);
  EXPECT_EQ(capacity, expected.size());
  EXPECT_TRUE(std::equal(expected.begin(), expected.end(), room.begin())) << "EncodeBounded differs";
  EXPECT_EQ(room.back(), 0xA5);
  if (!expected.empty()) {
    capacity = static_cast<uint32_t>(expected.size() - 1);
    EXPECT_EQ(lz.EncodeBounded(src.data(), n, &place, &capacity, false), VeskLZSS::kFail);
  }
}

std::vector<uint8_t> Random(std::mt19937& rng, size_t n, int alphabet) {
  std::uniform_int_distribution<int> d(0, alphabet - 1);
  std::vector<uint8_t> v(n);
  for (uint8_t& b : v) b = static_cast<uint8_t>(d(rng));
  return v;
}

// Runs of random length and byte, sometimes broken by a random byte.
std::vector<uint8_t> Runs(std::mt19937& rng, size_t n) {
  std::vector<uint8_t> v;
  while (v.size() < n) {
    const size_t run = rng() % 60 + 1;
    const uint8_t b = static_cast<uint8_t>(rng() % 4);
    v.insert(v.end(), std::min(run, n - v.size()), b);
  }
  return v;
}

std::vector<uint8_t> Text(std::mt19937& rng, size_t n) {
  static const char* words[] = {"the ", "save ", "page ", "stand ", "flag ", "var", "0", "1", "2",
                                "\r\n", "plane/stand/", "text ", "history ", "label.", ", "};
  std::vector<uint8_t> v;
  while (v.size() < n) {
    const std::string w = words[rng() % (sizeof words / sizeof *words)];
    v.insert(v.end(), w.begin(), w.end());
  }
  v.resize(n);
  return v;
}

// A save-like tree: many numbered variables and a few stands, saved as the
// save body is.
std::vector<uint8_t> SaveLikeTree(int variables) {
  ref_ptr<IGCDBNode> tree(new VeskCDBNode());
  for (int i = 0; i < variables; ++i)
    tree->GetOrCreateLong(("local/game/var" + std::to_string(i)).c_str())->Set(i * 7);
  for (int s = 0; s < 10; ++s) {
    const std::string stand = "page/plane/stand/" + std::to_string(s) + "/";
    tree->GetOrCreateLong((stand + "no").c_str())->Set(s);
    tree->GetOrCreateString((stand + "name").c_str())->Set("stand");
    IGCDBDataLongArray* pos = tree->GetOrCreateLongArray((stand + "plane_info/pos").c_str());
    pos->Set(s * 80, 0);
    pos->Set(600, 1);
  }
  IGBuffer* buffer = nullptr;
  tree->SaveToBuffer(&buffer);
  ref_ptr<IGBuffer> hold;
  *hold.ReleaseAndGetAddressOf() = buffer;
  const uint8_t* data = buffer->GetData();
  return std::vector<uint8_t>(data, data + buffer->GetSize());
}

TEST(LzssMatchSearch, SameBytesAsTheEarlierEncoderOnSeededInputs) {
  std::mt19937 rng(20261213);
  const size_t lengths[] = {1, 2, 3, 17, 18, 19, 100, 4077, 4078, 4079, 4095, 4096, 4097, 4114, 8192, 20000};
  for (size_t n : lengths) {
    for (int alphabet : {1, 2, 3, 16, 256}) {
      SCOPED_TRACE("random n=" + std::to_string(n) + " alphabet=" + std::to_string(alphabet));
      ExpectSameAsReference(Random(rng, n, alphabet));
    }
    SCOPED_TRACE("n=" + std::to_string(n));
    ExpectSameAsReference(Runs(rng, n));
    ExpectSameAsReference(Text(rng, n));
  }
  for (int i = 0; i < 200; ++i) {
    const size_t n = rng() % 9000 + 1;
    SCOPED_TRACE("mixed " + std::to_string(i));
    std::vector<uint8_t> v = Text(rng, n);
    // Splice in runs and random stretches, and repeats from far back (near
    // the ring's reach of 4078 bytes).
    for (int k = 0; k < 4; ++k) {
      const size_t at = rng() % n;
      const size_t len = std::min<size_t>(rng() % 300, n - at);
      const int kind = static_cast<int>(rng() % 3);
      for (size_t j = 0; j < len; ++j) {
        if (kind == 0) v[at + j] = 0;
        else if (kind == 1) v[at + j] = static_cast<uint8_t>(rng());
        else if (at + j >= 4078) v[at + j] = v[at + j - 4078 + rng() % 3];
      }
    }
    ExpectSameAsReference(v);
  }
}

TEST(LzssMatchSearch, SameBytesOnPeriodsAroundTheRingSize) {
  // A random block repeated with a period near the ring's reach: matches
  // start at the window's far edge, and at the end the ring still holds
  // bytes of the block before.
  std::mt19937 rng(7);
  for (size_t period : {4076u, 4077u, 4078u, 4079u, 4095u, 4096u, 4097u}) {
    for (size_t n : {2 * period - 1, 2 * period + 17, 3 * period + 5}) {
      SCOPED_TRACE("period " + std::to_string(period) + " n " + std::to_string(n));
      const std::vector<uint8_t> block = Random(rng, period, 256);
      std::vector<uint8_t> v(n);
      for (size_t i = 0; i < n; ++i) v[i] = block[i % period];
      ExpectSameAsReference(v);
    }
  }
}

TEST(LzssMatchSearch, SameBytesOnSaveLikeTrees) {
  for (int variables : {0, 1, 50, 500, 2000}) {
    SCOPED_TRACE(variables);
    ExpectSameAsReference(SaveLikeTree(variables));
  }
}

}  // namespace
