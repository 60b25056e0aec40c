// The scrambler registry and the registration: counts, order, lookups,
// random picks and reference counts, and the class table with its GUIDs.
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/CrtRand.h"
#include "platform/null/ManualClock.h"
#include "secure/VeskSecure.h"
#include "secure/VeskSecureMng.h"
#include "secure/tests/SecTestSupport.h"

namespace {

using sec_test::Owned;
using sec_test::SecureTest;

// A GUID that no scrambler has: the first table GUID with its last byte
// changed (which changes its hash too).
GUID Unregistered()
{
    GUID guid = kVeskSecureTable[0].guid;
    // Data4[7] holds neither the version bits nor the variant bits checked below, so the result
    // still looks like a table GUID and differs only in identity.
    guid.Data4[7] ^= 0x01;
    return guid;
}

// Searches the table row by row and returns the 1-based registration number of guid, or 0 when no
// row holds it; the tests read 0 as not registered.
int NumberOf(const GUID& guid)
{
    for (int n = 0; n < kVeskSecureCount; ++n)
        if (IsEqualGUID(kVeskSecureTable[n].guid, guid))
            return n + 1;
    return 0;
}

}  // namespace

TEST(VeskSecureTable, RegistrationNumbersMatchTheClassesBothWays)
{
    // Examples given with the classes, in both directions: the formula and
    // the table's rows from class to number, the counting order from number
    // to class.
    struct Case {
        int a, b, c, d, number;
    };
    // With a ≠ b and c ≠ d, every addresser pair has 42 scrambler pairs, so number = 42 × (index
    // of the pair a, b) + (index of the pair c, d) + 1. For example, <2, 1, 1, 2> gives 42 × 6 + 0
    // + 1 = 253, since six pairs start with a = 1.
    const Case cases[] = {
        {1, 2, 1, 2, 1},       {1, 2, 1, 6, 5},       {1, 2, 6, 1, 31},      {1, 2, 3, 4, 15},
        {1, 7, 4, 3, 231},     {2, 1, 1, 2, 253},     {2, 1, 1, 7, 258},     {2, 1, 2, 1, 259},
        {2, 1, 3, 4, 267},     {2, 1, 7, 6, 294},     {2, 3, 1, 2, 295},     {2, 4, 7, 6, 378},
        {2, 5, 1, 2, 379},     {2, 7, 7, 6, 504},     {3, 1, 1, 2, 505},     {3, 1, 1, 3, 506},
        {3, 1, 7, 6, 546},     {3, 2, 1, 2, 547},     {3, 7, 7, 6, 756},     {4, 5, 4, 3, 903},
        {5, 1, 1, 2, 1009},    {5, 1, 2, 1, 1015},    {5, 2, 1, 2, 1051},    {5, 3, 1, 2, 1093},
        {5, 4, 3, 4, 1149},    {5, 7, 7, 6, 1260},    {6, 1, 1, 2, 1261},    {6, 5, 7, 6, 1470},
        {6, 7, 1, 2, 1471},    {6, 7, 1, 6, 1475},    {6, 7, 6, 1, 1501},    {6, 7, 7, 6, 1512},
        {7, 1, 1, 2, 1513},    {7, 1, 2, 3, 1520},    {7, 6, 3, 4, 1737},    {7, 6, 7, 6, 1764},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("number " + std::to_string(c.number));
        // Each case is checked three ways: against the numbering function, against the table row
        // at its place, and against the model's counting order. A table shifted by one row fails
        // the second check.
        EXPECT_EQ(VeskSecureNumber(c.a, c.b, c.c, c.d), c.number);
        const VeskSecureTableRow& row = kVeskSecureTable[c.number - 1];
        EXPECT_EQ((sec_model::ClassId{row.a, row.b, row.c, row.d}), (sec_model::ClassId{c.a, c.b, c.c, c.d}));
        EXPECT_EQ(sec_model::ClassOfNumber(c.number), (sec_model::ClassId{c.a, c.b, c.c, c.d}));
    }
    // Every row is the class its place says, and no class has a = b or c = d.
    for (int n = 1; n <= kVeskSecureCount; ++n) {
        const VeskSecureTableRow& row = kVeskSecureTable[n - 1];
        ASSERT_EQ(VeskSecureNumber(row.a, row.b, row.c, row.d), n);
    }
    // Classes with a = b, with c = d, or with a part outside 1 to 7 have no number, and
    // VeskSecureNumber answers 0 for them.
    EXPECT_EQ(VeskSecureNumber(1, 1, 1, 2), 0);
    EXPECT_EQ(VeskSecureNumber(1, 2, 3, 3), 0);
    EXPECT_EQ(VeskSecureNumber(0, 2, 3, 4), 0);
}

