// A reference model of every scrambler class, written as a plain loop with
// the four class numbers as run-time values, straight from the formula of the
// template: for i below m = n - n mod 4, with g = i - i mod 4 and k = i mod 4,
// Encode writes F(src[g + B[k]], i) at g + A[k] and Decode writes
// G(src[g + A[k]], i) at g + B[k]; the tail keeps its places. F is the first
// scrambler, then the second; G their inverses in the reverse order. The
// byte steps are spelled out here from their forms with the constants of
// SecBlocks.h, independently of the policy types.
#pragma once

#include <cstdint>
#include <vector>

#include "secure/SecBlocks.h"

namespace sec_model {

struct ClassId {
    int a, b, c, d;
    bool operator==(const ClassId&) const = default;
};

// The class with registration number n (1 to 1764), by counting through the
// nested loops of the registration order.
inline ClassId ClassOfNumber(int n)
{
    int number = 0;
    for (int a = 1; a <= 7; ++a)
        for (int b = 1; b <= 7; ++b)
            for (int c = 1; c <= 7; ++c)
                for (int d = 1; d <= 7; ++d)
                    if (a != b && c != d && ++number == n)
                        return {a, b, c, d};
    return {0, 0, 0, 0};
}

inline uint32_t Table(int addresser, uint32_t k)
{
    static const uint32_t* const tables[7] = {SecAddresser001::kTable, SecAddresser002::kTable,
                                              SecAddresser003::kTable, SecAddresser004::kTable,
                                              SecAddresser005::kTable, SecAddresser006::kTable,
                                              SecAddresser007::kTable};
    return tables[addresser - 1][k];
}

inline uint8_t Rol(uint8_t x, uint32_t r)
{
    r %= 8;
    return r == 0 ? x : uint8_t((x << r) | (x >> (8 - r)));
}

inline uint8_t Ror(uint8_t x, uint32_t r)
{
    return Rol(x, (8 - r % 8) % 8);
}

inline uint8_t SwapPairs(uint8_t x)
{
    uint8_t y = 0;
    for (int bit = 0; bit < 8; bit += 2) {
        y |= uint8_t(((x >> bit) & 1) << (bit + 1));
        y |= uint8_t(((x >> (bit + 1)) & 1) << bit);
    }
    return y;
}

inline uint8_t Forward(int scramble, uint8_t x, uint32_t i)
{
    const uint32_t r = i % 8;
    switch (scramble) {
    case 1: return Rol(x, r);
    case 2: return uint8_t(Rol(x, r) ^ (SecScramble002::kMaskPattern >> r));
    case 3: return uint8_t(x ^ ((x >> 1) & SecScramble003::kMask));
    case 4: return uint8_t(x ^ ((SecScramble004::kPattern >> r) & 0xFF));
    case 5: return i % 2 == 0 ? uint8_t((x + i % 256) % 256) : uint8_t((x + 256 - i % 256) % 256);
    case 6: return Rol(x, SecScramble006::kCount);
    case 7: return uint8_t(SwapPairs(x) ^ (i % 2));
    }
    return x;
}

inline uint8_t Inverse(int scramble, uint8_t y, uint32_t i)
{
    const uint32_t r = i % 8;
    switch (scramble) {
    case 1: return Ror(y, r);
    case 2: return Ror(uint8_t(y ^ (SecScramble002::kMaskPattern >> r)), r);
    case 3: return uint8_t(y ^ ((y >> 1) & SecScramble003::kMask));
    case 4: return uint8_t(y ^ ((SecScramble004::kPattern >> r) & 0xFF));
    case 5: return i % 2 == 0 ? uint8_t((y + 256 - i % 256) % 256) : uint8_t((y + i % 256) % 256);
    case 6: return Ror(y, SecScramble006::kCount);
    case 7: return SwapPairs(uint8_t(y ^ (i % 2)));
    }
    return y;
}

inline std::vector<uint8_t> Encode(const ClassId& id, const std::vector<uint8_t>& src)
{
    const uint32_t n = uint32_t(src.size());
    const uint32_t m = n - n % 4;
    std::vector<uint8_t> dst(n);
    for (uint32_t i = 0; i < n; ++i) {
        const uint32_t k = i % 4;
        const uint32_t g = i - k;
        const uint32_t from = i < m ? g + Table(id.b, k) : i;
        const uint32_t to = i < m ? g + Table(id.a, k) : i;
        dst[to] = Forward(id.d, Forward(id.c, src[from], i), i);
    }
    return dst;
}

inline std::vector<uint8_t> Decode(const ClassId& id, const std::vector<uint8_t>& src)
{
    const uint32_t n = uint32_t(src.size());
    const uint32_t m = n - n % 4;
    std::vector<uint8_t> dst(n);
    for (uint32_t i = 0; i < n; ++i) {
        const uint32_t k = i % 4;
        const uint32_t g = i - k;
        const uint32_t from = i < m ? g + Table(id.a, k) : i;
        const uint32_t to = i < m ? g + Table(id.b, k) : i;
        dst[to] = Inverse(id.c, Inverse(id.d, src[from], i), i);
    }
    return dst;
}

}  // namespace sec_model
