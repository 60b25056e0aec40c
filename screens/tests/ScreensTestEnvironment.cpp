// The screen tests' process environment: the interface manager with the
// factories of every library the game stands on (sound too), the stream manager
// published first, error boxes off.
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

class GameEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        AddSecureFactoryRows();
        AddStorageFactoryRows();
        AddGraphicsFactoryRows();
        AddSpriteFactoryRows();
        AddFontFactoryRows();
        AddScenarioFactoryRows();
        AddSoundFactoryRows();
        CreateInterfaceMng();
        // Published before anything asks for it: a container asked first
        // would keep its empty answer.
        VeskIfSingleton<IGStreamMng>::GetOrCreate(CLSID_VeskStreamMng, CLSID_VeskStreamMng);
        VeskIfSingleton<IGFontMaker>::GetOrCreate(INSTID_FontMakerFirst, CLSID_VeskFontMaker);
        GlobalErrorReporter.enabled = false;
    }
    void TearDown() override { ReleaseInterfaceMng(); }
};

const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new GameEnvironment);

} // namespace
