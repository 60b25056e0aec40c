// LZSS codec: the worked examples of the compressed form, round trips over
// seeded random data, and refusal of damaged input.
#include "storage/VeskLZSS.h"
#include "storage/tests/StorageTestEnv.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

std::vector<uint8_t> EncodeAll(const std::vector<uint8_t>& src, int32_t* result = nullptr) {
  VeskLZSS lz;
  uint8_t* out = nullptr;
  uint32_t length = 0;
  int32_t r = lz.Encode(src.data(), &out, static_cast<uint32_t>(src.size()), &length, true);
  if (result) *result = r;
  std::vector<uint8_t> v;
  if (out) v.assign(out, out + (r == 0 ? length : 0));
  delete[] out;
  return v;
}

std::vector<uint8_t> DecodeAll(const std::vector<uint8_t>& src, int32_t* result = nullptr) {
  VeskLZSS lz;
  uint8_t* out = nullptr;
  uint32_t length = 0;
  int32_t r = lz.Decode(src.data(), static_cast<uint32_t>(src.size()), &out, &length, true);
  if (result) *result = r;
  std::vector<uint8_t> v;
  if (r == 0 && out) v.assign(out, out + length);
  delete[] out;
  return v;
}

// Expected bytes: the worked examples given with the compressed form.
TEST(VeskLZSS, EncodesTheWorkedExamples) {
  struct Case {
    const char* name;
    std::vector<uint8_t> src;
    std::vector<uint8_t> expected;
  } cases[] = {
      {"abc x7", Bytes("abcabcabcabcabcabcabc"), {0x07, 0x61, 0x62, 0x63, 0xEE, 0xF0}},
      {"twenty zeros", std::vector<uint8_t>(20, 0), {0x06, 0xDC, 0xF0, 0x00, 0x00}},
      {"abc", Bytes("abc"), {0x07, 0x61, 0x62, 0x63}},
      {"ab", Bytes("ab"), {0x03, 0x61, 0x62}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    int32_t r = -1;
    EXPECT_EQ(EncodeAll(c.src, &r), c.expected);
    EXPECT_EQ(r, 0);
    VeskLZSS lz;
    EXPECT_EQ(lz.EncodedSize(c.src.data(), static_cast<uint32_t>(c.src.size())),
              c.expected.size());
    EXPECT_EQ(DecodeAll(c.expected), c.src);
  }
}

TEST(VeskLZSS, EncodeRefusesEmptyAndOneByteSources) {
  VeskLZSS lz;
  uint8_t* out = nullptr;
  uint32_t length = 99;
  EXPECT_EQ(lz.Encode(nullptr, &out, 0, &length, true), 1);
  EXPECT_EQ(out, nullptr);
  uint8_t one = 'x';
  EXPECT_EQ(lz.Encode(&one, &out, 1, &length, true), 1);
  delete[] out;
  EXPECT_EQ(lz.EncodedSize(&one, 0), 0u);
  EXPECT_EQ(lz.EncodedSize(&one, 1), 2u);
}

TEST(VeskLZSS, EncodeBoundedFailsWhenTheCapacityIsTooSmall) {
  VeskLZSS lz;
  std::vector<uint8_t> src = Bytes("abcdefghijklmnop");  // incompressible: 18 bytes
  uint8_t* out = nullptr;
  uint32_t capacity = 17;
  EXPECT_EQ(lz.EncodeBounded(src.data(), 16, &out, &capacity, true),
            static_cast<int32_t>(0x80004005u));
  EXPECT_EQ(out, nullptr);
  capacity = 18;
  EXPECT_EQ(lz.EncodeBounded(src.data(), 16, &out, &capacity, true), 0);
  EXPECT_EQ(capacity, 18u);
  EXPECT_EQ(DecodeAll(std::vector<uint8_t>(out, out + capacity)), src);
  delete[] out;
}

TEST(VeskLZSS, RoundTripsSeededRandomDataOfManyLengths) {
  std::mt19937 rng(12345);
  VeskLZSS lz;  // one object reused for every call
  for (uint32_t n : {1u, 2u, 3u, 17u, 18u, 19u, 100u, 4095u, 4096u, 4097u, 5000u, 20000u, 70001u}) {
    for (int alphabet : {2, 16, 256}) {
      SCOPED_TRACE(std::to_string(n) + " bytes over " + std::to_string(alphabet) + " values");
      std::vector<uint8_t> src(n);
      for (auto& b : src) b = static_cast<uint8_t>(rng() % alphabet);
      uint8_t* enc = nullptr;
      uint32_t encLength = 0;
      int32_t r = lz.Encode(src.data(), &enc, n, &encLength, true);
      if (n == 1) {
        EXPECT_EQ(r, 1);
        delete[] enc;
        continue;
      }
      ASSERT_EQ(r, 0);
      EXPECT_EQ(lz.EncodedSize(src.data(), n), encLength);
      EXPECT_EQ(lz.DecodedSize(enc, encLength), n);
      uint8_t* dec = nullptr;
      uint32_t decLength = 0;
      ASSERT_EQ(lz.Decode(enc, encLength, &dec, &decLength, true), 0);
      ASSERT_EQ(decLength, n);
      EXPECT_EQ(std::memcmp(dec, src.data(), n), 0);
      delete[] dec;
      uint32_t consumed = 0;
      ASSERT_EQ(lz.DecodeToLengthEx(enc, encLength, &dec, n, &consumed, true), 0);
      EXPECT_EQ(consumed, encLength);
      EXPECT_EQ(std::memcmp(dec, src.data(), n), 0);
      delete[] dec;
      delete[] enc;
    }
  }
}

TEST(VeskLZSS, DecodeToLengthStopsInsideAMatch) {
  std::vector<uint8_t> src = {0x07, 0x61, 0x62, 0x63, 0xEE, 0xF0};
  VeskLZSS lz;
  uint8_t* out = nullptr;
  uint32_t consumed = 0;
  ASSERT_EQ(lz.DecodeToLengthEx(src.data(), 6, &out, 19, &consumed, true), 0);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(out), 19), "abcabcabcabcabcabca");
  EXPECT_EQ(consumed, 6u);
  delete[] out;
  EXPECT_EQ(lz.DecodeToLengthEx(src.data(), 6, &out, 0, &consumed, true), 1);
}

