// The building blocks of the scrambler template VeskSecure: seven
// addressers, the converter and seven byte scramblers. They are policy types
// without objects or state; each class of the template names two addressers,
// the converter and two scramblers, and applies them in its own byte loop.
//
// Every constant of the scramblers lives in this file, one value for the
// whole program. Archives and save files are written with these values and
// can only be read with the same ones: never change them. The known-answer
// tests in secure/tests/ fail when one of them moves.
#pragma once

#include <cstdint>
#include <tuple>
#include <type_traits>

namespace sec_detail {

constexpr uint8_t RotateLeft(uint8_t x, uint32_t count)
{
    count &= 7;
    return static_cast<uint8_t>((x << count) | (x >> ((8 - count) & 7)));
}

constexpr uint8_t RotateRight(uint8_t x, uint32_t count)
{
    count &= 7;
    return static_cast<uint8_t>((x >> count) | (x << ((8 - count) & 7)));
}

// Exchanges bit 0 with bit 1, bit 2 with bit 3, bit 4 with 5 and 6 with 7.
constexpr uint8_t SwapBitPairs(uint8_t x)
{
    return static_cast<uint8_t>(((x & 0x55) << 1) | ((x >> 1) & 0x55));
}

}  // namespace sec_detail

// Addressers: four byte offsets inside an aligned group of four bytes, a
// permutation of 0..3. Encode reads slot k of a group through the second
// addresser and writes it through the first; Decode the other way round.
// The seven tables are distinct, none is the identity, and any two agree in
// at most one entry, so every class moves at least three bytes of a group.
struct SecAddresser001 { static constexpr uint32_t kTable[4] = {2, 3, 0, 1}; };
struct SecAddresser002 { static constexpr uint32_t kTable[4] = {1, 2, 3, 0}; };
struct SecAddresser003 { static constexpr uint32_t kTable[4] = {3, 1, 2, 0}; };
struct SecAddresser004 { static constexpr uint32_t kTable[4] = {0, 2, 1, 3}; };
struct SecAddresser005 { static constexpr uint32_t kTable[4] = {3, 0, 1, 2}; };
struct SecAddresser006 { static constexpr uint32_t kTable[4] = {1, 0, 2, 3}; };
struct SecAddresser007 { static constexpr uint32_t kTable[4] = {0, 1, 3, 2}; };

// Byte steps. Forward(x, i) is what Encode applies to the byte x of logical
// index i, Inverse(y, i) what Decode applies; Inverse(Forward(x, i), i) == x
// for every byte and index. kSelfInverse marks the steps whose inverse is the
// forward step itself.

// The converter between the two scramblers: passes the byte unchanged.
struct SecConvert01
{
    static constexpr bool kSelfInverse = true;
    static constexpr uint8_t Forward(uint8_t x, uint32_t) { return x; }
    static constexpr uint8_t Inverse(uint8_t y, uint32_t) { return y; }
};

// Rotates left by i mod 8.
struct SecScramble001
{
    static constexpr bool kSelfInverse = false;
    static constexpr uint8_t Forward(uint8_t x, uint32_t i) { return sec_detail::RotateLeft(x, i); }
    static constexpr uint8_t Inverse(uint8_t y, uint32_t i) { return sec_detail::RotateRight(y, i); }
};

// Rotates left by i mod 8, then flips bit 7 - (i mod 8).
struct SecScramble002
{
    static constexpr bool kSelfInverse = false;
    static constexpr uint32_t kMaskPattern = 0x80;
    static constexpr uint8_t Mask(uint32_t i) { return static_cast<uint8_t>(kMaskPattern >> (i & 7)); }
    static constexpr uint8_t Forward(uint8_t x, uint32_t i)
    {
        return static_cast<uint8_t>(sec_detail::RotateLeft(x, i) ^ Mask(i));
    }
    static constexpr uint8_t Inverse(uint8_t y, uint32_t i)
    {
        return sec_detail::RotateRight(static_cast<uint8_t>(y ^ Mask(i)), i);
    }
};

// XORs every even bit with the bit above it; the mask selects no two
// neighbouring bits, so the step never changes a bit it reads.
struct SecScramble003
{
    static constexpr bool kSelfInverse = true;
    static constexpr uint8_t kMask = 0x55;
    static constexpr uint8_t Forward(uint8_t x, uint32_t) { return static_cast<uint8_t>(x ^ ((x >> 1) & kMask)); }
    static constexpr uint8_t Inverse(uint8_t y, uint32_t i) { return Forward(y, i); }
};

// XORs the low eight bits of a 16-bit pattern shifted right by i mod 8
// (eight distinct, non-zero masks).
struct SecScramble004
{
    static constexpr bool kSelfInverse = true;
    static constexpr uint32_t kPattern = 0x9E37;
    static constexpr uint8_t Mask(uint32_t i) { return static_cast<uint8_t>(kPattern >> (i & 7)); }
    static constexpr uint8_t Forward(uint8_t x, uint32_t i) { return static_cast<uint8_t>(x ^ Mask(i)); }
    static constexpr uint8_t Inverse(uint8_t y, uint32_t i) { return Forward(y, i); }
};

// Adds i mod 256 at even i and subtracts it at odd i, modulo 256.
struct SecScramble005
{
    static constexpr bool kSelfInverse = false;
    static constexpr uint8_t Forward(uint8_t x, uint32_t i)
    {
        return static_cast<uint8_t>((i & 1) ? x - i : x + i);
    }
    static constexpr uint8_t Inverse(uint8_t y, uint32_t i)
    {
        return static_cast<uint8_t>((i & 1) ? y + i : y - i);
    }
};

// Rotates left by a fixed odd count. An even count would commute with
// SecScramble003 and SecScramble007's bit pairs and make classes that must
// differ give identical results.
struct SecScramble006
{
    static constexpr bool kSelfInverse = false;
    static constexpr uint32_t kCount = 3;
    static constexpr uint8_t Forward(uint8_t x, uint32_t) { return sec_detail::RotateLeft(x, kCount); }
    static constexpr uint8_t Inverse(uint8_t y, uint32_t) { return sec_detail::RotateRight(y, kCount); }
};

// Exchanges the bits of each adjacent pair, then XORs the parity of i into
// bit 0.
struct SecScramble007
{
    static constexpr bool kSelfInverse = false;
    static constexpr uint8_t Forward(uint8_t x, uint32_t i)
    {
        return static_cast<uint8_t>(sec_detail::SwapBitPairs(x) ^ (i & 1));
    }
    static constexpr uint8_t Inverse(uint8_t y, uint32_t i)
    {
        return sec_detail::SwapBitPairs(static_cast<uint8_t>(y ^ (i & 1)));
    }
};

// The building blocks by their number (SecAddresser001 is 1).
using SecAddressers = std::tuple<SecAddresser001, SecAddresser002, SecAddresser003, SecAddresser004,
                                 SecAddresser005, SecAddresser006, SecAddresser007>;
using SecScrambles = std::tuple<SecScramble001, SecScramble002, SecScramble003, SecScramble004,
                                SecScramble005, SecScramble006, SecScramble007>;

template <int N>
using SecAddresserOf = std::tuple_element_t<N - 1, SecAddressers>;
template <int N>
using SecScrambleOf = std::tuple_element_t<N - 1, SecScrambles>;
