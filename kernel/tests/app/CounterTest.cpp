// The system counter and time counters over the manual clock. Expected
// values follow from the counter's rules (first tick samples only; unsigned
// differences; paused ticks add nothing).
#include "kernel/VeskCounter.h"
#include "kernel/VeskTimeCounter.h"
#include "kernel/tests/app/AppShellFakes.h"

TEST_F(AppShellTest, CounterFirstTickSamplesAndLaterTicksAdvance)
{
    clock.clock().SetNanoseconds(int64_t(0xFFFFFFF0) * 1'000'000);
    ref_ptr<IGCounter> counter(new VeskCounter);
    EXPECT_EQ(counter->Tick(), 0xFFFFFFF0u);
    EXPECT_EQ(counter->GetTime(), 0u);
    EXPECT_EQ(counter->GetDelta(), 0u);
    clock.clock().AdvanceMilliseconds(0x20); // the clock wraps
    counter->Tick();
    EXPECT_EQ(counter->GetDelta(), 0x20u);
    EXPECT_EQ(counter->GetTime(), 0x20u);
    counter->SetPause(true);
    clock.clock().AdvanceMilliseconds(100);
    counter->Tick();
    EXPECT_EQ(counter->GetTime(), 0x20u);
    counter->SetPause(false);
    clock.clock().AdvanceMilliseconds(7);
    counter->Tick();
    EXPECT_EQ(counter->GetDelta(), 7u); // no jump for the paused time
}

TEST_F(AppShellTest, TimeCounterAdvancesOnlyWithTheFrames)
{
    IGCounter* counter = PublishCounter();
    counter->Tick();
    VeskTimeCounter timer;
    timer.Set(0, 3);
    EXPECT_EQ(timer.Get(), 0);
    EXPECT_EQ(timer.GetState(), 3);
    clock.clock().AdvanceMilliseconds(16);
    EXPECT_EQ(timer.Get(), 0); // the counter has not ticked
    counter->Tick();
    EXPECT_EQ(timer.Get(), 16);
    EXPECT_EQ(timer.Get(), 16);
    timer.Set(1000, 4);
    clock.clock().AdvanceMilliseconds(5);
    counter->Tick();
    EXPECT_EQ(timer.Get(), 1005);
}

TEST_F(AppShellTest, TimeCounterWithoutASystemCounterReports)
{
    ScriptedMessageBoxes boxes;
    VeskTimeCounter timer;
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_EQ(boxes.shown()[0].text, "VeskTimeCounter:ベースとなるカウンターがセットされていません");
}
