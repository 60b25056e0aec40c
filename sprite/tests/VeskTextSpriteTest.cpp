// The text sprite: mark-up into glyph records, kinsoku, layout, ruby, the
// typewriter and rendering. Glyphs come from a fake font whose every
// character is a 20 x 20 cell (ascent 16), so positions can be worked out by
// hand from the layout rules.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "kernel/IGCounter.h"
#include "kernel/IGInterfaceMng.h"
#include "kernel/VeskClassGuids.h"
#include "kernel/VeskInstanceGuids.h"
#include "sprite/FontStyleDesc.h"
#include "sprite/VeskFontMaker.h"
#include "sprite/VeskTextSprite.h"
#include "sprite/tests/FontTestEnv.h"
#include "sprite/tests/SceneFixture.h"
#include "sprite/tests/StubFont.h"
#include "tests/support/FakeCounter.h"

namespace {

constexpr HRESULT kFail = HRESULT(0x80004005u);

class CellFont final : public StubFont<CellFont> {
public:
    CellFont() : StubFont("cell", {20, 20}) {}
    int32_t advance = 20;
    // Requests for metrics alone (no image), as appending text makes them.
    int32_t metricsRequests = 0;
    HRESULT GetGlyphImage(int32_t code, IGBg** image, GlyphMetrics* metrics) override
    {
        if (!image)
            ++metricsRequests;
        if (code == 0x9887) // no character of its own
            return kFail;
        if (metrics)
            *metrics = {int16_t(advance), 20, 16, 0, int16_t(advance)};
        if (image)
            MakeImage(advance, 20, true, 0xFFFFFFFF).CopyTo(image);
        return S_OK;
    }
};

class VeskTextSpriteTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        maker = ref_ptr<VeskFontMaker>(new VeskFontMaker());
        font = ref_ptr<CellFont>(new CellFont());
        FontStyleDesc plain{};
        ReadFontStyle("<font>", &plain);
        maker->RegisterFont(GUID_DefaultTextFontSet, font.Get(), &plain);
        maker->RegisterFont(GUID_DefaultRubyFontSet, font.Get(), &plain);
        GetInterfaceMng()->SetInstance(INSTID_FontMakerFirst, maker.Get());
        counter = ref_ptr<FakeCounter>(new FakeCounter());
        GetInterfaceMng()->SetInstance(INSTID_SystemCounter, counter.Get());
        sprite = ref_ptr<VeskTextSprite>(new VeskTextSprite());
    }
    void TearDown() override
    {
        sprite = ref_ptr<VeskTextSprite>();
        GetInterfaceMng()->SetInstance(INSTID_FontMakerFirst, nullptr);
        GetInterfaceMng()->SetInstance(INSTID_SystemCounter, nullptr);
    }

    std::vector<int32_t> Flags() const
    {
        std::vector<int32_t> out;
        for (size_t i = 0; i < sprite->GetGlyphCount(); ++i)
            out.push_back(sprite->GetGlyph(i)->flags);
        return out;
    }
    std::vector<uint16_t> Codes() const
    {
        std::vector<uint16_t> out;
        for (size_t i = 0; i < sprite->GetGlyphCount(); ++i)
            out.push_back(sprite->GetGlyph(i)->code);
        return out;
    }
    // The left edge of every base character, in text order.
    std::vector<int32_t> Lefts() const
    {
        std::vector<int32_t> out;
        for (size_t i = 0; i < sprite->GetGlyphCount(); ++i) {
            const GlyphRecord* g = sprite->GetGlyph(i);
            if (!(g->flags & (GlyphLineBreak | GlyphRuby)))
                out.push_back(g->rect.left);
        }
        return out;
    }
    std::vector<int32_t> LineCounts() const
    {
        std::vector<int32_t> out;
        for (const LineRecord& l : sprite->GetLines())
            out.push_back(l.count);
        return out;
    }

    ref_ptr<VeskFontMaker> maker;
    ref_ptr<CellFont> font;
    ref_ptr<FakeCounter> counter;
    ref_ptr<VeskTextSprite> sprite;
};

