// The interface base: QueryInterface, and the two counting forms.
#include <gtest/gtest.h>

#include "kernel/IUnknown.h"
#include "kernel/tests/KernelTestSupport.h"

namespace {

// A counter-member class without a virtual destructor, freed directly.
struct Counted final : VeskCounterMember<Counted, IUnknown> {
    explicit Counted(int* destroyed) : destroyed(destroyed) {}
    // The destructor bumps the caller's counter, so the test sees exactly when Release destroyed
    // the object.
    ~Counted() { ++*destroyed; }
    int* destroyed;
};

TEST(IUnknown, QueryInterfaceIsNeverSupported)
{
    Probe probe;
    const GUID iids[] = {{0, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}}, {1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}}};
    for (const GUID& iid : iids) {
        void* out = &probe;
        // Both IIDs are refused, and *out keeps the pointer it held before the call.
        EXPECT_EQ(probe.QueryInterface(iid, &out), VESK_E_FAIL);
        EXPECT_EQ(out, &probe);
    }
}

TEST(IUnknown, BothCountingFormsDestroyAtZero)
{
    int destroyed = 0;
    auto* counted = new Counted(&destroyed);
    // Counting starts at zero, so the first AddRef returns 1. The object is destroyed only by the
    // Release that returns 0.
    EXPECT_EQ(counted->AddRef(), 1u);
    EXPECT_EQ(counted->AddRef(), 2u);
    EXPECT_EQ(counted->Release(), 1u);
    EXPECT_EQ(destroyed, 0);
    EXPECT_EQ(counted->Release(), 0u);
    EXPECT_EQ(destroyed, 1);

    std::vector<std::string> log;
    auto* probe = new Probe(&log);
    EXPECT_EQ(probe->AddRef(), 1u);
    EXPECT_EQ(probe->Release(), 0u);
    // The Probe form leaves exactly one log line once its count returns to zero.
    EXPECT_EQ(log.size(), 1u);
}

TEST(RefCount, ResetIncrementDecrement)
{
    RefCount count;
    // Increment and Decrement return the new value. Decrement after Reset is not clamped and goes
    // to -1.
    EXPECT_EQ(count.Increment(), 1);
    EXPECT_EQ(count.Increment(), 2);
    EXPECT_EQ(count.Decrement(), 1);
    count.Reset();
    EXPECT_EQ(count.value, 0);
    EXPECT_EQ(count.Decrement(), -1);
}

} // namespace
