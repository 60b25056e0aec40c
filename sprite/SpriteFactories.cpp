// The sprite library's rows of the engine factory table.
#include "kernel/VeskClassGuids.h"
#include "kernel/VeskEngineFactoryTable.h"
#include "kernel/VeskFactory.h"
#include "sprite/VeskSceneFader.h"
#include "sprite/VeskSpriteBg.h"
#include "sprite/VeskSpriteBox.h"
#include "sprite/VeskSpriteEffector.h"

// Registers four sprite classes, each by its row constant, its class GUID and its factory maker.
// The table is static, and its length is taken from sizeof.
void AddSpriteFactoryRows()
{
    static const EngineFactoryRow rows[] = {
        {kRowVeskSpriteBg, &CLSID_VeskSpriteBg, &MakeEngineFactory<VeskFactory<VeskSpriteBg>>, nullptr},
        {kRowVeskSpriteBox, &CLSID_VeskSpriteBox, &MakeEngineFactory<VeskFactory<VeskSpriteBox>>, nullptr},
        {kRowVeskSpriteEffector, &CLSID_VeskSpriteEffector, &MakeEngineFactory<VeskFactory<VeskSpriteEffector>>, nullptr},
        {kRowVeskSceneFader, &CLSID_VeskSceneFader, &MakeEngineFactory<VeskFactory<VeskSceneFader>>, nullptr},
    };
    AddEngineFactoryRows(rows, sizeof(rows) / sizeof(rows[0]));
}

ref_ptr<VeskSpriteBg> CreateSpriteBg()
{
    ref_ptr<VeskSpriteBg> sprite;
    // The sprite is made through CLSID_VeskSpriteBg, the GUID that this file's rows pair with
    // VeskSpriteBg's factory. The returned pointer is whatever CreateInstance stored in it.
    CreateInstance(CLSID_VeskSpriteBg, &sprite);
    return sprite;
}

ref_ptr<VeskSpriteBox> CreateSpriteBox()
{
    ref_ptr<VeskSpriteBox> sprite;
    // Same as CreateSpriteBg, through CLSID_VeskSpriteBox.
    CreateInstance(CLSID_VeskSpriteBox, &sprite);
    return sprite;
}
