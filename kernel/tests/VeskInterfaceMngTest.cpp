// The interface manager: factories (first registration wins), published
// instances, creation and release of the process's manager, modules,
// teardown order.
#include <gtest/gtest.h>

#include "kernel/IGInstanceMng.h"
#include "kernel/VeskClassGuids.h"
#include "kernel/VeskEngineFactoryTable.h"
#include "kernel/VeskFactory.h"
#include "kernel/VeskIfSingleton.h"
#include "kernel/VeskInterfaceMngClass.h"
#include "kernel/tests/KernelTestSupport.h"
#include "kernel/tests/TestModule/TestModuleGuids.h"

namespace {

// Arbitrary, distinct ids; kClassB has no factory in most tests, and the teardown test also uses
// it as an instance id.
constexpr GUID kClassA = {0x11111111, 0x1111, 0x1111, {1, 1, 1, 1, 1, 1, 1, 1}};
constexpr GUID kClassB = {0x22222222, 0x2222, 0x2222, {2, 2, 2, 2, 2, 2, 2, 2}};
constexpr GUID kInstance = {0x33333333, 0x3333, 0x3333, {3, 3, 3, 3, 3, 3, 3, 3}};

// A factory that hands out Probes named after it, or nothing.
struct ProbeFactory final : VeskCountWord<ProbeFactory, IGFactory> {
    // With yields false, CreateInstance returns null, which produces the VESK_E_NO_OBJECT case.
    ProbeFactory(std::vector<std::string>* log, std::string name, bool yields = true)
        : log(log), name(std::move(name)), yields(yields)
    {
    }
    // Logged, so the tests see when the manager drops its reference to a factory.
    ~ProbeFactory() override { log->push_back("destroy factory " + name); }
    IUnknown* CreateInstance() override { return yields ? new Probe(log, name) : nullptr; }
    std::vector<std::string>* log;
    std::string name;
    bool yields;
};

using InterfaceMng = WithInterfaceMng;

TEST_F(InterfaceMng, FirstRegistrationWins)
{
    IGInterfaceMng* mng = GetInterfaceMng();
    ref_ptr<IGFactory> first(new ProbeFactory(&log, "first"));
    ref_ptr<IGFactory> second(new ProbeFactory(&log, "second"));
    EXPECT_EQ(mng->RegisterFactory(kClassA, first.Get()), S_OK);
    // The second registration returns S_OK but is not kept: first ends at count 2 (test and
    // manager) and second at 1.
    EXPECT_EQ(mng->RegisterFactory(kClassA, second.Get()), S_OK);
    EXPECT_EQ(mng->GetFactory(kClassA), first.Get());
    EXPECT_EQ(static_cast<ProbeFactory*>(first.Get())->GetRefCountForTesting(), 2);
    EXPECT_EQ(static_cast<ProbeFactory*>(second.Get())->GetRefCountForTesting(), 1);

    ref_ptr<Probe> made;
    EXPECT_EQ(CreateInstance<Probe>(kClassA, &made), S_OK);
    EXPECT_EQ(made->name, "first");
    // The created Probe's count of 1 is the ref_ptr's reference alone.
    EXPECT_EQ(made->Count(), 1);
    // Dropping the test's reference destroys the second factory at once, because the manager never
    // took one.
    second.Release();
    EXPECT_EQ(log, std::vector<std::string>{"destroy factory second"});
}

TEST_F(InterfaceMng, NullFactoryBlocksTheGuid)
{
    IGInterfaceMng* mng = GetInterfaceMng();
    // A null factory still occupies the GUID: creation fails, and by the first-wins rule the later
    // real factory is ignored.
    EXPECT_EQ(mng->RegisterFactory(kClassA, nullptr), S_OK);
    EXPECT_EQ(mng->GetFactory(kClassA), nullptr);
    IUnknown* out = nullptr;
    EXPECT_EQ(mng->CreateInstance(kClassA, &out), VESK_E_FAIL);
    ref_ptr<IGFactory> later(new ProbeFactory(&log, "later"));
    mng->RegisterFactory(kClassA, later.Get());
    EXPECT_EQ(mng->GetFactory(kClassA), nullptr);
}

TEST_F(InterfaceMng, CreateInstanceFailures)
{
    IGInterfaceMng* mng = GetInterfaceMng();
    Probe sentinel;
    // The sentinel shows that out is left untouched by both failures below.
    IUnknown* out = &sentinel;
    EXPECT_EQ(mng->CreateInstance(kClassB, &out), VESK_E_FAIL);
    EXPECT_EQ(out, &sentinel);

    ref_ptr<IGFactory> empty(new ProbeFactory(&log, "empty", false));
    mng->RegisterFactory(kClassB, empty.Get());
    // A factory that yields null gives VESK_E_NO_OBJECT, distinct from VESK_E_FAIL for a missing
    // factory.
    EXPECT_EQ(mng->CreateInstance(kClassB, &out), VESK_E_NO_OBJECT);
    EXPECT_EQ(out, &sentinel);
}

TEST_F(InterfaceMng, TypedCreateInstanceReleasesTheOldObjectEvenOnFailure)
{
    ref_ptr<Probe> p(new Probe(&log, "old"));
    // The typed helper releases the ref_ptr's old object before it tries to create, so after a
    // failure the ref_ptr still has its holder but points to nothing.
    EXPECT_EQ(CreateInstance<Probe>(kClassB, &p), VESK_E_FAIL);
    EXPECT_EQ(log, std::vector<std::string>{"destroy old"});
    EXPECT_NE(p.GetHolder(), nullptr);
    EXPECT_FALSE(p.IsValid());
}

TEST_F(InterfaceMng, PublishReplaceAndWithdraw)
{
    IGInterfaceMng* mng = GetInterfaceMng();
    ref_ptr<Probe> a(new Probe(&log, "A"));
    ref_ptr<Probe> b(new Probe(&log, "B"));

    // Withdrawing a GUID that was never published is a no-op that succeeds.
    EXPECT_EQ(mng->SetInstance(kInstance, nullptr), S_OK); // never published: nothing
    EXPECT_EQ(mng->SetInstance(kInstance, a.Get()), S_OK);
    EXPECT_EQ(a->Count(), 2);
    // Replacing a published object releases the old one (A back to 1) and takes a reference to the
    // new one (B to 2).
    EXPECT_EQ(mng->SetInstance(kInstance, b.Get()), S_OK);
    EXPECT_EQ(a->Count(), 1);
    EXPECT_EQ(b->Count(), 2);

    IUnknown* out = nullptr;
    EXPECT_EQ(mng->GetInstance(kInstance, &out), S_OK);
    EXPECT_EQ(out, b.Get());
    // GetInstance hands out its own reference, which the caller must release.
    EXPECT_EQ(b->Count(), 3);
    out->Release();

    EXPECT_EQ(mng->SetInstance(kInstance, nullptr), S_OK);
    EXPECT_EQ(b->Count(), 1);
    out = &*a;
    // After the withdrawal the lookup fails and leaves out as it was.
    EXPECT_EQ(mng->GetInstance(kInstance, &out), VESK_E_FAIL);
    EXPECT_EQ(out, a.Get());
}

TEST_F(InterfaceMng, OnlyOneManagerAtATime)
{
    IGInterfaceMng* first = GetInterfaceMng();
    // A second manager is refused while one exists, and the existing one is kept.
    EXPECT_EQ(CreateInterfaceMng(), VESK_E_FAIL);
    EXPECT_EQ(GetInterfaceMng(), first);
    EXPECT_EQ(ReleaseInterfaceMng(), S_OK);
    EXPECT_EQ(GetInterfaceMng(), nullptr);
    // Releasing when no manager exists still succeeds, and a fresh manager can then be created.
    EXPECT_EQ(ReleaseInterfaceMng(), S_OK);
    EXPECT_EQ(CreateInterfaceMng(), S_OK);
    EXPECT_NE(GetInterfaceMng(), nullptr);
}

// Setting up the manager publishes the tracker and the instance manager under their class ids,
// registers factories (VeskBuffer among them) and files the tracker's singleton container.
TEST_F(InterfaceMng, InitPublishesTheInstanceManagerAndTheTracker)
{
    IGInterfaceMng* mng = GetInterfaceMng();
    EXPECT_NE(mng->GetDebug(), nullptr);
    IUnknown* out = nullptr;
    ASSERT_EQ(mng->GetInstance(CLSID_VeskIfDebug, &out), S_OK);
    EXPECT_EQ(out, static_cast<IUnknown*>(mng->GetDebug()));
    out->Release();
    ASSERT_EQ(mng->GetInstance(CLSID_VeskInstanceMng, &out), S_OK);
    out->Release();
    EXPECT_NE(mng->GetFactory(CLSID_VeskIfDebug), nullptr);
    EXPECT_NE(mng->GetFactory(CLSID_VeskInstanceMng), nullptr);
    EXPECT_NE(mng->GetFactory(CLSID_VeskBuffer), nullptr);
    // The tracker's singleton container is filed.
    EXPECT_EQ(VeskIfSingleton<IGIfDebug>::Get(CLSID_VeskIfDebug), mng->GetDebug());
}

TEST_F(InterfaceMng, VeskInterfaceInitProcWithAManagerRegistersNothingNew)
{
    IGInterfaceMng* mng = GetInterfaceMng();
    IGFactory* buffers = mng->GetFactory(CLSID_VeskBuffer);
    // Initialising again on a live manager fails, and by the first-wins rule re-registering the
    // engine factories succeeds but keeps the same factory pointers.
    EXPECT_EQ(VeskInterfaceInitProc(mng), VESK_E_FAIL);
    EXPECT_EQ(mng->GetFactory(CLSID_VeskBuffer), buffers);
    EXPECT_EQ(RegisterEngineFactories(), S_OK);
    EXPECT_EQ(mng->GetFactory(CLSID_VeskBuffer), buffers);
}

TEST_F(InterfaceMng, AllocAndFree)
{
    IGInterfaceMng* mng = GetInterfaceMng();
    void* block = mng->Alloc(32);
    ASSERT_NE(block, nullptr);
    // Writing at index 31 touches the last byte of the 32 requested.
    static_cast<unsigned char*>(block)[31] = 7;
    mng->Free(block);
    // Freeing null is accepted.
    mng->Free(nullptr);
}

// A service whose destructor asks the manager for a new object.
struct LateCreator final : VeskCountWord<LateCreator, IUnknown> {
    explicit LateCreator(HRESULT* result) : result(result) {}
    // Runs when the manager releases its published objects during teardown, and records whether a
    // factory could still be reached then.
    ~LateCreator()
    {
        IUnknown* out = nullptr;
        *result = GetInterfaceMng()->CreateInstance(CLSID_VeskBuffer, &out);
    }
    HRESULT* result;
};

TEST(InterfaceMngTeardown, FactoriesGoBeforeSingletonsAndPublishedObjects)
{
    std::vector<std::string> log;
    HRESULT lateResult = S_OK;
    ASSERT_EQ(CreateInterfaceMng(), S_OK);
    IGInterfaceMng* mng = GetInterfaceMng();
    {
        ref_ptr<IGFactory> factory(new ProbeFactory(&log, "f"));
        mng->RegisterFactory(kClassA, factory.Get());
        ref_ptr<Probe> published(new Probe(&log, "published"));
        mng->SetInstance(kInstance, published.Get());
        // Published under kClassB, so this object is released along with the other published
        // objects.
        ref_ptr<LateCreator> late(new LateCreator(&lateResult));
        mng->SetInstance(kClassB, late.Get());
    }
    ReleaseInterfaceMng();
    // Only the factory and the Probe log; the factory is destroyed first, and the failed late
    // creation confirms that factories are gone before published objects are released.
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0], "destroy factory f");
    EXPECT_EQ(log[1], "destroy published");
    EXPECT_EQ(lateResult, VESK_E_FAIL);
}

