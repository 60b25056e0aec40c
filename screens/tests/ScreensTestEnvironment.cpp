// The screens tests' process environment: the interface manager with the
// factories of every library the screens stand on, the stream manager and
// the font maker published first, error boxes off.
#include <gtest/gtest.h>

#include "graphics/VeskBg.h"
#include "kernel/IGInterfaceMng.h"
#include "kernel/VeskClassGuids.h"
#include "kernel/VeskGlobals.h"
#include "kernel/VeskIfSingleton.h"
#include "kernel/VeskInstanceGuids.h"
#include "scenario/VeskScenario.h"
#include "secure/VeskSecureFactoryRows.h"
#include "sound/VeskPcmDevice.h"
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
        AddSecureFactoryRows();
        AddStorageFactoryRows();
        AddGraphicsFactoryRows();
        AddSpriteFactoryRows();
        AddFontFactoryRows();
        AddSoundFactoryRows();
        AddScenarioFactoryRows();
        CreateInterfaceMng();
        VeskIfSingleton<IGStreamMng>::GetOrCreate(CLSID_VeskStreamMng, CLSID_VeskStreamMng);
        VeskIfSingleton<IGFontMaker>::GetOrCreate(INSTID_FontMakerFirst, CLSID_VeskFontMaker);
        GlobalErrorReporter.enabled = false;
    }
    void TearDown() override { ReleaseInterfaceMng(); }
};

const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new ScreensEnvironment);

} // namespace
