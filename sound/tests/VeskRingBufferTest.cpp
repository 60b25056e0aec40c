// The decoder's ring buffer: pieces wrap at the end of the storage; a full
// ring takes nothing.
#include <gtest/gtest.h>

#include <vector>

#include "sound/VeskRingBuffer.h"

TEST(VeskRingBuffer, WrapsAndRefusesWhenFull)
{
    VeskRingBuffer ring(8);
    const uint8_t a[6] = {1, 2, 3, 4, 5, 6};
    EXPECT_EQ(ring.AddData(a, 6), 6);
    uint8_t out[8] = {};
    EXPECT_EQ(ring.GetData(out, 4), 4);
    EXPECT_EQ(std::vector<uint8_t>(out, out + 4), (std::vector<uint8_t>{1, 2, 3, 4}));
    // The ring holds 2 of 8: six of seven fit, two at the end of the
    // storage and four wrapped to its front.
    const uint8_t b[7] = {7, 8, 9, 10, 11, 12, 13};
    EXPECT_EQ(ring.AddData(b, 7), 6);
    EXPECT_EQ(ring.GetCount(), 8);
    EXPECT_EQ(ring.AddData(b, 1), 0); // full
    EXPECT_EQ(ring.GetData(out, 100), 8);
    EXPECT_EQ(std::vector<uint8_t>(out, out + 8), (std::vector<uint8_t>{5, 6, 7, 8, 9, 10, 11, 12}));
    EXPECT_EQ(ring.GetData(out, 1), 0);
    ring.AddData(a, 3);
    ring.Reset();
    EXPECT_EQ(ring.GetCount(), 0);
}