// The module tests load real shared libraries built next to the tests.
using Modules = WithInterfaceMng;

TEST_F(Modules, LoadsAModuleThatRegistersItsFactories)
{
    IGInterfaceMng* mng = GetInterfaceMng();
    EXPECT_EQ(mng->GetFactory(CLSID_TestModuleObject), nullptr);
    // Loading from this path calls the module's init export, which registers its factories.
    ASSERT_EQ(mng->LoadModule(VESK_TEST_MODULE_PATH), S_OK);
    EXPECT_NE(mng->GetFactory(CLSID_TestModuleObject), nullptr);
    IUnknown* object = nullptr;
    ASSERT_EQ(mng->CreateInstance(CLSID_TestModuleObject, &object), S_OK);
    // A return of 0 shows that only the caller held the created object.
    EXPECT_EQ(object->Release(), 0u);

    // The same file again: success, nothing done, still one module.
    EXPECT_EQ(mng->LoadModule(VESK_TEST_MODULE_PATH), VESK_S_ALREADY_LOADED);
    EXPECT_EQ(static_cast<VeskInterfaceMngClass*>(mng)->GetModuleCountForTesting(), 1u);
}

TEST_F(Modules, RefusesBadModules)
{
    IGInterfaceMng* mng = GetInterfaceMng();
    struct Case {
        const char* name;
        const char* path;
        HRESULT result;
    };
    // Each case must fail with its result and leave no module loaded; a relative name is refused
    // even when the system could find it, and the init export's failure code is returned
    // unchanged.
    const Case cases[] = {
        {"missing file", "/nonexistent/module.so", VESK_E_MODULE},
        {"relative path is never searched", "libm.so.6", VESK_E_MODULE},
        {"no init export", VESK_TEST_MODULE_NOINIT_PATH, VESK_E_MODULE},
        {"init export fails", VESK_TEST_MODULE_FAILING_PATH, HRESULT(0x80001234u)},
    };
    for (const Case& c : cases) {
        // Names the case in any failure message from this pass of the loop.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(mng->LoadModule(c.path), c.result);
        EXPECT_EQ(static_cast<VeskInterfaceMngClass*>(mng)->GetModuleCountForTesting(), 0u);
    }
}

} // namespace
