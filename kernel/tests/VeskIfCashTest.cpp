// The interface caches: eviction by weight, objects held elsewhere, recency,
// replacement, equal-hash keys, statistics and the monitor calls.
#include <gtest/gtest.h>

#include "kernel/VeskClassGuids.h"
#include "kernel/VeskIfCash.h"
#include "kernel/tests/KernelTestSupport.h"

namespace {

// A cache of Probes named after their keys.
class Cash : public ::testing::Test {
protected:
    void SetUp() override { cache.CreateNew(); }

    // Registers a new object (count 0) that only the cache will hold.
    void Put(const char* key, uint32_t weight) { cache->Register(key, new Probe(&log, key), weight, 5); }
    std::vector<std::string> Destroyed() const { return log; }

    std::vector<std::string> log;
    ref_ptr<VeskIfCash> cache;
};

TEST(HashString, HashesTheWorkedExamples)
{
    // Expected values: the worked examples given with the text hash.
    EXPECT_EQ(hash_string("").GetHash(), 0x4DBA7A9u);
    EXPECT_EQ(hash_string("abc").GetHash(), 0x7E26800Fu);
    // Bytes are taken as signed: independent computation for one high byte.
    const uint32_t expected = uint32_t(-1) + 97u * 0x4DBA7A9u - 32u;
    EXPECT_EQ(hash_string("\xFF").GetHash(), expected);
}

TEST_F(Cash, TotalEqualToTheCapacityKeepsOneMoreEvicts)
{
    cache->Init(10);
    Put("a", 4);
    Put("b", 6);
    EXPECT_TRUE(cache->Contains("a"));
    EXPECT_TRUE(cache->Contains("b"));
    Put("c", 1); // newest first: c 1, b 7, a 11 > 10
    EXPECT_EQ(Destroyed(), std::vector<std::string>{"destroy a"});
    EXPECT_TRUE(cache->Contains("b"));
    EXPECT_TRUE(cache->Contains("c"));
}

TEST_F(Cash, CapacityZeroKeepsOnlyWeightlessEntriesUpToTheFirstHeavyOne)
{
    // Init(0) purges with every registration, so build the list first with
    // a large capacity and then purge at capacity 0.
    cache->Init(1000);
    Put("old0", 0);
    Put("heavy", 1);
    Put("new0", 0);
    cache->SetCapacity(0);
    cache->Purge();
    // new0 (sum 0) stays; heavy (sum 1) goes, and so does old0 after it.
    EXPECT_EQ(Destroyed(), (std::vector<std::string>{"destroy heavy", "destroy old0"}));
    EXPECT_TRUE(cache->Contains("new0"));
}

TEST_F(Cash, AnEntryHeavierThanTheCapacityGoesAtOnce)
{
    cache->Init(5);
    Put("big", 6);
    EXPECT_EQ(Destroyed(), std::vector<std::string>{"destroy big"});
    EXPECT_FALSE(cache->Contains("big"));
}

TEST_F(Cash, EntriesHeldElsewhereSurviveAndDoNotCount)
{
    cache->Init(10);
    ref_ptr<Probe> held(new Probe(&log, "held"));
    cache->Register("held", held.Get(), 100, 5);
    Put("a", 6);
    Put("b", 4); // b 4, a 10, held not counted
    EXPECT_TRUE(Destroyed().empty());
    CashStats stats{};
    EXPECT_EQ(cache->GetStats(&stats), S_OK);
    EXPECT_EQ(stats.entryCount, 3u);
    EXPECT_EQ(stats.entryWeight, 110u);
    EXPECT_EQ(stats.keptCount, 2u);
    EXPECT_EQ(stats.keptWeight, 10u);

    held.Release(); // now only the cache holds it
    EXPECT_TRUE(Destroyed().empty());
    cache->Purge();
    EXPECT_EQ(Destroyed(), std::vector<std::string>{"destroy held"});
}

TEST_F(Cash, LookupMakesTheEntryNewestContainsDoesNot)
{
    cache->Init(10);
    Put("a", 5);
    Put("b", 5);
    EXPECT_TRUE(cache->Contains("a")); // order unchanged: b, a
    IUnknown* out = nullptr;
    ASSERT_EQ(cache->Lookup("a", &out), S_OK);
    EXPECT_EQ(static_cast<Probe*>(out)->name, "a");
    EXPECT_EQ(static_cast<Probe*>(out)->Count(), 2);
    out->Release();
    Put("c", 1); // c 1, a 6, b 11
    EXPECT_EQ(Destroyed(), std::vector<std::string>{"destroy b"});

    Probe sentinel;
    out = &sentinel;
    EXPECT_EQ(cache->Lookup("missing", &out), VESK_E_FAIL);
    EXPECT_EQ(out, &sentinel);
}

TEST_F(Cash, RegisteringAPresentKeyReplacesTheEntry)
{
    cache->Init(100);
    Put("k", 1);
    Put("other", 1);
    ref_ptr<Probe> second(new Probe(&log, "k2"));
    cache->Register("k", second.Get(), 1, 5);
    EXPECT_EQ(Destroyed(), std::vector<std::string>{"destroy k"});
    IUnknown* out = nullptr;
    ASSERT_EQ(cache->Lookup("k", &out), S_OK);
    EXPECT_EQ(out, second.Get());
    out->Release();
}

TEST_F(Cash, TextsWithEqualHashesAreOneKey)
{
    // "Ax" and "B\x17" collide: raising the first byte by one and lowering
    // the second by 97 keeps b + 97 * h.
    ASSERT_EQ(hash_string("Ax").GetHash(), hash_string("B\x17").GetHash());
    cache->Init(100);
    Put("Ax", 1);
    ref_ptr<Probe> twin(new Probe(&log, "twin"));
    cache->Register("B\x17", twin.Get(), 1, 5);
    EXPECT_EQ(Destroyed(), std::vector<std::string>{"destroy Ax"});
    IUnknown* out = nullptr;
    ASSERT_EQ(cache->Lookup("Ax", &out), S_OK);
    EXPECT_EQ(out, twin.Get());
    out->Release();
}

TEST_F(Cash, StatisticsCountEvictedEntries)
{
    cache->Init(3);
    Put("a", 2);
    Put("b", 2); // purge: b 2 kept, a 4 evicted
    CashStats stats{};
    EXPECT_EQ(cache->GetStats(&stats), S_OK);
    EXPECT_EQ(stats.entryCount, 2u);
    EXPECT_EQ(stats.entryWeight, 4u);
    EXPECT_EQ(stats.keptCount, 1u);
    EXPECT_EQ(stats.keptWeight, 2u);
    EXPECT_EQ(cache->GetStats(nullptr), VESK_E_FAIL);
}

TEST_F(Cash, ClearEmptiesAndResetsTheCapacity)
{
    cache->Init(50);
    Put("a", 1);
    EXPECT_EQ(cache->GetCapacity(), 50u);
    EXPECT_EQ(cache->Clear(), S_OK);
    EXPECT_EQ(cache->GetCapacity(), 0u);
    EXPECT_FALSE(cache->Contains("a"));
    EXPECT_EQ(Destroyed(), std::vector<std::string>{"destroy a"});
    EXPECT_EQ(cache->Remove("a"), S_OK);
}

// Records the monitor calls; releases like the default monitor.
struct RecordingMonitor final : VeskCounterMember<RecordingMonitor, IGIfCashMonitor> {
    explicit RecordingMonitor(std::vector<std::string>* calls) : calls(calls) {}
    static std::string Name(IUnknown* object) { return object ? static_cast<Probe*>(object)->name : "null"; }
    bool IsReleasable(IUnknown* object) override
    {
        calls->push_back("releasable? " + Name(object));
        return object->AddRef(), object->Release() == 1;
    }
    HRESULT OnRemove(IUnknown* object) override
    {
        calls->push_back("remove " + Name(object));
        return S_OK;
    }
    HRESULT OnAccess(IUnknown* object) override
    {
        calls->push_back("access " + Name(object));
        return S_OK;
    }
    HRESULT OnOther(IUnknown*) override { return S_OK; }
    std::vector<std::string>* calls;
};

TEST_F(Cash, TellsTheMonitorInOrder)
{
    std::vector<std::string> calls;
    ref_ptr<IGIfCashMonitor> monitor(new RecordingMonitor(&calls));
    cache->Init(1);
    EXPECT_EQ(cache->SetMonitor(monitor.Get()), S_OK);
    Put("a", 1);
    Put("b", 1);
    IUnknown* out = nullptr;
    cache->Lookup("b", &out);
    out->Release();
    cache->Remove("b");
    cache->Clear(); // no monitor calls
    EXPECT_EQ(calls, (std::vector<std::string>{"access a", "releasable? a", "access b", "releasable? b",
                                               "releasable? a", "remove a", "access b", "remove b"}));
}

TEST_F(Cash, SetMonitorNullFallsBackToTheDefaultRule)
{
    cache->Init(1);
    cache->SetMonitor(nullptr);
    Put("a", 1);
    Put("b", 1);
    EXPECT_EQ(Destroyed(), std::vector<std::string>{"destroy a"});
}

TEST(Cash2And3, KeysByNumberAndByGuidHash)
{
    std::vector<std::string> log;
    ref_ptr<VeskIfCash2> numbers;
    numbers.CreateNew();
    numbers->Init(10);
    const uint32_t glyph = (0x82A0u << 16) | 1u;
    ref_ptr<Probe> a(new Probe(&log, "glyph"));
    numbers->Register(glyph, a.Get(), 1, 5);
    EXPECT_TRUE(numbers->Contains(glyph));
    EXPECT_FALSE(numbers->Contains(glyph + 1));

    ref_ptr<VeskIfCash3> guids;
    guids.CreateNew();
    guids->Init(10);
    const GUID g1{1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}};
    const GUID sameHash{1, 2, 3, {8, 9, 10, 11, 4, 5, 6, 7}};
    guids->Register(g1, a.Get(), 1, 5);
    EXPECT_TRUE(guids->Contains(sameHash));
}

using CashFactories = WithInterfaceMng;

TEST_F(CashFactories, TheThreeCachesComeFromTheFactoryTable)
{
    ref_ptr<IGIfCash1> c1;
    ref_ptr<IGIfCash2> c2;
    ref_ptr<IGIfCash3> c3;
    EXPECT_EQ(CreateInstance<IGIfCash1>(CLSID_VeskIfCash, &c1), S_OK);
    EXPECT_EQ(CreateInstance<IGIfCash2>(CLSID_VeskIfCash2, &c2), S_OK);
    EXPECT_EQ(CreateInstance<IGIfCash3>(CLSID_VeskIfCash3, &c3), S_OK);
    EXPECT_EQ(c1->GetCapacity(), 0u);
    EXPECT_EQ(c1->Init(20), S_OK);
    EXPECT_EQ(c1->GetCapacity(), 20u);
    EXPECT_EQ(c1->Term(), S_OK);
    EXPECT_EQ(c1->GetCapacity(), 0u);
}

} // namespace
