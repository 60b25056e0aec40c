// The byte loop of every scrambler class: moves the bytes of each aligned
// group of four through two addresser tables and transforms every byte with
// its logical index. Used by VeskSecure's Encode and Decode (VeskSecure.h);
// each instantiation is one class's loop with its tables and byte steps
// compiled in, so nothing is chosen at run time inside the loop.
#pragma once

#include <cstdint>
#include <type_traits>

#include "secure/SecBlocks.h"

// One direction of one byte step: the step's forward or inverse function.
template <class S>
struct SecForwardStep
{
    static constexpr uint8_t Apply(uint8_t x, uint32_t i) { return S::Forward(x, i); }
};

template <class S>
struct SecInverseStep
{
    static constexpr uint8_t Apply(uint8_t x, uint32_t i) { return S::Inverse(x, i); }
};

// The inverse direction of a step that is its own inverse is named by the
// same type as its forward direction. So the Decode of <a, b, 003, 004> and
// the Encode of its mirror <b, a, 004, 003>, which compute the same bytes,
// instantiate one loop.
template <class S>
using SecBackwardStep = std::conditional_t<S::kSelfInverse, SecForwardStep<S>, SecInverseStep<S>>;

// Three directed steps applied in order, all with the same logical index.
template <class S1, class S2, class S3>
struct SecStepChain
{
    static constexpr uint8_t Apply(uint8_t x, uint32_t i)
    {
        return S3::Apply(S2::Apply(S1::Apply(x, i), i), i);
    }
};

// Encode's byte transform: the first scrambler, the converter, the second.
template <class Convert, class C, class D>
using SecEncodeChain = SecStepChain<SecForwardStep<C>, SecForwardStep<Convert>, SecForwardStep<D>>;

// Decode's: the inverses in the reverse order.
template <class Convert, class C, class D>
using SecDecodeChain = SecStepChain<SecBackwardStep<D>, SecBackwardStep<Convert>, SecBackwardStep<C>>;

// The loop. For every logical index i below m = n - n mod 4, with g the start
// of i's group and k = i mod 4, the byte read at g + Read[k] is transformed
// with index i and written at g + Write[k]. The last n mod 4 bytes keep their
// places and get the same transform with their own index. Every output byte
// is written once; src and dst must not overlap.
template <class Write, class Read, class Chain>
void SecTransformBytes(const uint8_t* __restrict src, uint8_t* __restrict dst, uint32_t n)
{
    constexpr uint32_t w0 = Write::kTable[0], w1 = Write::kTable[1], w2 = Write::kTable[2], w3 = Write::kTable[3];
    constexpr uint32_t r0 = Read::kTable[0], r1 = Read::kTable[1], r2 = Read::kTable[2], r3 = Read::kTable[3];
    // One group of four starting at `base + first`. base is a multiple of 8
    // (its low three bits are visibly clear), so that the steps that depend
    // on i mod 8 or on the parity get those as constants.
    auto group = [&](uint32_t base, uint32_t first) {
        const uint8_t* s = src + base + first;
        uint8_t* d = dst + base + first;
        d[w0] = Chain::Apply(s[r0], base + first);
        d[w1] = Chain::Apply(s[r1], base + first + 1);
        d[w2] = Chain::Apply(s[r2], base + first + 2);
        d[w3] = Chain::Apply(s[r3], base + first + 3);
    };
    const uint32_t m = n - (n & 3);
    uint32_t g = 0;
    for (; m - g >= 8; g += 8) {
        const uint32_t base = g & ~7u;
        group(base, 0);
        group(base, 4);
    }
    if (g < m)
        group(g & ~7u, 0);
    for (uint32_t i = m; i < n; ++i) {
        dst[i] = Chain::Apply(src[i], i);
    }
}

// A class's byte loop as a plain function, for the buffer-level helper.
using SecBytesFunction = void (*)(const uint8_t* src, uint8_t* dst, uint32_t n);
