// The instance manager: filing, removal and release in reverse order.
#include <gtest/gtest.h>

#include "kernel/VeskInstanceMng.h"
#include "kernel/tests/KernelTestSupport.h"

namespace {

// Both Terminate and the destructor are logged, so the tests can tell a terminate from the final
// release.
struct Instance final : VeskCountWord<Instance, IGInstance> {
    Instance(std::vector<std::string>* log, std::string name) : log(log), name(std::move(name)) {}
    ~Instance() override { log->push_back("release " + name); }
    HRESULT Terminate() override
    {
        log->push_back("terminate " + name);
        return S_OK;
    }
    std::vector<std::string>* log;
    std::string name;
};

TEST(VeskInstanceMng, ReleaseAllGoesLastInFirstOut)
{
    std::vector<std::string> log;
    ref_ptr<IGInstanceMng> mng(new VeskInstanceMng());
    // Each ref_ptr goes at the end of its loop pass, so the manager holds the last reference to A,
    // B and C.
    for (const char* name : {"A", "B", "C"}) {
        ref_ptr<IGInstance> object(new Instance(&log, name));
        EXPECT_EQ(mng->Add(object.Get()), S_OK);
    }
    // ReleaseAll works from the newest entry back, terminating and then releasing each entry
    // before it moves on to the next one.
    EXPECT_EQ(mng->ReleaseAll(), S_OK);
    EXPECT_EQ(log, (std::vector<std::string>{"terminate C", "release C", "terminate B", "release B",
                                             "terminate A", "release A"}));
}

TEST(VeskInstanceMng, RemoveTerminatesFiledObjectsOnly)
{
    std::vector<std::string> log;
    ref_ptr<IGInstanceMng> mng(new VeskInstanceMng());
    ref_ptr<IGInstance> filed(new Instance(&log, "filed"));
    ref_ptr<IGInstance> stranger(new Instance(&log, "stranger"));
    mng->Add(filed.Get());
    // Removing an object that was never added succeeds and terminates nothing.
    EXPECT_EQ(mng->Remove(stranger.Get()), S_OK);
    EXPECT_TRUE(log.empty());
    // A filed object is terminated and the manager's reference is dropped, which leaves only the
    // test's count of 1.
    EXPECT_EQ(mng->Remove(filed.Get()), S_OK);
    EXPECT_EQ(log, std::vector<std::string>{"terminate filed"});
    EXPECT_EQ(static_cast<Instance*>(filed.Get())->GetRefCountForTesting(), 1);
}

TEST(VeskInstanceMng, AddingAgainMovesTheObjectToTheEnd)
{
    std::vector<std::string> log;
    ref_ptr<IGInstanceMng> mng(new VeskInstanceMng());
    ref_ptr<IGInstance> a(new Instance(&log, "A"));
    ref_ptr<IGInstance> b(new Instance(&log, "B"));
    mng->Add(a.Get());
    mng->Add(b.Get());
    // Adding A again terminates it and moves it behind B, so the entries read B, A.
    mng->Add(a.Get());
    EXPECT_EQ(log, std::vector<std::string>{"terminate A"});
    auto* impl = static_cast<VeskInstanceMng*>(mng.Get());
    EXPECT_EQ(impl->GetEntriesForTesting(), (std::list<IGInstance*>{b.Get(), a.Get()}));
}

// When the manager itself is destroyed, it releases its entries without calling Terminate, so the
// log shows only the release.
TEST(VeskInstanceMng, ReleasingTheManagerDropsEntriesWithoutTerminate)
{
    std::vector<std::string> log;
    {
        ref_ptr<IGInstanceMng> mng(new VeskInstanceMng());
        ref_ptr<IGInstance> a(new Instance(&log, "A"));
        mng->Add(a.Get());
    }
    EXPECT_EQ(log, std::vector<std::string>{"release A"});
}

} // namespace
