// The building blocks of the scramblers: the addresser tables, the seven byte
// scramblers and the chains that the 42 scrambler pairs make of them.
// Expected properties are the ones the scramblers must have by their forms;
// the exhaustive loops run over every byte value and every index residue the
// steps can see (i mod 256 covers i mod 8 and the parity).
#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "secure/SecBlocks.h"
#include "secure/SecTransform.h"

namespace {

using Table = std::array<uint32_t, 4>;

template <class A>
Table TableOf()
{
    return {A::kTable[0], A::kTable[1], A::kTable[2], A::kTable[3]};
}

const std::array<Table, 7> kTables = {TableOf<SecAddresser001>(), TableOf<SecAddresser002>(),
                                      TableOf<SecAddresser003>(), TableOf<SecAddresser004>(),
                                      TableOf<SecAddresser005>(), TableOf<SecAddresser006>(),
                                      TableOf<SecAddresser007>()};

struct Step {
    std::string name;
    bool selfInverse;
    uint8_t (*forward)(uint8_t, uint32_t);
    uint8_t (*inverse)(uint8_t, uint32_t);
};

template <class S>
Step StepOf(const char* name)
{
    return {name, S::kSelfInverse, &S::Forward, &S::Inverse};
}

const std::array<Step, 7> kSteps = {
    StepOf<SecScramble001>("SecScramble001"), StepOf<SecScramble002>("SecScramble002"),
    StepOf<SecScramble003>("SecScramble003"), StepOf<SecScramble004>("SecScramble004"),
    StepOf<SecScramble005>("SecScramble005"), StepOf<SecScramble006>("SecScramble006"),
    StepOf<SecScramble007>("SecScramble007"),
};

// The whole behaviour of one chain of byte steps over (i mod 256, x).
using Behaviour = std::vector<uint8_t>;

Behaviour ChainBehaviour(int c, int d, bool forward)
{
    Behaviour out;
    out.reserve(256 * 256);
    for (uint32_t i = 0; i < 256; ++i) {
        for (uint32_t x = 0; x < 256; ++x) {
            const uint8_t b = uint8_t(x);
            out.push_back(forward ? kSteps[d - 1].forward(kSteps[c - 1].forward(b, i), i)
                                  : kSteps[c - 1].inverse(kSteps[d - 1].inverse(b, i), i));
        }
    }
    return out;
}

}  // namespace

TEST(SecAddresser, TablesArePermutationsThatDifferInThreePlacesAtLeast)
{
    for (size_t a = 0; a < kTables.size(); ++a) {
        SCOPED_TRACE("SecAddresser00" + std::to_string(a + 1));
        Table sorted = kTables[a];
        std::sort(sorted.begin(), sorted.end());
        EXPECT_EQ(sorted, (Table{0, 1, 2, 3}));
        EXPECT_NE(kTables[a], (Table{0, 1, 2, 3})) << "identity";
        for (size_t b = 0; b < a; ++b) {
            int agree = 0;
            for (int k = 0; k < 4; ++k)
                agree += kTables[a][k] == kTables[b][k];
            EXPECT_LE(agree, 1) << "against SecAddresser00" << b + 1;
        }
    }
}

TEST(SecScramble, EveryStepIsABijectionThatItsInverseUndoes)
{
    // The indices include values past 256 and near 2^32 to show that only
    // the low bits count.
    const uint32_t indices[] = {0, 1, 2, 3, 7, 8, 9, 127, 128, 255, 256, 257, 0x20003, 0x7FFFFFFF, 0xFFFFFFFF};
    for (const Step& step : kSteps) {
        SCOPED_TRACE(step.name);
        for (uint32_t i : indices) {
            std::array<bool, 256> hit{};
            for (uint32_t x = 0; x < 256; ++x) {
                const uint8_t y = step.forward(uint8_t(x), i);
                hit[y] = true;
                ASSERT_EQ(step.inverse(y, i), x) << "i=" << i;
                ASSERT_EQ(y, step.forward(uint8_t(x), i & 0xFF)) << "depends on more than i mod 256";
            }
            for (bool h : hit)
                ASSERT_TRUE(h) << "not a bijection at i=" << i;
        }
    }
}

TEST(SecScramble, OnlySecScramble003And004AreTheirOwnInverses)
{
    for (const Step& step : kSteps) {
        SCOPED_TRACE(step.name);
        bool selfInverse = true;
        for (uint32_t i = 0; i < 256 && selfInverse; ++i)
            for (uint32_t x = 0; x < 256 && selfInverse; ++x)
                selfInverse = step.forward(step.forward(uint8_t(x), i), i) == x;
        const bool expected = step.name == "SecScramble003" || step.name == "SecScramble004";
        EXPECT_EQ(selfInverse, expected);
        EXPECT_EQ(step.selfInverse, expected);
    }
}

TEST(SecScramble, StepsDependOnTheIndexOnlyAsTheirFormsSay)
{
    struct Case {
        int scramble;
        uint32_t period;  // 0: ignores the index
    };
    const Case cases[] = {{1, 8}, {2, 8}, {3, 0}, {4, 8}, {5, 256}, {6, 0}, {7, 2}};
    for (const Case& c : cases) {
        const Step& step = kSteps[c.scramble - 1];
        SCOPED_TRACE(step.name);
        const uint32_t period = c.period == 0 ? 1 : c.period;
        for (uint32_t i = 0; i < 512; ++i)
            for (uint32_t x = 0; x < 256; ++x)
                ASSERT_EQ(step.forward(uint8_t(x), i), step.forward(uint8_t(x), i % period)) << "i=" << i;
        // No shorter period: the residues within one period act differently.
        for (uint32_t i = 1; i < period; ++i) {
            bool same = true;
            for (uint32_t x = 0; x < 256 && same; ++x)
                same = step.forward(uint8_t(x), i) == step.forward(uint8_t(x), 0);
            EXPECT_FALSE(same) << "index " << i << " acts like index 0";
        }
    }
}