TEST(VeskLZSS, RefusesTruncatedAndOversizedInput) {
  const uint32_t kFail = 0x80004005u;
  VeskLZSS lz;
  // Cut inside the match: the flag byte, three literals and one match byte.
  std::vector<uint8_t> cut = {0x07, 0x61, 0x62, 0x63, 0xEE};
  EXPECT_EQ(lz.DecodedSize(cut.data(), 5), 0u);
  uint8_t* out = nullptr;
  uint32_t length = 0;
  EXPECT_EQ(static_cast<uint32_t>(lz.Decode(cut.data(), 5, &out, &length, true)), kFail);
  EXPECT_EQ(out, nullptr);
  // More output than the caller's buffer holds.
  std::vector<uint8_t> full = {0x07, 0x61, 0x62, 0x63, 0xEE, 0xF0};
  uint8_t small[10];
  out = small;
  length = 10;
  EXPECT_EQ(static_cast<uint32_t>(lz.Decode(full.data(), 6, &out, &length, false)), kFail);
  // The output-driven decoder asked for more than the input holds.
  out = nullptr;
  EXPECT_EQ(static_cast<uint32_t>(lz.DecodeToLengthEx(full.data(), 6, &out, 22, nullptr, true)),
            kFail);
  EXPECT_EQ(out, nullptr);
  // A source that ends right after a flag byte leaves the length as it was.
  std::vector<uint8_t> flagOnly = {0xFF, 'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 0x00};
  uint8_t buf[12];
  out = buf;
  length = 12;
  EXPECT_EQ(lz.Decode(flagOnly.data(), 10, &out, &length, false), 0);
  EXPECT_EQ(length, 12u);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), 8), "abcdefgh");
  EXPECT_EQ(lz.DecodedSize(flagOnly.data(), 10), 0u);
  EXPECT_EQ(lz.DecodedSize(flagOnly.data(), 9), 8u);
  // Without the allocate flag a length of 0 is refused.
  EXPECT_EQ(static_cast<uint32_t>(lz.Decode(full.data(), 6, &out, &(length = 0), false)), kFail);
}

}  // namespace
