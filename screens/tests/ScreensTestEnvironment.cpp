// The screens tests' process environment: the interface manager with the
// factories of every library the screens stand on, the stream manager
// published first, error boxes off. An environment set up before this one
// (another screen's) is left as it is.
#include <gtest/gtest.h>

#include "graphics/VeskBg.h"
#include "kernel/IGInterfaceMng.h"
#include "kernel/VeskClassGuids.h"
#include "kernel/VeskGlobals.h"
#include "kernel/VeskIfSingleton.h"
#include "kernel/VeskInstanceGuids.h"
#include "scenario/VeskScenario.h"
#include "secure/VeskSecureFactoryRows.h"
#include "sprite/IGFontMaker.h"
#include "sprite/VeskFont.h"
#include "sprite/VeskSpriteBg.h"
#include "storage/IGStreamMng.h"
#include "storage/VeskArchive2.h"

namespace {

class ScreensEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        if (GetInterfaceMng() != nullptr)
            return;
        m_owner = true;
        AddSecureFactoryRows();
        AddStorageFactoryRows();
        AddGraphicsFactoryRows();
        AddSpriteFactoryRows();
        AddFontFactoryRows();
        AddScenarioFactoryRows();
        CreateInterfaceMng();
        VeskIfSingleton<IGStreamMng>::GetOrCreate(CLSID_VeskStreamMng, CLSID_VeskStreamMng);
        VeskIfSingleton<IGFontMaker>::GetOrCreate(INSTID_FontMakerFirst, CLSID_VeskFontMaker);
        GlobalErrorReporter.enabled = false;
    }
    void TearDown() override
    {
        if (m_owner)
            ReleaseInterfaceMng();
    }

private:
    bool m_owner = false;
};

const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new ScreensEnvironment);

} // namespace
