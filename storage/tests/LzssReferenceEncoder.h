// The LZSS encoder as it was before its match search was made faster, kept
// only for tests and the fuzzer: the engine's encoder must produce exactly
// the bytes this one produces for every input (the saved files depend on
// the exact match chosen at every position).
#pragma once

#include <cstdint>
#include <vector>

// The whole compressed form of src[0..n), without any output limit.
std::vector<uint8_t> ReferenceLzssEncode(const uint8_t* src, uint32_t n);