TEST_F(VeskTextSpriteTest, MarkupBecomesGlyphRecords)
{
    struct Case {
        const char* name;
        const char* text;
        HRESULT hr;
        std::vector<uint16_t> codes;
        std::vector<int32_t> flags;
    };
    const Case cases[] = {
        {"ruby group", "<漢字=かんじ>", S_OK, {0x8ABF, 0x8E9A, 0x82A9, 0x82F1, 0x82B6},
         {0x2300, 0x1600, 0x0030, 0x0010, 0x0050}},
        {"full-width ruby tag", "＜字＝じ＞", S_OK, {0x8E9A, 0x82B6}, {0x0700, 0x0070}},
        {"ruby without separator", "<abc>d", S_OK, {'d'}, {0}},
        {"unclosed tag keeps what came before", "a<b", kFail, {'a'}, {0}},
        {"dangling backslash", "ab\\", kFail, {}, {}},
        {"backslash shows the bracket", "\\<x", S_OK, {'<', 'x'}, {0, 0}},
        {"trail 5C is no escape", "表―<#ff0000>x", S_OK, {0x955C, 0x815C, 'x'}, {0, 0x1000, 0}},
        {"line feed, carriage return skipped", "a\r\nb", S_OK, {'a', 0, 'b'}, {0, 1, 0}},
        {"kinsoku flags", "「。", S_OK, {0x8175, 0x8142}, {0x2000, 0x1000}},
        {"unknown code shows as the full-width space", "\x98\x87", S_OK, {0x8140}, {0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sprite->Clear();
        EXPECT_EQ(sprite->SetText(c.text), c.hr);
        EXPECT_EQ(Codes(), c.codes);
        EXPECT_EQ(Flags(), c.flags);
    }
    sprite->Clear();
    EXPECT_EQ(sprite->SetTextF("%d<%s=%s>", 7, "a", "b"), S_OK);
    EXPECT_EQ(Codes(), (std::vector<uint16_t>{'7', 'a', 'b'}));
    sprite->Clear();
    EXPECT_EQ(sprite->SetText("x<#ff0000>y<"), kFail);
    ASSERT_EQ(sprite->GetGlyphCount(), 2u);
    EXPECT_EQ(sprite->GetGlyph(1)->attribute->flags, 3);
}

TEST_F(VeskTextSpriteTest, ColourTags)
{
    struct Case {
        const char* name;
        const char* tag;
        int32_t flags;
        uint32_t word;
    };
    const Case cases[] = {
        {"six digits get alpha 255", "<#ff0000>", 3, ColorWordFromRGBA(0xFF0000FF)},
        {"eight digits", "<#ff000080>", 3, ColorWordFromRGBA(0xFF000080)},
        {"full-width", "＜＃00ff00＞", 3, ColorWordFromRGBA(0x00FF00FF)},
        {"seven digits change nothing", "<#fffffff>", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sprite->Clear();
        ASSERT_EQ(sprite->SetText((std::string("A") + c.tag + "B").c_str()), S_OK);
        ASSERT_EQ(sprite->GetGlyphCount(), 2u);
        EXPECT_EQ(sprite->GetGlyph(0)->attribute->flags, 0);
        const VeskTextAttrib& b = *sprite->GetGlyph(1)->attribute;
        EXPECT_EQ(b.flags, c.flags);
        if (c.flags) {
            EXPECT_EQ(b.bodyColor1, c.word);
        }
    }
    // Glyphs of one run share one attribute object.
    sprite->Clear();
    sprite->SetText("AB");
    EXPECT_EQ(sprite->GetGlyph(0)->attribute.Get(), sprite->GetGlyph(1)->attribute.Get());
}

TEST_F(VeskTextSpriteTest, LinesKinsokuAndJustify)
{
    struct Case {
        const char* name;
        int32_t width;
        const char* text;
        bool justify;
        std::vector<int32_t> counts;
        std::vector<int32_t> lefts;
    };
    const Case cases[] = {
        {"four of advance 20 in 100", 100, "abcde", false, {4, 1}, {0, 20, 40, 60, 0}},
        {"full stop never starts a line", 70, "あいう。", false, {2, 2}, {0, 20, 0, 20}},
        {"no allowed break: redone without kinsoku", 50, "。。。。。", false, {2, 2, 1}, {0, 20, 0, 20, 0}},
        {"justify spreads the spare width", 95, "abcde", true, {4, 1}, {0, 24, 48, 72, 0}},
        {"two line breaks leave no empty line", 200, "a\n\nb", false, {1, 0, 1}, {0, 0}},
        {"over-wide glyphs: no division by zero", 15, "ab", true, {0, 1, 1}, {0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sprite->Clear();
        sprite->SetJustify(c.justify);
        sprite->SetSize(c.width, 200);
        ASSERT_EQ(sprite->SetText(c.text), S_OK);
        ASSERT_EQ(sprite->Layout(), S_OK);
        EXPECT_EQ(LineCounts(), c.counts);
        EXPECT_EQ(Lefts(), c.lefts);
    }
    // The second line of "a\n\nb" starts one line (20 + gap 10) down.
    sprite->Clear();
    sprite->SetSize(200, 200);
    sprite->SetText("a\n\nb");
    sprite->Layout();
    EXPECT_EQ(sprite->GetGlyph(3)->rect.top, 30);

    // A width of 0 or below is refused.
    for (int32_t width : {0, -5}) {
        sprite->Clear();
        sprite->SetSize(width, 100);
        sprite->SetText("a");
        EXPECT_EQ(sprite->Layout(), kFail);
    }
}

TEST_F(VeskTextSpriteTest, RubyIsCentredAndScheduledMidway)
{
    sprite->SetSize(60, 200);
    sprite->SetMargins(0, 10, 0, 0);
    sprite->SetCharDelay(40);
    sprite->SetText("ab<cd=xy>");
    ASSERT_EQ(sprite->Layout(), S_OK);
    // "cd" would end at 80 > 60: the group moves to the next line whole.
    EXPECT_EQ(LineCounts(), (std::vector<int32_t>{2, 2}));
    const GlyphRecord* c = sprite->GetGlyph(2);
    const GlyphRecord* d = sprite->GetGlyph(3);
    const GlyphRecord* x = sprite->GetGlyph(4);
    const GlyphRecord* y = sprite->GetGlyph(5);
    EXPECT_EQ(c->rect.left, 0);
    EXPECT_EQ(d->rect.left, 20);
    EXPECT_EQ(x->rect.left, 0); // (40 + 0) / 2 - 40 / 2
    EXPECT_EQ(y->rect.left, 20);
    // Its baseline on the line's top edge: line 2 starts at 20 + 10.
    EXPECT_EQ(x->rect.top, 10 - 16 + 30);
    // Delay 40 per 20 pixels: 0, 40, 80, 120; ruby midway between c and d.
    EXPECT_EQ(sprite->GetGlyph(0)->startTime, 0);
    EXPECT_EQ(sprite->GetGlyph(1)->startTime, 40);
    EXPECT_EQ(c->startTime, 80);
    EXPECT_EQ(d->startTime, 120);
    EXPECT_EQ(x->startTime, 100);
    EXPECT_EQ(y->startTime, 100);
}

TEST_F(VeskTextSpriteTest, TypewriterFadesCharactersIn)
{
    sprite->SetSize(200, 100);
    sprite->SetEffector(nullptr, 100);
    sprite->SetText("ab");
    // The sprite's own clock reads 0 when it is made, and 0 means "not
    // started": the schedule starts at the first run a frame later.
    counter->time += 16;
    sprite->Run();
    EXPECT_FALSE(sprite->IsAllShown());
    counter->time += 50;
    sprite->Run();
    EXPECT_EQ(sprite->GetGlyph(0)->sprite->GetGlyphAlpha(), 127);
    EXPECT_TRUE(sprite->GetGlyph(1)->sprite->IsVisible());
    counter->time += 60;
    sprite->Run();
    EXPECT_TRUE(sprite->IsAllShown());
    EXPECT_EQ(sprite->GetGlyph(1)->sprite->GetGlyphAlpha(), 255);

    // Fade 0 and delay 0: shown once laid out.
    sprite->Clear();
    sprite->SetEffector(nullptr, 0);
    sprite->SetText("cd");
    sprite->Layout();
    EXPECT_TRUE(sprite->IsAllShown());
    sprite->Clear();
    sprite->SetCharDelay(40);
    sprite->SetText("ef");
    sprite->Layout();
    EXPECT_FALSE(sprite->IsAllShown());
    sprite->ShowAll();
    EXPECT_TRUE(sprite->IsAllShown());
}

TEST_F(VeskTextSpriteTest, EndPositionAndAutoSize)
{
    sprite->SetMargins(3, 4, 5, 6);
    sprite->Clear();
    EXPECT_EQ(sprite->GetTextEndPos()->x, 3);
    EXPECT_EQ(sprite->GetTextEndPos()->y, 4);
    sprite->SetSize(200, 100);
    sprite->SetText("ab");
    sprite->Layout();
    EXPECT_EQ(sprite->GetTextEndPos()->x, 40);
    EXPECT_EQ(sprite->GetTextEndPos()->y, 4);
    // A text ending in a line break ends at the start of the new line.
    sprite->SetText("\n");
    sprite->Layout();
    EXPECT_EQ(sprite->GetTextEndPos()->x, 3);
    EXPECT_EQ(sprite->GetTextEndPos()->y, 4 + 30);

    sprite->Clear();
    sprite->SetSize(0, 0);
    sprite->SetAutoSize(true, true);
    sprite->SetText("abc\nde");
    sprite->Layout();
    int32_t w = 0, h = 0;
    sprite->GetSize(&w, &h);
    EXPECT_EQ(w, 60 + 3 + 5);
    EXPECT_EQ(h, 20 + 10 + 20 + 4 + 6);
    EXPECT_TRUE(sprite->IsOverflowed());
}

// Every placed glyph has a glyph sprite, also past the sprite's box, unless
// a clip wholly hides what it draws; text far past a clip costs its
// records only. The font is asked once per distinct character, however
// long the text. Expected counts: 20-pixel cells (plain style, nothing
// drawn past them), four to a 100-pixel line (one ending at the edge moves
// on), lines 30 apart (height 20, gap 10), the sprite at (0, 0) unless
// moved.
TEST_F(VeskTextSpriteTest, GlyphsHiddenByAClipAloneHaveNoGlyphSprites)
{
    struct Case {
        const char* name;
        int32_t height;
        bool autoHeight;
        bool clipped;
        RECT clip;
        POINT at;
        size_t characters;
        size_t sprites;
    };
    const Case cases[] = {
        {"without a clip every glyph, past the box too", 40, false, false, {}, {0, 0}, 40, 40},
        {"every line of an auto-height sprite", 40, true, false, {}, {0, 0}, 40, 40},
        {"a sprite without a height", 0, false, false, {}, {0, 0}, 40, 40},
        {"a clip at the box: lines that reach into it", 40, false, true, {0, 0, 100, 40}, {0, 0}, 20000, 8},
        {"a line starting at the clip's bottom edge is out", 40, false, true, {0, 0, 100, 30}, {0, 0}, 20000, 4},
        {"a glyph starting at the clip's right edge is out", 40, false, true, {0, 0, 60, 40}, {0, 0}, 20000, 6},
        {"a clip over the middle of a moved sprite", 40, true, true, {0, 100, 100, 135}, {0, -500}, 20000, 8},
        {"a clip that shows nothing", 40, false, true, {0, 0, 0, 0}, {0, 0}, 400, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sprite = ref_ptr<VeskTextSprite>(new VeskTextSprite());
        sprite->SetSize(100, c.height);
        sprite->SetAutoSize(false, c.autoHeight);
        sprite->SetPosition(c.at.x, c.at.y, 0);
        if (c.clipped)
            sprite->SetClipRect(&c.clip);
        font->metricsRequests = 0;
        const std::string text(c.characters, 'a');
        ASSERT_EQ(sprite->SetText(text.c_str()), S_OK);
        EXPECT_EQ(font->metricsRequests, 1);
        ASSERT_EQ(sprite->Layout(), S_OK);
        ASSERT_EQ(sprite->GetGlyphCount(), c.characters);
        size_t sprites = 0;
        for (size_t i = 0; i < sprite->GetGlyphCount(); ++i)
            sprites += sprite->GetGlyph(i)->sprite.IsValid() ? 1 : 0;
        EXPECT_EQ(sprites, c.sprites);
        // Every record is placed: the last line ends the text.
        const int32_t lines = int32_t((c.characters + 3) / 4);
        EXPECT_EQ(sprite->GetGlyph(c.characters - 1)->rect.top, 30 * (lines - 1));
        EXPECT_TRUE(sprite->IsOverflowed());
    }
    // A clip moved later gives sprites to the glyphs it now shows and takes
    // them from those it hides.
    sprite = ref_ptr<VeskTextSprite>(new VeskTextSprite());
    sprite->SetSize(100, 40);
    const RECT top{0, 0, 100, 20};
    sprite->SetClipRect(&top);
    sprite->SetText("abcdefghijklmnopqrst");
    sprite->Layout();
    EXPECT_TRUE(sprite->GetGlyph(3)->sprite.IsValid());
    EXPECT_FALSE(sprite->GetGlyph(4)->sprite.IsValid());
    const RECT third{0, 60, 100, 80};
    sprite->SetClipRect(&third);
    sprite->Layout();
    EXPECT_FALSE(sprite->GetGlyph(3)->sprite.IsValid());
    EXPECT_TRUE(sprite->GetGlyph(8)->sprite.IsValid());
    EXPECT_TRUE(sprite->GetGlyph(11)->sprite.IsValid());
    EXPECT_FALSE(sprite->GetGlyph(12)->sprite.IsValid());
}

// How far a glyph's images reach past its cell counts: an edge of 3
// pixels and a blur of 4 by 2 draw up to 7 pixels left and right of the
// cell and 5 above and below it, so a glyph whose cell lies that close to
// a clip keeps its sprite, and one a pixel farther loses it.
TEST_F(VeskTextSpriteTest, AGlyphsEdgeAndBlurCountAsWhatItDraws)
{
    FontStyleDesc soft{};
    ReadFontStyle("<font><edge size=3 color=000000FF><blur x=4 y=2>", &soft);
    maker->RegisterFont(GUID_DefaultTextFontSet, font.Get(), &soft);
    struct Case {
        const char* name;
        RECT clip;
        bool kept;
    };
    // One glyph, its cell at (0, 0)..(20, 20).
    const Case cases[] = {
        {"the edge and blur reach 7 past the right side", {26, 0, 40, 20}, true},
        {"nothing reaches 8 past it", {27, 0, 40, 20}, false},
        {"5 below", {0, 24, 20, 40}, true},
        {"not 6", {0, 25, 20, 40}, false},
        {"7 left of it", {-20, 0, -6, 20}, true},
        {"5 above it", {0, -20, 20, -4}, true},
        {"not 6 above", {0, -20, 20, -5}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sprite = ref_ptr<VeskTextSprite>(new VeskTextSprite());
        sprite->SetSize(100, 40);
        sprite->SetClipRect(&c.clip);
        sprite->SetText("a");
        ASSERT_EQ(sprite->Layout(), S_OK);
        EXPECT_EQ(sprite->GetGlyph(0)->sprite.IsValid(), c.kept);
    }
}

// Characters placed out of sight keep their place in the typewriter's
// schedule, so the text still ends up all shown when its time is up.
TEST_F(VeskTextSpriteTest, TheTypewriterFinishesCharactersOutOfSight)
{
    sprite->SetSize(100, 20);
    const RECT box{0, 0, 100, 20};
    sprite->SetClipRect(&box);
    sprite->SetEffector(nullptr, 100);
    sprite->SetCharDelay(20);
    sprite->SetText("aaaaabbbbb");
    counter->time += 16;
    sprite->Run();
    EXPECT_FALSE(sprite->GetGlyph(4)->sprite.IsValid());
    // The tenth character starts at 9 * 20 ms and takes 100 ms to fade in.
    counter->time += 279;
    sprite->Run();
    EXPECT_FALSE(sprite->IsAllShown());
    counter->time += 1;
    sprite->Run();
    EXPECT_TRUE(sprite->IsAllShown());
}

TEST_F(VeskTextSpriteTest, RenderToImageLaysOutFirst)
{
    sprite->SetAutoSize(true, true);
    sprite->SetText("ab");
    ref_ptr<IGBg> image;
    ASSERT_EQ(sprite->RenderToImage(image.ReleaseAndGetAddressOf()), S_OK);
    int32_t w = 0, h = 0;
    image->GetSize(&w, &h);
    EXPECT_EQ(w, 40);
    EXPECT_EQ(h, 20);
    // The plain white cells, drawn at each glyph's rectangle.
    EXPECT_EQ(PixelsOf(image.Get()), std::vector<uint32_t>(40 * 20, 0xFFFFFFFF));
    EXPECT_FALSE(sprite->GetGlyph(0)->sprite->IsRealized());
}

} // namespace

namespace {

// A font that draws nothing for 'q'.
class NoQFont final : public StubFont<NoQFont> {
public:
    NoQFont() : StubFont("noq", {20, 20}) {}
    HRESULT GetGlyphImage(int32_t code, IGBg** image, GlyphMetrics* metrics) override
    {
        if (code == 'q')
            return kFail;
        if (metrics)
            *metrics = {20, 20, 16, 0, 20};
        if (image)
            MakeImage(20, 20, true, 0x80FFFFFF).CopyTo(image);
        return S_OK;
    }
};

TEST_F(VeskTextSpriteTest, SecondLayerFailsQuietlyForAGlyphItCannotDraw)
{
    constexpr GUID kGlowSet = {0x7A7A7A7A, 1, 2, {3, 4, 5, 6, 7, 8, 9, 10}};
    ref_ptr<NoQFont> noQ(new NoQFont());
    FontStyleDesc glow{};
    ReadFontStyle("<edge color=80304030 size=1><blur x=4 y=2>", &glow);
    maker->RegisterFont(kGlowSet, noQ.Get(), &glow);
    TextStyleDesc second;
    second.bodySet = kGlowSet;
    second.rubySet = kGlowSet;
    // As the windows do: styles, then the default attribute, then Clear
    // (runs compare attributes without the second style).
    sprite->SetRubyStyle(second);
    sprite->StoreDefaultAttrib();
    sprite->Clear();
    sprite->SetSize(200, 50);
    sprite->SetText("pq");
    ASSERT_EQ(sprite->GetGlyphCount(), 2u);
    ref_ptr<IGBg> image;
    EXPECT_EQ(sprite->RealizeBg(sprite->GetGlyph(0), 1, image.ReleaseAndGetAddressOf(), nullptr, nullptr), S_OK);
    EXPECT_EQ(sprite->RealizeBg(sprite->GetGlyph(1), 1, image.ReleaseAndGetAddressOf(), nullptr, nullptr), kFail);
    // The layout makes the glyph sprites.
    ASSERT_EQ(sprite->Layout(), S_OK);
    sprite->GetGlyph(0)->sprite->Realize();
    sprite->GetGlyph(1)->sprite->Realize();
    EXPECT_NE(sprite->GetGlyph(0)->sprite->GetSecondImage(), nullptr);
    EXPECT_EQ(sprite->GetGlyph(1)->sprite->GetSecondImage(), nullptr);
    EXPECT_NE(sprite->GetGlyph(1)->sprite->GetMainImage(), nullptr);
    // Without a second style there is no second layer at all.
    sprite->SetRubyStyle(TextStyleDesc());
    ref_ptr<VeskTextSprite> plain(new VeskTextSprite());
    plain->SetText("p");
    EXPECT_EQ(plain->RealizeBg(plain->GetGlyph(0), 1, image.ReleaseAndGetAddressOf(), nullptr, nullptr), kFail);
    sprite->Clear();
}

} // namespace

namespace {

// The text composed by a real root job: white cells, a red one after a
// colour tag, compared with flat rectangles painted here.
class TextGoldenFrameTest : public SceneTest {
protected:
    void SetUp() override
    {
        SceneTest::SetUp();
        maker = ref_ptr<VeskFontMaker>(new VeskFontMaker());
        font = ref_ptr<CellFont>(new CellFont());
        FontStyleDesc plain{};
        ReadFontStyle("<font>", &plain);
        maker->RegisterFont(GUID_DefaultTextFontSet, font.Get(), &plain);
        maker->RegisterFont(GUID_DefaultRubyFontSet, font.Get(), &plain);
        GetInterfaceMng()->SetInstance(INSTID_FontMakerFirst, maker.Get());
    }
    void TearDown() override
    {
        SceneTest::TearDown();
        GetInterfaceMng()->SetInstance(INSTID_FontMakerFirst, nullptr);
    }
    ref_ptr<VeskFontMaker> maker;
    ref_ptr<CellFont> font;
};

TEST_F(TextGoldenFrameTest, CellsAtTheirRectangles)
{
    ref_ptr<VeskTextSprite> text(new VeskTextSprite());
    text->SetPosition(10, 5, 0);
    text->SetSize(100, 60);
    text->SetMargins(2, 3, 0, 0);
    root->AddChild(text.Get(), 0);
    ASSERT_EQ(text->SetText("ab<#ff0000>c\nd"), S_OK);
    for (int i = 0; i < 3; ++i)
        Frame();
    ReferenceCanvas expected(kWidth, kHeight, 0);
    expected.Fill(12, 8, 52, 28, 0xFFFFFF);       // a, b
    expected.Fill(52, 8, 72, 28, 0xFF0000);       // c in red
    expected.Fill(12, 38, 32, 58, 0xFF0000);      // d on the next line (20 + gap 10)
    EXPECT_TRUE(FrameEquals(FrameImage(), expected));

    // New text after Clear: the old glyphs leave the frame.
    text->Clear();
    ASSERT_EQ(text->SetText("x"), S_OK);
    for (int i = 0; i < 3; ++i)
        Frame();
    ReferenceCanvas after(kWidth, kHeight, 0);
    after.Fill(12, 8, 32, 28, 0xFFFFFF);
    EXPECT_TRUE(FrameEquals(FrameImage(), after));
}

// Text past the sprite's box is drawn where nothing clips it; a clip cuts
// it, and the glyphs it hides wholly have no glyph sprite. Ten white cells
// in a 100 x 40 box at (10, 5), not justified: lines at 5, 35 and 65 of
// four, four and two cells; the third lies past the box.
TEST_F(TextGoldenFrameTest, TextPastItsBoxIsDrawnUnlessAClipHidesIt)
{
    struct Case {
        const char* name;
        bool clipped;
        RECT clip;   // in the root's coordinates, the sprite's parent
        int bottom;  // where the painted text ends
        size_t sprites;
    };
    const Case cases[] = {
        {"no clip: all three lines", false, {}, kHeight, 10},
        {"clipped to the box: the second line cut, the third hidden", true, {10, 5, 110, 45}, 45, 8},
        {"clipped above the second line", true, {10, 5, 110, 35}, 35, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ref_ptr<VeskTextSprite> text(new VeskTextSprite());
        text->SetPosition(10, 5, 0);
        text->SetSize(100, 40);
        text->SetJustify(false);
        if (c.clipped)
            text->SetClipRect(&c.clip);
        root->AddChild(text.Get(), 0);
        ASSERT_EQ(text->SetText("aaaaaaaaaa"), S_OK);
        for (int i = 0; i < 3; ++i)
            Frame();
        ReferenceCanvas expected(kWidth, kHeight, 0);
        expected.Fill(10, 5, 90, std::min(25, c.bottom), 0xFFFFFF);
        if (c.bottom > 35)
            expected.Fill(10, 35, 90, std::min(55, c.bottom), 0xFFFFFF);
        if (c.bottom > 65)
            expected.Fill(10, 65, 50, 85, 0xFFFFFF);
        EXPECT_TRUE(FrameEquals(FrameImage(), expected));
        size_t sprites = 0;
        for (size_t i = 0; i < text->GetGlyphCount(); ++i)
            sprites += text->GetGlyph(i)->sprite.IsValid() ? 1 : 0;
        EXPECT_EQ(sprites, c.sprites);
        text->Detach();
        Frame();
    }
}

// Nothing is drawn past the frame's edge: a long text running off the
// bottom of the 160 x 120 frame has glyph sprites only for the lines that
// reach into it, and shows what fits.
TEST_F(TextGoldenFrameTest, LinesPastTheFramesEdgeHaveNoGlyphSprites)
{
    ref_ptr<VeskTextSprite> text(new VeskTextSprite());
    text->SetPosition(0, 50, 0);
    text->SetSize(100, 40);
    text->SetJustify(false);
    root->AddChild(text.Get(), 0);
    ASSERT_EQ(text->SetText(std::string(20000, 'a').c_str()), S_OK);
    for (int i = 0; i < 3; ++i)
        Frame();
    // Lines at 50, 80 and 110 reach into the frame; the one at 140 does not.
    size_t sprites = 0;
    for (size_t i = 0; i < text->GetGlyphCount(); ++i)
        sprites += text->GetGlyph(i)->sprite.IsValid() ? 1 : 0;
    EXPECT_EQ(sprites, 12u);
    ReferenceCanvas expected(kWidth, kHeight, 0);
    for (int y : {50, 80, 110})
        expected.Fill(0, y, 80, std::min(y + 20, kHeight), 0xFFFFFF);
    EXPECT_TRUE(FrameEquals(FrameImage(), expected));
}

// A text sprite moving under a clip, as the history's lines scroll: each
// frame shows the glyphs that the clip lets through at the new place, those
// coming into sight included, as a sprite whose every glyph had a glyph
// sprite would. Twenty cells four to a line, the clip from 30 to 90.
TEST_F(TextGoldenFrameTest, GlyphsComingIntoAClipAreDrawnInTheSameFrame)
{
    ref_ptr<VeskTextSprite> text(new VeskTextSprite());
    text->SetAutoSize(false, true);
    text->SetSize(100, 1);
    text->SetJustify(false);
    root->AddChild(text.Get(), 0);
    const RECT clip{0, 30, 160, 90};
    text->SetClipRect(&clip);
    ASSERT_EQ(text->SetText(std::string(20, 'a').c_str()), S_OK);
    text->SetPosition(0, 80, 0);
    for (int i = 0; i < 3; ++i)
        Frame();
    for (int top = 80; top >= -80; top -= 7) {
        SCOPED_TRACE(top);
        text->SetPosition(0, top, 0);
        Frame();
        ReferenceCanvas expected(kWidth, kHeight, 0);
        for (int line = 0; line < 5; ++line) {
            const int y0 = std::max(top + 30 * line, 30), y1 = std::min(top + 30 * line + 20, 90);
            if (y0 < y1)
                expected.Fill(0, y0, 80, y1, 0xFFFFFF);
        }
        EXPECT_TRUE(FrameEquals(FrameImage(), expected));
    }
}

} // namespace