TEST(VeskSecureTable, GUIDsAreDistinctRandomStyleWithDistinctHashes)
{
    std::set<uint32_t> hashes;
    for (int n = 0; n < kVeskSecureCount; ++n) {
        const GUID& guid = kVeskSecureTable[n].guid;
        SCOPED_TRACE("row " + std::to_string(n + 1));
        // The top four bits of Data3 hold the version, and the top two bits of Data4[0] hold the
        // variant, which must be binary 10.
        EXPECT_EQ(guid.Data3 >> 12, 4) << "version 4";
        EXPECT_EQ(guid.Data4[0] & 0xC0, 0x80) << "RFC 4122 variant";
        hashes.insert(VeskGUIDHash(guid));
        // Compares every pair of rows, about 1.55 million comparisons; ASSERT stops at the first
        // duplicate, so the log names a single row.
        for (int m = 0; m < n; ++m)
            ASSERT_FALSE(IsEqualGUID(guid, kVeskSecureTable[m].guid)) << "same as row " << m + 1;
    }
    // A set collapses equal hashes, so its size equals the row count only when all the hashes
    // differ.
    EXPECT_EQ(hashes.size(), size_t(kVeskSecureCount));
    EXPECT_TRUE(IsEqualGUID(kArchiveHeaderSecureGUID, kVeskSecureTable[kArchiveHeaderSecureNumber - 1].guid));
}

class VeskSecureRegistry : public SecureTest {};

TEST_F(VeskSecureRegistry, HoldsEveryClassUnderItsGUIDInRegistrationOrder)
{
    IGSecureMng* registry = Registry();
    EXPECT_EQ(registry->GetCount(), kVeskSecureCount);
    // Indices outside 0 to count − 1 give null. With nothing registered as flagged, the flagged
    // pick is null as well.
    EXPECT_EQ(registry->GetGUIDAt(-1), nullptr);
    EXPECT_EQ(registry->GetGUIDAt(kVeskSecureCount), nullptr);
    EXPECT_EQ(registry->GetRandomFlaggedGUID(), nullptr);
    for (int n = 1; n <= kVeskSecureCount; ++n) {
        SCOPED_TRACE("number " + std::to_string(n));
        const GUID* guid = registry->GetGUIDAt(n - 1);
        ASSERT_NE(guid, nullptr);
        ASSERT_TRUE(IsEqualGUID(*guid, kVeskSecureTable[n - 1].guid));
        IGSecure* secure = nullptr;
        ASSERT_EQ(registry->FindSecure(*guid, &secure), 0);
        EXPECT_TRUE(IsEqualGUID(*secure->GetGUID(), *guid));
        // The registry's reference, the one FindSecure added and this one.
        EXPECT_EQ(secure->AddRef(), 3u);
        EXPECT_EQ(secure->Release(), 2u);
        EXPECT_EQ(secure->Release(), 1u);
    }
    // The archive header's scrambler is one of them.
    IGSecure* header = nullptr;
    ASSERT_EQ(registry->FindSecure(kArchiveHeaderSecureGUID, &header), 0);
    header->Release();
}

TEST_F(VeskSecureRegistry, UnknownGUIDsAreNotFoundAndChangeNothing)
{
    IGSecureMng* registry = Registry();
    // A non-null address that is never dereferenced; it survives in out only if FindSecure writes
    // nothing on failure.
    IGSecure* sentinel = reinterpret_cast<IGSecure*>(uintptr_t(0x4321));
    IGSecure* out = sentinel;
    const GUID nil = {};
    EXPECT_EQ(registry->FindSecure(Unregistered(), &out), HRESULT(0x80004005u));
    EXPECT_EQ(registry->FindSecure(nil, &out), HRESULT(0x80004005u));
    EXPECT_EQ(out, sentinel);
    EXPECT_EQ(registry->GetCount(), kVeskSecureCount);
}

TEST_F(VeskSecureRegistry, RandomPicksAreRegisteredGUIDsDrawnWithRand)
{
    IGSecureMng* registry = Registry();
    // Every draw must be a table GUID that FindSecure resolves back to an object carrying that
    // same GUID.
    for (int draw = 0; draw < 200; ++draw) {
        const GUID* guid = registry->GetRandomGUID();
        ASSERT_NE(guid, nullptr);
        ASSERT_NE(NumberOf(*guid), 0);
        Owned<IGSecure> secure;
        ASSERT_EQ(registry->FindSecure(*guid, secure.out()), 0);
        EXPECT_TRUE(IsEqualGUID(*secure->GetGUID(), *guid));
    }
    // The pick is rand() modulo the count.
    CrtSrand(1234);
    const int expected = CrtRand() % kVeskSecureCount;
    // Reseeding with the same value replays the draw that GetRandomGUID uses; expected + 1 is
    // needed because NumberOf counts from 1.
    CrtSrand(1234);
    EXPECT_EQ(NumberOf(*registry->GetRandomGUID()), expected + 1);
}

