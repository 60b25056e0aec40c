// VeskGUID: the key hash and its order; the engine's class and instance GUIDs.
#include <gtest/gtest.h>

#include <set>

#include "kernel/VeskClassGuids.h"
#include "kernel/VeskEngineFactoryTable.h"
#include "kernel/VeskGUID.h"
#include "kernel/VeskInstanceGuids.h"

namespace {

TEST(VeskGUID, HashesTheWorkedExamples)
{
    // Expected values: the worked examples given with the hash's definition.
    struct Case {
        const char* name;
        GUID guid;
        uint32_t hash;
    };
    const Case cases[] = {
        {"counting bytes", {1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}}, 0x0C101016u},
        {"all bits set wraps", {0xFFFFFFFFu, 0xFFFF, 0xFFFF, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}}, 0xFFFFFFFCu},
        {"zero", {0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}}, 0u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(VeskGUID(c.guid).GetHash(), c.hash);
        EXPECT_EQ(VeskGUIDHash(c.guid), c.hash);
    }
}

TEST(VeskGUID, HashEqualsTheClosedForm)
{
    // Independent computation: Data1 + (Data2 << 16) + Data3 + both halves of
    // Data4 as big-endian numbers, over a seeded sample of GUIDs.
    uint32_t state = 12345;
    auto next = [&state] {
        state = state * 1103515245u + 12345u;
        return state >> 8;
    };
    for (int i = 0; i < 1000; ++i) {
        GUID g{next() * 257u + next(), uint16_t(next()), uint16_t(next()), {}};
        for (auto& b : g.Data4)
            b = uint8_t(next());
        const uint32_t hi = uint32_t(g.Data4[0]) << 24 | uint32_t(g.Data4[1]) << 16 | uint32_t(g.Data4[2]) << 8 | g.Data4[3];
        const uint32_t lo = uint32_t(g.Data4[4]) << 24 | uint32_t(g.Data4[5]) << 16 | uint32_t(g.Data4[6]) << 8 | g.Data4[7];
        const uint32_t expected = g.Data1 + (uint32_t(g.Data2) << 16) + g.Data3 + hi + lo;
        ASSERT_EQ(VeskGUIDHash(g), expected) << i;
    }
}

TEST(VeskGUID, KeysWithEqualHashesAreTheSameKey)
{
    const GUID a{1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}};
    const GUID swapped{1, 2, 3, {8, 9, 10, 11, 4, 5, 6, 7}};
    const GUID shifted{1, 2, 4, {4, 5, 6, 7, 8, 9, 10, 10}};
    EXPECT_TRUE(VeskGUID(a) == VeskGUID(swapped));
    EXPECT_TRUE(VeskGUID(a) == VeskGUID(shifted));
    EXPECT_FALSE(IsEqualGUID(a, swapped));

    std::set<VeskGUID> table{VeskGUID(a)};
    EXPECT_EQ(table.count(VeskGUID(swapped)), 1u);
}

TEST(VeskGUID, OrdersByUnsignedHash)
{
    const GUID small{1, 0, 0, {}};
    const GUID big{0x80000000u, 0, 0, {}};
    EXPECT_TRUE(VeskGUID(small) < VeskGUID(big));
    EXPECT_FALSE(VeskGUID(big) < VeskGUID(small));
    // A copy keeps the hash.
    VeskGUID copy = VeskGUID(big);
    EXPECT_EQ(copy.GetHash(), 0x80000000u);
}

void ExpectDistinctHashes(const std::vector<const GUID*>& guids, const char* table)
{
    SCOPED_TRACE(table);
    std::set<uint32_t> hashes;
    for (const GUID* g : guids)
        EXPECT_TRUE(hashes.insert(VeskGUIDHash(*g)).second) << std::hex << g->Data1;
}

TEST(VeskGUID, EngineGuidsHaveDistinctHashesPerTable)
{
    // The factory table: every class GUID, and every row of the table.
    std::vector<const GUID*> classes(std::begin(kAllClassGuids), std::end(kAllClassGuids));
    ExpectDistinctHashes(classes, "class GUIDs");

    std::vector<const GUID*> rows{&CLSID_VeskIfDebug, &CLSID_VeskInstanceMng, &CLSID_VeskScenario};
    for (const EngineFactoryRow& row : GetEngineFactoryRows())
        if (row.classId != nullptr)
            rows.push_back(row.classId);
    ExpectDistinctHashes(rows, "factory table rows");

    // The instance table: the fixed instance GUIDs and the services published
    // under their class GUIDs.
    std::vector<const GUID*> instances(std::begin(kAllInstanceGuids), std::end(kAllInstanceGuids));
    instances.push_back(&CLSID_VeskIfDebug);
    instances.push_back(&CLSID_VeskInstanceMng);
    instances.push_back(&CLSID_VeskStreamMng);
    ExpectDistinctHashes(instances, "instance GUIDs");

    const std::vector<const GUID*> fontSets{&GUID_DefaultTextFontSet, &GUID_DefaultRubyFontSet};
    ExpectDistinctHashes(fontSets, "font sets");
}

} // namespace
