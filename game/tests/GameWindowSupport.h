// Shared pieces of the game window tests: flat-colour pictures with their
// pattern and layer info written as PGX files into the harness's data
// folder, a real font registered under a game font set, and a finder for a
// window a modal call made on the root job.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "director/harness/DirectorHarness.h"
#include "graphics/VeskPGXSaver.h"
#include "kernel/IGInterfaceMng.h"
#include "game/GameFontSets.h"
#include "kernel/VeskClassGuids.h"
#include "kernel/VeskRootJob.h"
#include "sprite/FontStyleDesc.h"
#include "sprite/IGFont.h"
#include "sprite/VeskFontMaker.h"
#include "kernel/VeskIfSingleton.h"
#include "kernel/VeskInstanceGuids.h"
#include "sprite/tests/SpriteTestSupport.h"
#include "storage/VeskMemStream.h"

struct PictureLayer {
    const char* name;
    RECT rect;
    int index = 0;
    const char* option = nullptr;
};

// A w x h picture of one opaque colour (0xRRGGBB) with num patterns side by
// side (each pattern may get its own colour) and the given layer entries.
inline void WriteGamePicture(DirectorHarness& harness, const std::string& path, int32_t w, int32_t h,
                             std::vector<uint32_t> patternColours, const std::vector<PictureLayer>& layers)
{
    ref_ptr<IGBg> image = MakeImage(w, h, false, 0xFF000000u);
    const int32_t num = int32_t(patternColours.size());
    const int32_t pw = w / num;
    for (int32_t i = 0; i < num; ++i) {
        RECT r{pw * i, 0, pw * (i + 1), h};
        image->Fill(0xFF000000u | patternColours[size_t(i)], &r);
    }
    ref_ptr<IGCDBNode> info = NewNode();
    SetPatterns(info.Get(), pw, h, num);
    for (const auto& layer : layers)
        SetLayerEntry(info.Get(), layer.name, layer.index, layer.rect, layer.option);
    AttachInfo(image.Get(), info.Get());
    ref_ptr<VeskPGXSaver> saver(new VeskPGXSaver());
    ref_ptr<VeskMemStream> out(new VeskMemStream());
    ASSERT_TRUE(SUCCEEDED(saver->Save(out.Get(), image.Get())));
    std::vector<uint8_t> bytes(out->GetSize());
    out->Seek(0);
    out->Read(bytes.data(), uint32_t(bytes.size()));
    ASSERT_TRUE(harness.WriteDataFile(path, bytes.data(), bytes.size()));
}

// A fresh font maker published for the test's lifetime.
class ScopedFontMaker {
public:
    ScopedFontMaker() : m_maker(new VeskFontMaker())
    {
        VeskIfSingleton<IGFontMaker>::Set(INSTID_FontMakerFirst, m_maker.Get());
    }
    ~ScopedFontMaker() { VeskIfSingleton<IGFontMaker>::Set(INSTID_FontMakerFirst, nullptr); }
    ScopedFontMaker(const ScopedFontMaker&) = delete;
    ScopedFontMaker& operator=(const ScopedFontMaker&) = delete;
    VeskFontMaker* Get() { return m_maker.Get(); }

private:
    ref_ptr<VeskFontMaker> m_maker;
};

// "ＭＳ ゴシック" at height (scale 4) registered under set with one plain
// colour (0xRRGGBBAA as the style writes it).
inline ref_ptr<IGFont> RegisterPlainSet(const GUID& set, int32_t height, const char* colour)
{
    ref_ptr<IGFont> font;
    EXPECT_EQ(CreateInstance(CLSID_VeskFont, &font), S_OK);
    EXPECT_EQ(font->CreateFromFace(height, "ＭＳ ゴシック", 4), S_OK);
    const std::string style = std::string("<font color=") + colour + ">";
    EXPECT_EQ(ParseFontStyle(set, font.Get(), style.c_str()), S_OK);
    return font;
}

// Every game font set and the engine's default sets on one "ＭＳ ゴシック"
// 24 font in one plain colour (ruby sets on a 10 font); the glow sets draw
// nothing. The text sprite refuses sets no one registered.
inline std::vector<ref_ptr<IGFont>> RegisterAllTextSets(const char* colour)
{
    ref_ptr<IGFont> text;
    ref_ptr<IGFont> ruby;
    EXPECT_EQ(CreateInstance(CLSID_VeskFont, &text), S_OK);
    EXPECT_EQ(CreateInstance(CLSID_VeskFont, &ruby), S_OK);
    EXPECT_EQ(text->CreateFromFace(24, "ＭＳ ゴシック", 4), S_OK);
    EXPECT_EQ(ruby->CreateFromFace(10, "ＭＳ ゴシック", 4), S_OK);
    const std::string plain = std::string("<font color=") + colour + ">";
    const char* clear = "<font color=00000000>";
    auto reg = [&](const GUID& set, IGFont* font, const char* style) {
        EXPECT_EQ(ParseFontStyle(set, font, style), S_OK);
    };
    reg(GUID_DefaultTextFontSet, text.Get(), plain.c_str());
    reg(GUID_DefaultRubyFontSet, ruby.Get(), plain.c_str());
    for (const GUID* set : kGameFontSets) {
        const bool isRuby = set == &GUID_RubySetNarration || set == &GUID_RubySetHero ||
                            set == &GUID_RubySetHeroineA || set == &GUID_RubySetHeroineB ||
                            set == &GUID_RubySetAtMark || set == &GUID_RubySetOther ||
                            set == &GUID_RubySetViewpoint3 || set == &GUID_RubySetViewpoint4 || set == &GUID_GlowSetRuby;
        const bool isGlow = set == &GUID_GlowSetBody || set == &GUID_GlowSetRuby;
        reg(*set, isRuby ? ruby.Get() : text.Get(), isGlow ? clear : plain.c_str());
    }
    return {text, ruby};
}

// The first job of type T among the root job's children, or null.
template <class T>
T* FindOnRoot(DirectorHarness& harness)
{
    VeskRootJob* root = harness.Root();
    T* found = nullptr;
    JobEnum it = root->BeginChildren();
    while (VeskJob* job = root->NextChild(it))
        if (found == nullptr)
            found = dynamic_cast<T*>(job);
    root->EndChildren(it);
    return found;
}
