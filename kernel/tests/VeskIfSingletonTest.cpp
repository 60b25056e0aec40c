// VeskIfSingleton: the three ways in, the odd but relied-on answers of a
// container made too early, and the teardown order.
#include <gtest/gtest.h>

#include "kernel/IGInstanceMng.h"
#include "kernel/VeskClassGuids.h"
#include "kernel/VeskFactory.h"
#include "kernel/VeskIfSingleton.h"
#include "kernel/VeskInstanceMng.h"
#include "kernel/tests/KernelTestSupport.h"

namespace {

// Each interface type has its own VeskIfSingleton statics, so A, B and C give three separate
// containers in the teardown test.
struct IGServiceA : IUnknown {
    virtual const std::string& Name() = 0;
    virtual ~IGServiceA() = default;
};
struct IGServiceB : IGServiceA {};
struct IGServiceC : IGServiceB {};

// A service that logs its destruction.
struct Service final : VeskCountWord<Service, IGServiceC> {
    // A static pointer, so that each Service destructor can log; it is null outside the fixture,
    // and then destruction is not recorded.
    static inline std::vector<std::string>* log = nullptr;
    explicit Service(std::string name = "created") : name(std::move(name)) {}
    ~Service() override
    {
        if (log != nullptr)
            log->push_back("destroy " + name);
    }
    const std::string& Name() override { return name; }
    std::string name;
};

// These ids only need to differ from one another; kOtherInstance is never published and shows that
// Get ignores its GUID once a container exists.
constexpr GUID kInstanceA = {0xAAAA0001, 0, 0, {1, 0, 0, 0, 0, 0, 0, 0}};
constexpr GUID kInstanceB = {0xBBBB0002, 0, 0, {2, 0, 0, 0, 0, 0, 0, 0}};
constexpr GUID kInstanceC = {0xCCCC0003, 0, 0, {3, 0, 0, 0, 0, 0, 0, 0}};
constexpr GUID kOtherInstance = {0xDDDD0004, 0, 0, {4, 0, 0, 0, 0, 0, 0, 0}};
// The class id under which the GetOrCreate test registers its factory.
constexpr GUID kServiceClass = {0xEEEE0005, 0, 0, {5, 0, 0, 0, 0, 0, 0, 0}};

class Singleton : public WithInterfaceMng {
protected:
    void SetUp() override
    {
        // The base SetUp runs first, so the manager exists before the log is attached.
        WithInterfaceMng::SetUp();
        Service::log = &log;
    }
    void TearDown() override
    {
        // The log is detached only after the base teardown, so services destroyed while the
        // manager is torn down are still recorded.
        WithInterfaceMng::TearDown();
        Service::log = nullptr;
    }

