// The resource tracker: misuse reports and the leak report.
#include <gtest/gtest.h>

#include "kernel/VeskIfDebug.h"
#include "kernel/ref_ptr.h"
#include "kernel/tests/DebugOutputCapture.h"
#include "platform/MessageBox.h"

namespace {

struct Box {
    std::string text;
    std::string caption;
    UINT type;
};

class Tracker : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetMessageBoxHookForTesting([this](HWND, const std::string& text, const std::string& caption, UINT type) {
            boxes.push_back({text, caption, type});
            return IDOK;
        });
    }
    void TearDown() override { SetMessageBoxHookForTesting(nullptr); }

    std::vector<Box> boxes;
};

TEST_F(Tracker, ReportsDoubleCreationAndReleaseWithoutCreation)
{
    // Constructed with new and released through ref_ptr, so the tracker is a counted object; no
    // manager is needed for these checks.
    ref_ptr<VeskIfDebug> tracker(new VeskIfDebug());
    // The first create of an id is silent; a repeat of the same id is reported, but it still
    // raises the live count, so 5 twice gives 2.
    tracker->OnCreate(5);
    EXPECT_TRUE(boxes.empty());
    tracker->OnCreate(5);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "リソース取り扱い異常（生成時）");
    EXPECT_EQ(boxes[0].caption, "エラー");
    EXPECT_EQ(tracker->GetLiveCountForTesting(), 2);

    // Releasing an id never created is reported and still lowers the count, from 2 to 1.
    tracker->OnRelease(7);
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[1].text, "リソース取り扱い異常（開放時）");
    EXPECT_EQ(tracker->GetLiveCountForTesting(), 1);

    // The first release of 5 is silent; the second is reported as the third box, and the count
    // drops to -1, so the count is a plain counter, apart from the id bookkeeping.
    tracker->OnRelease(5);
    tracker->OnRelease(5); // already released
    EXPECT_EQ(boxes.size(), 3u);
    EXPECT_EQ(tracker->GetLiveCountForTesting(), -1);
}

TEST_F(Tracker, OneLiveResourceIsNotReported)
{
    // The leak report is written when the last reference to the tracker goes at the end of the
    // lambda; with one id left, neither output nor a box appears.
    const std::string out = CaptureDebugOutput([] {
        ref_ptr<VeskIfDebug> tracker(new VeskIfDebug());
        tracker->OnCreate(0x10);
    });
    EXPECT_EQ(out, "");
    EXPECT_TRUE(boxes.empty());
}

// Ids 0x20, 0x10 and 0x30 are created and 0x30 is released, which leaves two: they are listed in
// ascending order and end with 0, and the box gives the count.
TEST_F(Tracker, ListsTheLiveIdsAndShowsTheCount)
{
    const std::string out = CaptureDebugOutput([] {
        ref_ptr<VeskIfDebug> tracker(new VeskIfDebug());
        tracker->OnCreate(0x20);
        tracker->OnCreate(0x10);
        tracker->OnCreate(0x30);
        tracker->OnRelease(0x30);
    });
    // Expected bytes: the report's format, ids in ascending order.
    EXPECT_EQ(out, "DWORD breakpoint[]={\n0x00000010,0x00000020,0 };\n");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "InterfaceResource Left:( 2 )");
    EXPECT_EQ(boxes[0].caption, "異常");
    EXPECT_EQ(boxes[0].type, UINT(MB_OK));
}

// With eleven ids, a newline follows the tenth entry, so 0x0000000b and the closing 0 go on a line
// of their own.
TEST_F(Tracker, BreaksTheListAfterEveryTenthId)
{
    const std::string out = CaptureDebugOutput([] {
        ref_ptr<VeskIfDebug> tracker(new VeskIfDebug());
        for (uint32_t id = 1; id <= 11; ++id)
            tracker->OnCreate(id);
    });
    EXPECT_EQ(out,
              "DWORD breakpoint[]={\n"
              "0x00000001,0x00000002,0x00000003,0x00000004,0x00000005,"
              "0x00000006,0x00000007,0x00000008,0x00000009,0x0000000a,\n"
              "0x0000000b,0 };\n");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "InterfaceResource Left:( 11 )");
}

// The lists end at the first zero, so 5 in {3, 4, 0, 5} is never read; a hit on a listed id shows
// no box, and a null list or a list of just 0 is accepted.
TEST_F(Tracker, BreakpointsAreFlaggedOnlyAndListsEndAtZero)
{
    ref_ptr<VeskIfDebug> tracker(new VeskIfDebug());
    const uint32_t ids[] = {3, 4, 0, 5};
    tracker->SetBreakpoints(ids);
    tracker->OnCreate(4); // flagged through the trace only
    tracker->SetBreakpoints(nullptr);
    const uint32_t none[] = {0};
    tracker->SetBreakpoints(none);
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(tracker->GetLiveCountForTesting(), 1);
}

} // namespace
