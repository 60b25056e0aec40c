// The run time's generator. The expected values are the well-known first
// outputs of the Windows C run time for seed 1, and an independent
// computation of the rule for another seed.
#include "platform/CrtRand.h"

#include <cstdint>
#include <gtest/gtest.h>

TEST(CrtRand, GivesWindowsSequenceForSeedOne)
{
    CrtSrand(1);
    const int expected[] = {41, 18467, 6334, 26500, 19169, 15724, 11478, 29358, 26962, 24464};
    for (int e : expected)
        EXPECT_EQ(CrtRand(), e);
}

TEST(CrtRand, FollowsTheRuleForAnySeed)
{
    uint32_t x = 0xDEADBEEFu;
    CrtSrand(x);
    for (int i = 0; i < 1000; ++i) {
        x = x * 214013u + 2531011u;
        ASSERT_EQ(CrtRand(), static_cast<int>((x >> 16) & 0x7FFF));
    }
    CrtSrand(1);
}

TEST(CrtRand, StaysInRange)
{
    CrtSrand(12345);
    for (int i = 0; i < 10000; ++i) {
        int v = CrtRand();
        ASSERT_GE(v, 0);
        ASSERT_LE(v, CRT_RAND_MAX);
    }
    CrtSrand(1);
}
