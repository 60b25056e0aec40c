// LZSS decoders on arbitrary bytes: input-driven with and without a length,
// and output-driven for a length taken from the first two bytes. The same
// bytes are also encoded: the encoder must give exactly the bytes of the
// earlier encoder kept for tests, and decode back to the input.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "storage/VeskLZSS.h"
#include "storage/tests/LzssReferenceEncoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  VeskLZSS lz;
  uint32_t n = static_cast<uint32_t>(size);
  uint32_t decoded = lz.DecodedSize(data, n);
  uint8_t* out = nullptr;
  uint32_t length = 0;
  if (lz.Decode(data, n, &out, &length, true) == 0) {
    if (length != decoded) __builtin_trap();
    delete[] out;
  }
  // Into a caller buffer that may be too small.
  uint8_t small[64];
  uint8_t* place = small;
  length = sizeof small;
  lz.Decode(data, n, &place, &length, false);
  if (size >= 2) {
    uint32_t wanted = data[0] | (data[1] << 8);
    uint32_t consumed = 0;
    out = nullptr;
    if (lz.DecodeToLengthEx(data + 2, n - 2, &out, wanted, &consumed, true) == 0) {
      if (consumed > n - 2) __builtin_trap();
      delete[] out;
    }
  }
  // A 32-bit length, as a file's header gives one: the allocating decoders
  // take no memory for a length the source cannot produce (the run's
  // allocation limit catches one that does).
  if (size >= 4) {
    uint32_t wanted = data[0] | (data[1] << 8) | (data[2] << 16) | (uint32_t(data[3]) << 24);
    out = nullptr;
    if (lz.DecodeToLengthEx(data + 4, n - 4, &out, wanted, nullptr, true) == 0) {
      if (wanted > VeskLZSS::MostDecoded(n - 4)) __builtin_trap();
      delete[] out;
    }
    uint32_t length = wanted;
    out = nullptr;
    if (lz.Decode(data + 4, n - 4, &out, &length, true) == 0) delete[] out;
  }
  if (size > 0) {
    const std::vector<uint8_t> expected = ReferenceLzssEncode(data, n);
    if (lz.EncodedSize(data, n) != expected.size()) __builtin_trap();
    std::vector<uint8_t> packed(expected.size());
    uint8_t* place = packed.data();
    uint32_t capacity = static_cast<uint32_t>(packed.size());
    if (lz.EncodeBounded(data, n, &place, &capacity, false) != 0 || packed != expected) __builtin_trap();
    uint8_t* plain = nullptr;
    if (lz.DecodeToLength(packed.data(), capacity, &plain, n, true) != 0 ||
        std::memcmp(plain, data, size) != 0)
      __builtin_trap();
    delete[] plain;
  }
  return 0;
}
