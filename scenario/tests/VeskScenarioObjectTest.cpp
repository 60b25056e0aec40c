// The scenario player as an object: its factory and its reference count.
#include <gtest/gtest.h>

#include "kernel/IGInterfaceMng.h"
#include "kernel/VeskClassGuids.h"
#include "kernel/ref_ptr.h"
#include "scenario/VeskScenario.h"

TEST(VeskScenario, FactoryMakesANewPlayerForEveryRequest)
{
    RegisterScenarioFactory();
    ref_ptr<IGScPlayer> a;
    ref_ptr<IGScPlayer> b;
    ASSERT_EQ(CreateInstance(CLSID_VeskScenario, &a), S_OK);
    ASSERT_EQ(CreateInstance(CLSID_VeskScenario, &b), S_OK);
    EXPECT_NE(a.Get(), b.Get());
    void* out = nullptr;
    EXPECT_EQ(a->QueryInterface(CLSID_VeskScenario, &out), VESK_E_FAIL);
    EXPECT_EQ(out, nullptr);
}
