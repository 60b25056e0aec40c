// The scenario tests' process environment: the interface manager with the
// factories of storage, graphics and the scenario player; message boxes off.
#include <gtest/gtest.h>

#include "graphics/VeskBg.h"
#include "kernel/IGInterfaceMng.h"
#include "kernel/VeskClassGuids.h"
#include "kernel/VeskIfSingleton.h"
#include "kernel/VeskGlobals.h"
#include "scenario/VeskScenario.h"
#include "secure/VeskSecureFactoryRows.h"
#include "storage/IGStreamMng.h"
#include "storage/VeskArchive2.h"

namespace {

class ScenarioEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        AddSecureFactoryRows();
        AddStorageFactoryRows();
        AddGraphicsFactoryRows();
        AddScenarioFactoryRows();
        CreateInterfaceMng();
        // Published before anything asks for it: a container that was asked
        // first would keep its empty answer.
        VeskIfSingleton<IGStreamMng>::GetOrCreate(CLSID_VeskStreamMng, CLSID_VeskStreamMng);
        GlobalErrorReporter.enabled = false;
    }
    void TearDown() override { ReleaseInterfaceMng(); }
};

const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new ScenarioEnvironment);

}  // namespace
