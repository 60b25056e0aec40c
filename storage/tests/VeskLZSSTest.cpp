// LZSS codec: the worked examples of the compressed form, round trips over
// seeded random data, and refusal of damaged input.
#include "storage/VeskLZSS.h"
#include "storage/tests/StorageTestEnv.h"
#include "tests/support/AllocationWatch.h"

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

// The most a compressed length can decode to, counted by hand: a flag byte
// then two-byte matches of 18 bytes, eight to a group of 17 bytes; a byte
// left after the matches is one literal.
TEST(VeskLZSS, MostDecodedCountsTheLongestMatches) {
  struct Case {
    uint64_t stored, most;
  } cases[] = {{0, 0}, {1, 0}, {2, 1}, {3, 18}, {4, 19}, {5, 36}, {17, 144}, {18, 144}, {19, 145}, {34, 288},
               {16, 127},
               {0xFFFFFFFFull, 0x0F0F0F0Full * 144}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    EXPECT_EQ(VeskLZSS::MostDecoded(c.stored), c.most);
  }
  // A source made only of longest matches reaches the bound exactly.
  std::vector<uint8_t> groups;
  for (int g = 0; g < 3; ++g) {
    groups.push_back(0x00);
    groups.insert(groups.end(), 16, 0x00);
  }
  VeskLZSS lz;
  EXPECT_EQ(lz.DecodedSize(groups.data(), uint32_t(groups.size())), VeskLZSS::MostDecoded(groups.size()));
}

// The most compressed bytes a decode to a length can use, counted by hand:
// a flag byte before every eight items, every item a literal but the last,
// a two-byte match cut to the one byte still wanted. Sources made so reach
// the bound exactly, and the encoder's output never passes it.
TEST(VeskLZSS, MostStoredCountsLiteralsAndAMatchCutShort) {
  struct Case {
    uint64_t plain, most;
  } cases[] = {{0, 0}, {1, 3}, {7, 9}, {8, 10}, {9, 12}, {16, 19}, {0xFFFFFFFFull, 0xFFFFFFFFull + 1 + 0x20000000ull}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.plain);
    EXPECT_EQ(VeskLZSS::MostStored(c.plain), c.most);
  }
  for (const uint32_t plain : {1u, 8u, 9u, 100u}) {
    SCOPED_TRACE(plain);
    // Items in groups of eight behind their flag byte (a set bit: a
    // literal); the last item a match of 18 bytes, of which one is wanted.
    std::vector<uint8_t> source;
    for (uint32_t item = 0; item < plain; ++item) {
      if (item % 8 == 0) {
        uint8_t flags = 0;
        for (uint32_t bit = 0; bit < 8; ++bit)
          if (item + bit + 1 < plain) flags = uint8_t(flags | (1u << bit));
        source.push_back(flags);
      }
      if (item + 1 < plain) {
        source.push_back('a');
      } else {
        source.push_back(0x00);
        source.push_back(0x00);
      }
    }
    ASSERT_EQ(source.size(), VeskLZSS::MostStored(plain));
    VeskLZSS lz;
    std::vector<uint8_t> out(plain);
    uint8_t* at = out.data();
    uint32_t consumed = 0;
    EXPECT_EQ(lz.DecodeToLengthEx(source.data(), uint32_t(source.size()), &at, plain, &consumed, false), 0);
    EXPECT_EQ(consumed, source.size());
    const std::vector<uint8_t> random = RandomBytes(plain, plain);
    EXPECT_LE(lz.EncodedSize(random.data(), plain), VeskLZSS::MostStored(plain));
  }
}

// A wanted length read from a file is checked against the source before
// the allocating decoders take memory for it.
TEST(VeskLZSS, AllocatingDecodersRefuseLengthsTheSourceCannotMake) {
  const uint32_t kFail = 0x80004005u;
  std::vector<uint8_t> src(17, 0x00);  // one group of eight longest matches: 144 bytes
  struct Case {
    const char* name;
    uint32_t wanted;
    bool decodes;
  } cases[] = {
      {"the bound", 144, true},
      {"one past the bound", 145, false},
      {"1.5 GB", 0x60000000u, false},
      {"3.75 GB", 0xF0000000u, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    VeskLZSS lz;
    uint8_t* out = nullptr;
    AllocationWatch watch;
    const int32_t toLength = lz.DecodeToLengthEx(src.data(), 17, &out, c.wanted, nullptr, true);
    delete[] out;
    out = nullptr;
    uint32_t length = c.wanted;
    const int32_t whole = lz.Decode(src.data(), 17, &out, &length, true);
    delete[] out;
    EXPECT_EQ(static_cast<uint32_t>(toLength), c.decodes ? 0u : kFail);
    EXPECT_EQ(static_cast<uint32_t>(whole), c.decodes ? 0u : kFail);
    EXPECT_LE(watch.Largest(), 144u);
  }
}

// Memory that cannot be had is the codec's failure result.
TEST(VeskLZSS, AllocationFailureIsAFailureResult) {
  const uint32_t kFail = 0x80004005u;
  std::vector<uint8_t> src(17, 0x00);
  std::vector<uint8_t> plain(100, 'a');
  VeskLZSS lz;
  uint8_t* out = nullptr;
  uint32_t length = 0;
  AllocationWatch watch(64);
  EXPECT_EQ(static_cast<uint32_t>(lz.DecodeToLengthEx(src.data(), 17, &out, 144, nullptr, true)), kFail);
  EXPECT_EQ(static_cast<uint32_t>(lz.Decode(src.data(), 17, &out, &length, true)), kFail);
  EXPECT_EQ(static_cast<uint32_t>(lz.Encode(plain.data(), &out, 100, &length, true)), kFail);
  uint32_t capacity = 0;
  EXPECT_EQ(static_cast<uint32_t>(lz.EncodeBounded(plain.data(), 100, &out, &capacity, true)), kFail);
  EXPECT_EQ(out, nullptr);
}

}  // namespace
