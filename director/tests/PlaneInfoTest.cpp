// ReadPlaneInfo over plane_info nodes built in the test; expected values
// from the item rules (integer arrays for pos and zoom, an integer alpha).
#include <gtest/gtest.h>

#include "director/PlaneInfo.h"
#include "kernel/ref_ptr.h"
#include "storage/IGCDBNode.h"
#include "storage/VeskCDBNode.h"

namespace {

// Builds plane_info nodes by hand and checks what ReadPlaneInfo takes from them, along with
// PlaneInfo's equality. Node returns a fresh empty node for each case.
ref_ptr<IGCDBNode> Node()
{
    return ref_ptr<IGCDBNode>(new VeskCDBNode());
}

TEST(PlaneInfo, ReadsItemsOfTheRightTypeOnly)
{
    {
        SCOPED_TRACE("null node and empty node give the defaults");
        EXPECT_EQ(ReadPlaneInfo(nullptr), PlaneInfo{});
        auto node = Node();
        const PlaneInfo info = ReadPlaneInfo(node.Get());
        // An empty node reads as position (0, 0), alpha 255 and both zooms 4096.
        EXPECT_EQ(info, (PlaneInfo{0, 0, 255, 4096, 4096}));
    }
    {
        SCOPED_TRACE("all three items");
        auto node = Node();
        auto* pos = node->GetOrCreateLongArray("pos");
        pos->Set(100, 0);
        pos->Set(-20, 1);
        node->GetOrCreateLong("alpha")->Set(0x1C8);  // low 8 bits: 0xC8
        auto* zoom = node->GetOrCreateLongArray("zoom");
        zoom->Set(2048, 0);
        zoom->Set(8192, 1);
        EXPECT_EQ(ReadPlaneInfo(node.Get()), (PlaneInfo{100, -20, 200, 2048, 8192}));
    }
    {
        SCOPED_TRACE("items of another type are ignored");
        auto node = Node();
        // A string pos, a string alpha and a scalar zoom are all skipped, even though the strings
        // would parse as numbers.
        node->GetOrCreateString("pos")->Set("100,0");
        node->GetOrCreateString("alpha")->Set("10");
        node->GetOrCreateLong("zoom")->Set(2048);
        EXPECT_EQ(ReadPlaneInfo(node.Get()), PlaneInfo{});
    }
    {
        SCOPED_TRACE("a one-element array reads 0 for the second");
        auto node = Node();
        // Only index 0 is set, so the missing index 1 reads as 0.
        node->GetOrCreateLongArray("pos")->Set(7, 0);
        const PlaneInfo info = ReadPlaneInfo(node.Get());
        EXPECT_EQ(info.x, 7);
        EXPECT_EQ(info.y, 0);
    }
}

TEST(PlaneInfo, EqualOnlyWhenAllFiveFieldsAre)
{
    const PlaneInfo base{1, 2, 3, 4, 5};
    for (int field = 0; field < 5; ++field) {
        SCOPED_TRACE(field);
        PlaneInfo other = base;
        // Each pass bumps one of the five fields by 1, and the trace names the field if the
        // comparison misses it.
        int32_t* fields[] = {&other.x, &other.y, &other.alpha, &other.zoomX, &other.zoomY};
        *fields[field] += 1;
        EXPECT_FALSE(other == base);
    }
    // A copy compares equal to its source.
    EXPECT_TRUE(PlaneInfo(base) == base);
}

} // namespace