TEST(SecScramble, ConstantsKeepTheFormsTheyNeed)
{
    // SecScramble002: eight different one-bit masks.
    std::array<bool, 256> seen{};
    for (uint32_t r = 0; r < 8; ++r) {
        const uint8_t mask = SecScramble002::Mask(r);
        EXPECT_EQ(__builtin_popcount(mask), 1);
        EXPECT_FALSE(seen[mask]);
        seen[mask] = true;
    }
    // SecScramble003: four selected bits, no two neighbours.
    EXPECT_EQ(__builtin_popcount(SecScramble003::kMask), 4);
    EXPECT_EQ(SecScramble003::kMask & (SecScramble003::kMask << 1), 0);
    // SecScramble004: a 16-bit pattern giving eight different masks.
    EXPECT_LE(SecScramble004::kPattern, 0xFFFFu);
    seen = {};
    for (uint32_t r = 0; r < 8; ++r) {
        EXPECT_FALSE(seen[SecScramble004::Mask(r)]);
        seen[SecScramble004::Mask(r)] = true;
    }
    // SecScramble006: an odd count, so that it does not commute with the bit
    // pairs of SecScramble003 and SecScramble007.
    EXPECT_EQ(SecScramble006::kCount % 2, 1u);
}

TEST(SecScramble, OnlyTheTwoRotationsCommuteAmongTheScramblerPairs)
{
    // Over the 42 ordered pairs (c, d), the byte chains of Encode (and of
    // Decode) are all different, except (001, 006) and (006, 001): two
    // rotations. So the classes that differ only by that order are the only
    // identical couples of one addresser pair.
    for (bool forward : {true, false}) {
        SCOPED_TRACE(forward ? "Encode chains" : "Decode chains");
        std::vector<std::pair<std::pair<int, int>, Behaviour>> chains;
        for (int c = 1; c <= 7; ++c)
            for (int d = 1; d <= 7; ++d)
                if (c != d)
                    chains.push_back({{c, d}, ChainBehaviour(c, d, forward)});
        std::vector<std::pair<std::pair<int, int>, std::pair<int, int>>> equal;
        for (size_t p = 0; p < chains.size(); ++p)
            for (size_t q = 0; q < p; ++q)
                if (chains[p].second == chains[q].second)
                    equal.push_back({chains[q].first, chains[p].first});
        ASSERT_EQ(equal.size(), 1u);
        EXPECT_EQ(equal[0].first, std::make_pair(1, 6));
        EXPECT_EQ(equal[0].second, std::make_pair(6, 1));
    }
}

TEST(SecScramble, OnlySecScramble003With006IgnoresTheIndex)
{
    for (int c = 1; c <= 7; ++c) {
        for (int d = 1; d <= 7; ++d) {
            if (c == d)
                continue;
            const Behaviour b = ChainBehaviour(c, d, true);
            bool indexFree = true;
            for (size_t at = 256; at < b.size() && indexFree; ++at)
                indexFree = b[at] == b[at % 256];
            const bool expected = (c == 3 && d == 6) || (c == 6 && d == 3);
            EXPECT_EQ(indexFree, expected) << "(" << c << ", " << d << ")";
        }
    }
}

TEST(SecTransform, MovesWholeGroupsThroughTheTablesAndLeavesTheTailInPlace)
{
    // Identity steps isolate the movement: Encode reads slot k through the
    // second table and writes it through the first.
    std::vector<uint8_t> src(11);
    for (size_t p = 0; p < src.size(); ++p)
        src[p] = uint8_t(p);
    std::vector<uint8_t> dst(src.size(), 0xEE);
    using Plain = SecStepChain<SecForwardStep<SecConvert01>, SecForwardStep<SecConvert01>,
                               SecForwardStep<SecConvert01>>;
    SecTransformBytes<SecAddresser002, SecAddresser005, Plain>(src.data(), dst.data(), uint32_t(src.size()));
    for (uint32_t g = 0; g < 8; g += 4)
        for (uint32_t k = 0; k < 4; ++k)
            EXPECT_EQ(dst[g + SecAddresser002::kTable[k]], g + SecAddresser005::kTable[k]);
    EXPECT_EQ(dst[8], 8);
    EXPECT_EQ(dst[9], 9);
    EXPECT_EQ(dst[10], 10);
}

TEST(SecTransform, MirrorClassesShareOneLoop)
{
    // The Decode of <a, b, 003, 004> is the Encode of <b, a, 004, 003>: the
    // same instantiation, hence the same function.
    using DecodeOfClass = decltype(&SecTransformBytes<SecAddresser006, SecAddresser002,
                                                      SecDecodeChain<SecConvert01, SecScramble003, SecScramble004>>);
    constexpr DecodeOfClass decodeOfClass =
        &SecTransformBytes<SecAddresser006, SecAddresser002, SecDecodeChain<SecConvert01, SecScramble003, SecScramble004>>;
    constexpr DecodeOfClass encodeOfMirror =
        &SecTransformBytes<SecAddresser006, SecAddresser002, SecEncodeChain<SecConvert01, SecScramble004, SecScramble003>>;
    EXPECT_EQ(decodeOfClass, encodeOfMirror);
}
