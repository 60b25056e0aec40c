// LZSS decoders on arbitrary bytes: input-driven with and without a length,
// and output-driven for a length taken from the first two bytes.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "storage/VeskLZSS.h"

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
  return 0;
}