    // GetInstance adds a reference, which is dropped at once; the pointer is only compared, and
    // stays valid only while the manager still holds the object. A failed lookup gives null.
    static IUnknown* Published(const GUID& id)
    {
        IUnknown* out = nullptr;
        if (FAILED(GetInterfaceMng()->GetInstance(id, &out)))
            return nullptr;
        out->Release();
        return out;
    }
};

TEST_F(Singleton, GetBeforePublishingKeepsAnsweringNullUntilSet)
{
    EXPECT_EQ(VeskIfSingleton<IGServiceA>::Get(kInstanceA), nullptr);
    ref_ptr<Service> service(new Service("A"));
    // Publishing straight through the manager does not fill the container that the first Get left
    // behind, so Get keeps answering null.
    GetInterfaceMng()->SetInstance(kInstanceA, service.Get());
    // Relied-on behaviour: the early, empty container still answers.
    EXPECT_EQ(VeskIfSingleton<IGServiceA>::Get(kInstanceA), nullptr);

    // Only Set puts the object into the container; from then on, Get with any GUID returns it.
    VeskIfSingleton<IGServiceA>::Set(kInstanceA, service.Get());
    EXPECT_EQ(VeskIfSingleton<IGServiceA>::Get(kInstanceA), service.Get());
    // Any GUID reaches the container of the type.
    EXPECT_EQ(VeskIfSingleton<IGServiceA>::Get(kOtherInstance), service.Get());
}

TEST_F(Singleton, SetNullWithdrawsAndLeavesAnEmptyContainer)
{
    ref_ptr<Service> service(new Service("A"));
    VeskIfSingleton<IGServiceA>::Set(kInstanceA, service.Get());
    EXPECT_EQ(Published(kInstanceA), service.Get());
    // The three references belong to the test's ref_ptr, the manager's published entry and the
    // container.
    EXPECT_EQ(service->GetRefCountForTesting(), 3); // test, manager, container

    // Set with null withdraws the object from both the manager and the container, which leaves
    // only the test's reference, but the container object itself remains.
    VeskIfSingleton<IGServiceA>::Set(kInstanceA, nullptr);
    EXPECT_EQ(Published(kInstanceA), nullptr);
    EXPECT_EQ(VeskIfSingleton<IGServiceA>::Get(kInstanceA), nullptr);
    EXPECT_EQ(service->GetRefCountForTesting(), 1);
    EXPECT_NE(VeskIfSingleton<IGServiceA>::GetContainerForTesting(), nullptr);
}

TEST_F(Singleton, SecondSetTerminatesTheFirstContainer)
{
    ref_ptr<Service> first(new Service("first"));
    ref_ptr<Service> second(new Service("second"));
    VeskIfSingleton<IGServiceA>::Set(kInstanceA, first.Get());
    VeskIfSingleton<IGServiceA>::Set(kInstanceA, second.Get());
    auto* secondContainer = VeskIfSingleton<IGServiceA>::GetContainerForTesting();
    // The first container let go of its object (and was destroyed).
    EXPECT_EQ(first->GetRefCountForTesting(), 1);
    EXPECT_EQ(VeskIfSingleton<IGServiceA>::Get(kInstanceA), second.Get());

    ref_ptr<VeskInstanceMng> instanceMng;
    // The manager's published VeskInstanceMng is fetched into the ref_ptr's slot, which is
    // reinterpreted as an IUnknown** out parameter.
    GetInterfaceMng()->GetInstance(CLSID_VeskInstanceMng,
                                   reinterpret_cast<IUnknown**>(instanceMng.ReleaseAndGetAddressOf()));
    const auto entries = instanceMng->GetEntriesForTesting();
    // The tracker's container, then the second container only.
    ASSERT_EQ(entries.size(), 2u);
    // The first container is no longer filed: the only entries are the tracker's and the second
    // one, newest last.
    EXPECT_EQ(entries.back(), static_cast<IGInstance*>(secondContainer));
}

TEST_F(Singleton, GetOrCreateCreatesPublishesAndReuses)
{
    ref_ptr<IGFactory> factory(new VeskFactory<Service>());
    GetInterfaceMng()->RegisterFactory(kServiceClass, factory.Get());

    // GetOrCreate creates the object through the factory registered under kServiceClass and
    // publishes it under kInstanceA; the second call returns the same object without creating
    // another.
    IGServiceA* made = VeskIfSingleton<IGServiceA>::GetOrCreate(kInstanceA, kServiceClass);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(Published(kInstanceA), made);
    EXPECT_EQ(VeskIfSingleton<IGServiceA>::GetOrCreate(kInstanceA, kServiceClass), made);
    EXPECT_EQ(VeskIfSingleton<IGServiceA>::Get(kInstanceA), made);
}

TEST_F(Singleton, GetOrCreateWithoutFactoryAnswersNull)
{
    // With no factory registered, the call answers null and publishes nothing.
    EXPECT_EQ(VeskIfSingleton<IGServiceA>::GetOrCreate(kInstanceA, kServiceClass), nullptr);
    EXPECT_EQ(Published(kInstanceA), nullptr);
}

TEST_F(Singleton, TeardownTerminatesLastFiledFirst)
{
    {
        ref_ptr<Service> a(new Service("A"));
        ref_ptr<Service> b(new Service("B"));
        ref_ptr<Service> c(new Service("C"));
        VeskIfSingleton<IGServiceA>::Set(kInstanceA, a.Get());
        VeskIfSingleton<IGServiceB>::Set(kInstanceB, b.Get());
        VeskIfSingleton<IGServiceC>::Set(kInstanceC, c.Get());
        // Withdrawn from the manager, as the application does before its
        // teardown: the containers hold the last references.
        GetInterfaceMng()->SetInstance(kInstanceA, nullptr);
        GetInterfaceMng()->SetInstance(kInstanceB, nullptr);
        GetInterfaceMng()->SetInstance(kInstanceC, nullptr);
    }
    // The test's references have gone at the end of the block and the manager's through the
    // withdrawals, so an empty log shows that the containers hold the last references.
    EXPECT_TRUE(log.empty());
    // Manager teardown terminates the filed containers newest first, so C, filed last, is
    // destroyed first, and the static container pointers are reset to null.
    ReleaseInterfaceMng();
    EXPECT_EQ(log, (std::vector<std::string>{"destroy C", "destroy B", "destroy A"}));
    // The statics are empty again.
    EXPECT_EQ(VeskIfSingleton<IGServiceA>::GetContainerForTesting(), nullptr);
    EXPECT_EQ(VeskIfSingleton<IGServiceC>::GetContainerForTesting(), nullptr);
}

TEST(SingletonWithoutManager, AnswersNullAndKeepsNothing)
{
    // This test has no fixture, so no manager exists; each call answers null, and Set with null
    // creates no container.
    ASSERT_EQ(GetInterfaceMng(), nullptr);
    EXPECT_EQ(VeskIfSingleton<IGServiceA>::Get(kInstanceA), nullptr);
    EXPECT_EQ(VeskIfSingleton<IGServiceA>::GetOrCreate(kInstanceA, kServiceClass), nullptr);
    VeskIfSingleton<IGServiceA>::Set(kInstanceA, nullptr);
    EXPECT_EQ(VeskIfSingleton<IGServiceA>::GetContainerForTesting(), nullptr);
}

} // namespace

// The exit-order global lets go of the container reference when it goes;
// the container itself stays with the instance manager until its teardown.
TEST_F(Singleton, AnExitReleaseGlobalLetsGoOfTheContainerReference)
{
    auto* service = new Service("published");
    {
        // When this object leaves the scope, it clears the static container pointer of IGServiceB.
        VeskIfSingletonExitRelease<IGServiceB> release;
        VeskIfSingleton<IGServiceB>::Set(kInstanceB, service);
        ASSERT_NE(VeskIfSingleton<IGServiceB>::GetContainerForTesting(), nullptr);
    }
    EXPECT_EQ(VeskIfSingleton<IGServiceB>::GetContainerForTesting(), nullptr);
    // The service survives because the container filed with the instance manager still holds it,
    // and the service is still published.
    EXPECT_TRUE(log.empty()); // still held by the filed container
    EXPECT_EQ(Published(kInstanceB), service);
}
