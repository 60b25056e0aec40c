// The one global environment of the director tests: the factories of every
// library the director stands on and the interface manager; error boxes are
// answered and recorded by the tests that look for them.
#pragma once

#include <gtest/gtest.h>

#include "graphics/VeskBg.h"
#include "kernel/IGInterfaceMng.h"
#include "kernel/VeskGlobals.h"
#include "secure/VeskSecureFactoryRows.h"
#include "sound/VeskPcmDevice.h"
#include "sprite/VeskFont.h"
#include "sprite/VeskSpriteBg.h"
#include "storage/VeskArchive2.h"

class DirectorEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        AddSecureFactoryRows();
        AddStorageFactoryRows();
        AddGraphicsFactoryRows();
        AddSpriteFactoryRows();
        AddFontFactoryRows();
        AddSoundFactoryRows();
        CreateInterfaceMng();
        GlobalErrorReporter.enabled = false;
    }
    void TearDown() override { ReleaseInterfaceMng(); }
};
