// The factory rows of the font classes, and the application's default font
// sets.
#include "kernel/IGInterfaceMng.h"
#include "kernel/VeskApp.h"
#include "kernel/VeskClassGuids.h"
#include "kernel/VeskEngineFactoryTable.h"
#include "kernel/VeskFactory.h"
#include "kernel/VeskInstanceGuids.h"
#include "sprite/VeskFont.h"
#include "sprite/VeskFontMaker.h"
#include "sprite/VeskImageEffector.h"

namespace {

// The style of both default sets: white text in two colours with a black
// edge of alpha 127 in two colours (flags 0x3003).
FontStyleDesc DefaultStyle()
{
    FontStyleDesc style{};
    style.flags = 0x3003;
    style.textColor1 = ColorWordFromRGBA(0xFFFFFFFF);
    style.textColor2 = ColorWordFromRGBA(0xFFFFFFFF);
    style.edgeSize = 1;
    style.edgeColor1 = ColorWordFromRGBA(0x0000007F);
    style.edgeColor2 = ColorWordFromRGBA(0x0000007F);
    return style;
}

} // namespace

void RegisterDefaultFontSets(IUnknown* fontMaker)
{
    auto* maker = static_cast<IGFontMaker*>(fontMaker);
    ref_ptr<IGFont> text = CreateFontObject();
    ref_ptr<IGFont> ruby = CreateFontObject();
    if (text.IsValid())
        text->CreateFromFace(16, "ＭＳ Ｐゴシック", 4);
    if (ruby.IsValid())
        ruby->CreateFromFace(10, "ＭＳ Ｐゴシック", 4);
    const FontStyleDesc style = DefaultStyle();
    maker->RegisterFont(GUID_DefaultTextFontSet, text.Get(), &style);
    maker->RegisterFont(GUID_DefaultRubyFontSet, ruby.Get(), &style);
}

void AddFontFactoryRows()
{
    static const EngineFactoryRow rows[] = {
        {kRowVeskFont, &CLSID_VeskFont, &MakeEngineFactory<VeskFactory<VeskFont>>, nullptr},
        {kRowVeskFontMaker, &CLSID_VeskFontMaker, &MakeEngineFactory<VeskFactory<VeskFontMaker>>, nullptr},
        {kRowVeskImageEffector, &CLSID_VeskImageEffector, &MakeEngineFactory<VeskFactory<VeskImageEffector>>,
         nullptr},
    };
    AddEngineFactoryRows(rows, sizeof rows / sizeof rows[0]);
    SetDefaultFontSetsRegistrar(&RegisterDefaultFontSets);
}
