// The factory templates and the engine factory table.
#include <gtest/gtest.h>

#include "kernel/VeskBuffer.h"
#include "kernel/VeskClassGuids.h"
#include "kernel/VeskEngineFactoryTable.h"
#include "kernel/VeskFactory.h"
#include "kernel/tests/KernelTestSupport.h"

namespace {

// alive counts live instances, so a test can see that each made object was deleted exactly once.
struct Made final : VeskCountWord<Made, IUnknown> {
    static inline int alive = 0;
    Made() { ++alive; }
    ~Made() { --alive; }
};

TEST(VeskFactory, MakesANewObjectWithCountZeroEveryTime)
{
    ref_ptr<VeskFactory<Made>> factory(new VeskFactory<Made>());
    IUnknown* a = factory->CreateInstance();
    IUnknown* b = factory->NewObject();
    EXPECT_NE(a, b);
    // A fresh object starts at count 0, so the caller must AddRef it. The following AddRef and
    // Release take it from 1 to 0, which deletes it and brings alive back to 0.
    EXPECT_EQ(static_cast<Made*>(a)->GetRefCountForTesting(), 0);
    a->AddRef();
    a->Release();
    b->AddRef();
    b->Release();
    EXPECT_EQ(Made::alive, 0);
}

TEST(VeskFactorySigleton, HandsOutOneObjectUntilItGoes)
{
    {
        ref_ptr<VeskFactorySigleton<Made>> factory(new VeskFactorySigleton<Made>());
        IUnknown* a = factory->CreateInstance();
        IUnknown* b = factory->CreateInstance();
        EXPECT_EQ(a, b);
        // NewObject returns the same instance as CreateInstance here, because the singleton
        // factory keeps one object.
        EXPECT_EQ(factory->NewObject(), a);
        // Every outside holder lets go: the factory still keeps the object.
        a->AddRef();
        a->Release();
        // The factory's own reference keeps the object alive after the outside AddRef and Release.
        // It goes only when the factory is destroyed at the end of the block.
        EXPECT_EQ(Made::alive, 1);
        EXPECT_EQ(factory->CreateInstance(), a);
    }
    EXPECT_EQ(Made::alive, 0);
}

TEST(EngineFactoryTable, RowsAreKeptInTableOrder)
{
    const EngineFactoryRow rows[] = {
        {kRowVeskSecureMng, &CLSID_VeskSecureMng, nullptr, nullptr},
        {kRowBuildAlphaTables, nullptr, nullptr, nullptr},
        {kRowVeskBuffer, &CLSID_VeskIfCash, nullptr, nullptr}, // present: ignored
    };
    // A copy of the table is changed only through AddEngineFactoryRows; the
    // rows above are added and the order checked, then the kernel's rows.
    const auto before = GetEngineFactoryRows();
    // The third row reuses a row number already in the table, so only two rows are added. That is
    // why the size grows by 2.
    AddEngineFactoryRows(rows, 3);
    const auto after = GetEngineFactoryRows();
    // Rows stay in strictly increasing row order, so no row number appears twice.
    for (size_t i = 1; i < after.size(); ++i)
        EXPECT_LT(after[i - 1].row, after[i].row);
    EXPECT_EQ(after.back().row, uint32_t(kRowVeskSecureMng));
    EXPECT_EQ(after.front().classId, &CLSID_VeskBuffer);
    EXPECT_EQ(after.size(), before.size() + 2);
}

using EngineFactories = WithInterfaceMng;

TEST_F(EngineFactories, BufferFactoryMakesDistinctBuffers)
{
    ref_ptr<IGBuffer> a = CreateBuffer();
    ref_ptr<IGBuffer> b = CreateBuffer();
    ASSERT_TRUE(a.IsValid());
    ASSERT_TRUE(b.IsValid());
    EXPECT_NE(a.Get(), b.Get());
    // The ref_ptr holds the only reference after CreateBuffer, so the count is 1.
    EXPECT_EQ(static_cast<VeskBuffer*>(a.Get())->GetRefCountForTesting(), 1);
}

TEST_F(EngineFactories, RegisteringTheTableAgainKeepsTheFirstFactories)
{
    IGInterfaceMng* mng = GetInterfaceMng();
    IGFactory* first = mng->GetFactory(CLSID_VeskBuffer);
    // Registering again reports S_OK but leaves the manager's existing factory for
    // CLSID_VeskBuffer in place.
    EXPECT_EQ(RegisterEngineFactories(), S_OK);
    EXPECT_EQ(mng->GetFactory(CLSID_VeskBuffer), first);
}

} // namespace

#include "kernel/VeskCreators.h"

namespace {

TEST(StoreColorRGBA, WritesTheMostSignificantByteFirst)
{
    uint8_t record[4] = {};
    // StoreColorRGBA returns the record it wrote. For 0x01020304 the bytes come out as 1, 2, 3, 4.
    EXPECT_EQ(StoreColorRGBA(record, 0x01020304u), record);
    EXPECT_EQ(record[0], 1);
    EXPECT_EQ(record[1], 2);
    EXPECT_EQ(record[2], 3);
    EXPECT_EQ(record[3], 4);
}

TEST(VeskInterfaceMngScope, MakesAndTearsDownTheProcessManager)
{
    // This test needs no manager to exist before it. The scope object creates one and removes it
    // again when the block ends.
    ASSERT_EQ(GetInterfaceMng(), nullptr);
    {
        VeskInterfaceMng scope;
        EXPECT_NE(GetInterfaceMng(), nullptr);
        EXPECT_TRUE(CreateBuffer().IsValid());
    }
    EXPECT_EQ(GetInterfaceMng(), nullptr);
}

} // namespace