TEST_F(VeskSecureRegistry, IsOneSharedObjectThatOutlivesItsUsers)
{
    ref_ptr<IGSecureMng> second;
    ASSERT_EQ(CreateInstance<IGSecureMng>(CLSID_VeskSecureMng, &second), 0);
    // A second creation through the class GUID yields the same registry object as the fixture's.
    EXPECT_EQ(second.Get(), Registry());

    // A scrambler found through it stays usable after the user lets go of
    // its registry reference: the factory keeps the registry.
    IGSecure* secure = nullptr;
    ASSERT_EQ(second.Get()->FindSecure(kVeskSecureTable[99].guid, &secure), 0);
    // Drops this user's reference. The third creation below still returns the same object, so the
    // registry was not destroyed.
    second.Release();
    ref_ptr<IGSecureMng> third;
    ASSERT_EQ(CreateInstance<IGSecureMng>(CLSID_VeskSecureMng, &third), 0);
    EXPECT_EQ(third.Get(), Registry());
    // After this release only the registry's own reference remains, so the object is still alive.
    EXPECT_EQ(secure->Release(), 1u);
}

TEST(VeskSecureMngOwn, SeedsRandWithTheTickCountWhenMade)
{
    ScopedManualClock clock(int64_t(987654) * 1'000'000);
    VeskInterfaceMng manager;
    // Seeding with 1 first means the draw after construction matches the tick-count draw only if
    // the constructor reseeded rand itself.
    CrtSrand(1);
    // Constructed directly rather than through the class GUID, so this test gets its own registry
    // instead of the shared one.
    ref_ptr<IGSecureMng> registry(new VeskSecureMng());
    const int afterConstruction = CrtRand();
    // The manual clock holds the tick count fixed, so reseeding with it replays the draw the
    // constructor's seed would give.
    CrtSrand(GetTickCount());
    EXPECT_EQ(afterConstruction, CrtRand());
}

TEST(VeskSecureMngOwn, FlaggedScramblersComeAfterTheDefaultList)
{
    VeskInterfaceMng manager;
    ref_ptr<IGSecureMng> registry(new VeskSecureMng());
    IGSecureMng* mng = registry.Get();

    auto* extra = new VeskSecure<SecAddresser003, SecAddresser001, SecConvert01, SecScramble002, SecScramble005>();
    const GUID guid = Unregistered();
    // The true flag adds the scrambler to the flagged list. It is appended after the default rows
    // at index kVeskSecureCount, and the registry assigns it the given GUID.
    EXPECT_EQ(mng->RegisterSecure(guid, extra, true), 0);
    EXPECT_TRUE(IsEqualGUID(*extra->GetGUID(), guid));
    EXPECT_EQ(mng->GetCount(), kVeskSecureCount + 1);
    ASSERT_NE(mng->GetGUIDAt(kVeskSecureCount), nullptr);
    EXPECT_TRUE(IsEqualGUID(*mng->GetGUIDAt(kVeskSecureCount), guid));
    EXPECT_EQ(mng->GetGUIDAt(kVeskSecureCount + 1), nullptr);
    ASSERT_NE(mng->GetRandomFlaggedGUID(), nullptr);
    // The only flagged scrambler, so every flagged pick returns it.
    EXPECT_TRUE(IsEqualGUID(*mng->GetRandomFlaggedGUID(), guid));
    // Random picks of the default list never return it.
    for (int draw = 0; draw < 100; ++draw)
        EXPECT_NE(NumberOf(*mng->GetRandomGUID()), 0);

    IGSecure* found = nullptr;
    ASSERT_EQ(mng->FindSecure(guid, &found), 0);
    // FindSecure hands back the very object that was registered, with one added reference that the
    // next line releases.
    EXPECT_EQ(found, static_cast<IGSecure*>(extra));
    found->Release();

    // A registration with an existing GUID and a null scrambler is refused, and the count stays
    // where it was.
    EXPECT_EQ(mng->RegisterSecure(kVeskSecureTable[0].guid, nullptr, false), HRESULT(0x80004005u));
    EXPECT_EQ(mng->GetCount(), kVeskSecureCount + 1);
}

TEST(VeskSecureMngOwn, QueryInterfaceIsNotSupported)
{
    VeskInterfaceMng manager;
    ref_ptr<IGSecureMng> registry(new VeskSecureMng());
    // out points at a live object, so finding it unchanged afterwards shows that QueryInterface
    // wrote nothing.
    void* out = &manager;
    const IID anyInterface = {0x00000000, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
    EXPECT_EQ(registry.Get()->QueryInterface(anyInterface, &out), HRESULT(0x80004005u));
    EXPECT_EQ(out, static_cast<void*>(&manager));
}
