// ref_ptr and its holders: counts across the three holder kinds, weak
// references, assignment and the creator's address.
#include <gtest/gtest.h>

#include "kernel/ref_ptr.h"
#include "kernel/tests/KernelTestSupport.h"

namespace {

TEST(RefPtr, EmptyPointerHasNoObject)
{
    ref_ptr<Probe> p;
    EXPECT_EQ(p.Get(), nullptr);
    EXPECT_EQ(p.GetCached(), nullptr);
    EXPECT_FALSE(p.IsValid());
    Probe* out = reinterpret_cast<Probe*>(0x1234);
    EXPECT_EQ(p.CopyTo(&out), VESK_E_FAIL);
    EXPECT_EQ(out, reinterpret_cast<Probe*>(0x1234));
    p.Release();
    p.Release();
    EXPECT_EQ(p.GetHolder(), nullptr);
}

TEST(RefPtr, CopiesShareOneReferenceOnACountedObject)
{
    std::vector<std::string> log;
    auto* object = new Probe(&log);
    {
        ref_ptr<Probe> a(object);
        EXPECT_EQ(object->Count(), 1);
        ref_ptr<Probe> b(a);
        ref_ptr<Probe> c;
        c = b;
        EXPECT_EQ(object->Count(), 1);
        EXPECT_EQ(a.GetHolder(), c.GetHolder());
        EXPECT_EQ(a.GetHolder()->strong, 3);
        EXPECT_EQ(a.GetHolder()->total, 3);
        a.Release();
        b.Release();
        EXPECT_EQ(object->releases, 0);
        EXPECT_TRUE(log.empty());
    }
    EXPECT_EQ(log, std::vector<std::string>{"destroy probe"});
}

TEST(RefPtr, SeparatePointersToOneObjectHoldTwoReferences)
{
    auto* object = new Probe();
    object->AddRef(); // the test's own reference
    {
        ref_ptr<Probe> a(object);
        ref_ptr<Probe> b(object);
        EXPECT_EQ(object->Count(), 3);
        EXPECT_NE(a.GetHolder(), b.GetHolder());
    }
    EXPECT_EQ(object->Count(), 1);
    EXPECT_EQ(object->releases, 2);
    object->Release();
}

TEST(RefPtr, WeakReferenceNeverResolvesToADestroyedObject)
{
    std::vector<std::string> log;
    ref_ptr<Probe> strong(new Probe(&log));
    ref_ptr<Probe> weak;
    weak.CopyFromWeak(strong);
    EXPECT_TRUE(weak.IsWeak());
    EXPECT_EQ(weak.Get(), strong.Get()); // caches the pointer
    const ref_object_base* holder = strong.GetHolder();
    EXPECT_EQ(holder->strong, 1);
    EXPECT_EQ(holder->total, 2);

    // A weak copy of a weak reference is weak.
    ref_ptr<Probe> weakCopy(weak);
    EXPECT_TRUE(weakCopy.IsWeak());
    EXPECT_EQ(holder->strong, 1);
    EXPECT_EQ(holder->total, 3);
    weakCopy.Release();

    strong.Release();
    EXPECT_EQ(log, std::vector<std::string>{"destroy probe"});
    // The cached pointer of the weak reference is not trusted: it resolves
    // through the holder, whose object is gone.
    EXPECT_EQ(weak.Get(), nullptr);
    EXPECT_EQ(weak.GetCached(), nullptr);
    EXPECT_FALSE(weak.IsValid());
    Probe* out = nullptr;
    EXPECT_EQ(weak.CopyTo(&out), VESK_E_FAIL);
    ref_ptr<Probe> copyOfDead(weak);
    EXPECT_EQ(copyOfDead.GetHolder(), nullptr);
    weak.Release(); // frees the holder (the sanitizer build checks it)
}

TEST(RefPtr, SelfAssignmentChangesNothing)
{
    ref_ptr<Probe> a(new Probe());
    ref_ptr<Probe>& alias = a;
    a = alias;
    EXPECT_EQ(a.GetHolder()->strong, 1);
    EXPECT_EQ(a->Count(), 1);
}

TEST(RefPtr, AssignmentReleasesTheOldObjectAndSharesTheNewHolder)
{
    std::vector<std::string> log;
    ref_ptr<Probe> a(new Probe(&log, "old"));
    ref_ptr<Probe> b(new Probe(&log, "new"));
    a = b;
    EXPECT_EQ(log, std::vector<std::string>{"destroy old"});
    EXPECT_EQ(a.GetHolder(), b.GetHolder());
    EXPECT_EQ(b.GetHolder()->strong, 2);
}

// An object that owns the pointer it is about to be replaced by.
struct Owner final : VeskCountWord<Owner, IUnknown> {
    ref_ptr<Owner> next;
};

TEST(RefPtr, AssigningFromAPointerTheOldObjectOwnsIsSafe)
{
    ref_ptr<Owner> head(new Owner());
    head->next = ref_ptr<Owner>(new Owner());
    Owner* second = head->next.Get();
    head = head->next; // the old head (and the pointer copied from) goes
    EXPECT_EQ(head.Get(), second);
    EXPECT_EQ(second->GetRefCountForTesting(), 1);
}

TEST(RefPtr, ReleaseAndGetAddressOfWithoutCreatorLeavesAnEmptyHolder)
{
    ref_ptr<Probe> p(new Probe());
    Probe** place = p.ReleaseAndGetAddressOf();
    EXPECT_EQ(*place, nullptr);
    EXPECT_NE(p.GetHolder(), nullptr);
    EXPECT_EQ(p.Get(), nullptr);
    EXPECT_FALSE(p.IsValid());
    p.Release(); // no Release on any object; the holder is freed
}

TEST(RefPtr, ReleaseAndGetAddressOfAdoptsTheCreatorsReference)
{
    auto* object = new Probe();
    {
        ref_ptr<Probe> p;
        Probe** place = p.ReleaseAndGetAddressOf();
        object->AddRef(); // what a creator does before handing out
        *place = object;
        EXPECT_EQ(p.Get(), object);
        EXPECT_EQ(object->Count(), 1);
        object->AddRef(); // the test keeps the object a little longer
    }
    EXPECT_EQ(object->Count(), 1);
    object->Release();
}

TEST(RefPtr, CopyToCountsForTheCaller)
{
    ref_ptr<Probe> p(new Probe());
    Probe* out = nullptr;
    EXPECT_EQ(p.CopyTo(&out), S_OK);
    EXPECT_EQ(out, p.Get());
    EXPECT_EQ(out->Count(), 2);
    out->Release();
}

// Counts constructions and destructions in the order they happen.
struct Sequenced final : VeskCountWord<Sequenced, IUnknown> {
    static inline std::vector<std::string>* log = nullptr;
    Sequenced() { log->push_back("construct"); }
    ~Sequenced() { log->push_back("destroy"); }
};

TEST(RefPtr, CreateNewMakesTheNewObjectBeforeDroppingTheOld)
{
    std::vector<std::string> log;
    Sequenced::log = &log;
    ref_ptr<Sequenced> p;
    p.CreateNew();
    EXPECT_EQ(p->GetRefCountForTesting(), 1);
    p.CreateNew();
    EXPECT_EQ(log, (std::vector<std::string>{"construct", "construct", "destroy"}));
    p.Release();
    Sequenced::log = nullptr;
}

TEST(RefPtr, PlainObjectsAndArraysAreDeletedByTheirHolders)
{
    int destroyed = 0;
    {
        ref_ptr<VeskObject> a(new PlainProbe(&destroyed));
        ref_ptr<VeskObject> b(a);
        a.Release();
        EXPECT_EQ(destroyed, 0);
    }
    EXPECT_EQ(destroyed, 1);

    ref_ptr<unsigned char> bytes;
    bytes.AttachArray(new unsigned char[64]);
    bytes.Get()[63] = 1;
    ref_ptr<unsigned char> other(bytes);
    bytes.Release();
    EXPECT_EQ(other.Get()[63], 1);
    other.Release(); // array delete (the sanitizer build checks the kind)
}

TEST(RefPtr, ConvertsBetweenPointerTypes)
{
    ref_ptr<Probe> p(new Probe());
    ref_ptr<IUnknown> up(p);
    EXPECT_EQ(static_cast<void*>(up.Get()), static_cast<void*>(p.Get()));
    ref_ptr<Probe> down{static_cast<const ref_ptr_base&>(up)};
    EXPECT_EQ(down.Get(), p.Get());
    EXPECT_EQ(p.GetHolder()->strong, 3);
    EXPECT_EQ(p->Count(), 1);
}

TEST(RefPtr, AssignTakesAReferenceOrEmpties)
{
    auto* object = new Probe();
    ref_ptr<Probe> p;
    p.Assign(object);
    EXPECT_EQ(object->Count(), 1);
    p.Assign(nullptr);
    EXPECT_FALSE(p.IsValid());
    EXPECT_EQ(p.GetHolder(), nullptr);
}

} // namespace
