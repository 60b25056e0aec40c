// Font styles, the font maker (sets, cache, styled glyphs, font list), the
// gradient blend and the image effector. Expected pixels come from the
// blend's formula worked by hand or from small painters written here.
#include <gtest/gtest.h>

#include <cstring>

#include "graphics/IGBg.h"
#include "kernel/IGInterfaceMng.h"
#include "kernel/VeskClassGuids.h"
#include "kernel/VeskIfSingleton.h"
#include "kernel/VeskInstanceGuids.h"
#include "sprite/FontStyleDesc.h"
#include "sprite/GlyphGradient.h"
#include "sprite/VeskFont.h"
#include "sprite/VeskFontMaker.h"
#include "sprite/VeskImageEffector.h"
#include "sprite/tests/FontTestEnv.h"

namespace {

// The standard E_FAIL code, compared with the failure returns of the maker and the parser.
constexpr HRESULT kFail = HRESULT(0x80004005u);
// A set key used only by these tests for registrations and stored styles.
constexpr GUID kSetA = {0x11111111, 0x2222, 0x3333, {1, 2, 3, 4, 5, 6, 7, 8}};

// A font whose every code is an opaque w x h block; counts its renders.
class FakeFont final : public VeskCountWord<FakeFont, IGFont> {
public:
    FakeFont(int32_t w, int32_t h) : m_w(w), m_h(h) {}
    // This counts only the calls that ask for an image. Metrics-only lookups leave it unchanged,
    // so tests use it to tell cache hits from new renders.
    int renders = 0;
    HRESULT CreateFromFace(int32_t, const char*, int32_t) override { return S_OK; }
    HRESULT CreateFromLogFont(int32_t, const LOGFONTA*, int32_t) override { return S_OK; }
    HRESULT LoadFontFile(IGStream*) override { return kFail; }
    HRESULT LoadFontFile(const char*) override { return kFail; }
    void Reset() override {}
    const SIZE* GetCellSize() override { return &m_cell; }
    bool CanRender(int32_t) override { return true; }
    bool IsReady() override { return true; }
    const char* GetFaceName() override { return "fake"; }
    HRESULT SetGaiji(uint16_t, IGBg*, const GlyphMetrics*) override { return S_OK; }
    HRESULT SaveFontFile(const char*, bool) override { return kFail; }
    HRESULT GetGlyphImage(int32_t code, IGBg** image, GlyphMetrics* metrics) override
    {
        // 0xFFFF is the one code that fails, so tests can check that a glyph failure is passed
        // through the maker.
        if (code == 0xFFFF)
            return kFail;
        // Metrics come from the block size, and the advance the tests read back equals the width
        // (6 or 7).
        if (metrics)
            *metrics = {int16_t(m_w), int16_t(m_h), int16_t(m_h - 2), 0, int16_t(m_w)};
        if (image) {
            ++renders;
            // Each image request hands out a new opaque white block of w x h through the out
            // pointer.
            MakeImage(m_w, m_h, true, 0xFFFFFFFF).CopyTo(image);
        }
        return S_OK;
    }
    HRESULT GetGlyphBits(int32_t, IGBuffer**, GlyphMetrics*) override { return kFail; }

private:
    int32_t m_w, m_h;
    // Every fake reports this zero cell size.
    SIZE m_cell = {0, 0};
};

// Parses a style and fails the current test, naming the text, when the parse fails. It returns the
// description either way.
FontStyleDesc Style(const char* text)
{
    FontStyleDesc s;
    EXPECT_TRUE(ReadFontStyle(text, &s)) << text;
    return s;
}

TEST(ParseFontStyle, StyleGrammarTable)
{
    struct Case {
        const char* name;
        const char* style;
        FontStyleDesc desc;
    };
    // Each expected description starts value-initialised, so the fields a style leaves alone stay
    // zero for the whole-struct memcmp below.
    FontStyleDesc red{};
    // One colour sets flag 0x1 and fills both text colours with the same word.
    red.flags = 0x1;
    red.textColor1 = red.textColor2 = 0x800000FF; // bytes FF 00 00 80
    FontStyleDesc gradient{};
    // A second colour adds 0x2. Stored words are the written hex in reversed byte order: A5AAC5FF
    // becomes 0xFFC5AAA5.
    gradient.flags = 0x3;
    gradient.textColor1 = 0xFFFFFFFF;
    gradient.textColor2 = 0xFFC5AAA5;
    FontStyleDesc shadow{};
    // A shadow tag sets 0x10, and the shadow colour defaults when none is written.
    shadow.flags = 0x10;
    shadow.shadowDx = -2;
    shadow.shadowColor1 = shadow.shadowColor2 = 0x7F000000; // black, alpha 127
    FontStyleDesc edge{};
    // A bare edge sets only 0x1000 and its default colour, and leaves the size at 0.
    edge.flags = 0x1000;
    edge.edgeColor1 = edge.edgeColor2 = 0x7F000000;
    FontStyleDesc glow{};
    // An edge with a blur gives 0x11000, and 80304030 is stored as 0x30403080.
    glow.flags = 0x11000;
    glow.edgeSize = 1;
    glow.edgeColor1 = glow.edgeColor2 = 0x30403080;
    glow.blurX = 4;
    glow.blurY = 2;
    // The last font tag replaces the earlier black one, and a bare font tag means white. The
    // unknown tag changes nothing.
    FontStyleDesc later{};
    later.flags = 0x1;
    later.textColor1 = later.textColor2 = 0xFFFFFFFF;
    // A colour word that is not hex leaves the white default.
    FontStyleDesc badHex{};
    badHex.flags = 0x1;
    badHex.textColor1 = badHex.textColor2 = 0xFFFFFFFF;
    FontStyleDesc wraps{};
    // shadow2 sets 0x100 and the blur sets 0x10000. The value 4294967295 is kept modulo 2^32.
    wraps.flags = 0x10100;
    wraps.shadow2Dx = -1; // 4294967295 wraps to -1
    wraps.shadow2Color1 = wraps.shadow2Color2 = 0x7F000000;
    wraps.blurX = 1;
    const Case cases[] = {
        {"red at alpha 128", "<font color=FF000080>", red},
        {"two text colours", "<font color=FFFFFFFF color2=A5AAC5FF>", gradient},
        {"shadow defaults", "<shadow dx=-2>", shadow},
        {"bare edge", "<edge>", edge},
        {"glow", "<edge color=80304030 size=1><blur x=4 y=2>", glow},
        {"later tag wins, unknown ignored", "<font color=00000000><x a=1><font>", later},
        {"colour not hexadecimal", "<font color=zz>", badHex},
        {"numbers wrap at 32 bits", "<shadow2 dx=4294967295><blur x=1>", wraps},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const FontStyleDesc got = Style(c.style);
        EXPECT_EQ(std::memcmp(&got, &c.desc, sizeof got), 0);
    }
    FontStyleDesc none;
    // Text that does not open with '<' is rejected, and so is empty text.
    EXPECT_FALSE(ReadFontStyle("font color=1", &none));
    EXPECT_FALSE(ReadFontStyle("", &none));
    // Converts the stored word back to ARGB: alpha goes to the top byte, then the written red,
    // green and blue.
    EXPECT_EQ(ArgbFromColorWord(red.textColor1), 0x80FF0000u);
}

// The free parser reaches the maker through the singleton under INSTID_FontMakerFirst and stores
// the parsed style for the set. The singleton is cleared at the end so that later tests do not see
// this maker.
TEST(ParseFontStyle, RegistersWithTheFontMakerService)
{
    ref_ptr<IGFontMaker> maker;
    ASSERT_EQ(CreateInstance(CLSID_VeskFontMaker, &maker), S_OK);
    VeskIfSingleton<IGFontMaker>::Set(INSTID_FontMakerFirst, maker.Get());
    EXPECT_EQ(ParseFontStyle(kSetA, nullptr, "<font><edge size=2>"), S_OK);
    FontStyleDesc style{};
    ASSERT_EQ(maker->GetFontInfo(kSetA, nullptr, &style), S_OK);
    EXPECT_EQ(style.edgeSize, 2);
    // An unclosed tag makes the whole call fail.
    EXPECT_EQ(ParseFontStyle(kSetA, nullptr, "<font"), kFail);
    VeskIfSingleton<IGFontMaker>::Set(INSTID_FontMakerFirst, nullptr);
}

TEST(GradientOverPixel, StraightAlphaOverWorkedByHand)
{
    struct Case {
        const char* name;
        uint32_t d, s, m, out;
    };
    const Case cases[] = {
        // sa = (129 * 255) >> 8 = 128, u = 128, alpha 255; red = 128 * 257 >> 8.
        {"half white over opaque black", 0xFF000000, 0x80FFFFFF, 255, 0xFF808080},
        {"opaque over transparent", 0x00000000, 0xFF123456, 255, 0xFF123456},
        {"nothing over nothing stays", 0x00ABCDEF, 0x00FFFFFF, 255, 0x00ABCDEF},
        // sa = (256 * 64) >> 8 = 64; over alpha 0 the colour comes back whole.
        {"quarter coverage over transparent", 0x00000000, 0xFF204060, 64, 0x40204060},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // d is the destination pixel, s the ARGB source and m the coverage from 0 to 255.
        EXPECT_EQ(GradientOverPixel(c.d, c.s, c.m), c.out);
    }
}

TEST(GradientBlend, RowsRunFromColourOneTowardColourTwo)
{
    // 16 opaque rows of white to A5AAC5: red steps by (0xA5 - 0xFF) * 128 / 16.
    ref_ptr<IGBg> glyph = MakeImage(3, 16, true, 0xFFFFFFFF);
    ref_ptr<IGBg> image = MakeImage(3, 16, true, 0);
    // Only column 0 of each row is checked, and the expected colour steps in units of 1/128. For
    // row 1, red is (32640 - 720) / 128 = 249, that is 0xF9.
    GlyphOverGradient(image.Get(), 0, 0, glyph.Get(), 0xFFFFFFFF, 0xFFA5AAC5);
    const std::vector<uint32_t> px = PixelsOf(image.Get());
    for (int32_t row = 0; row < 16; ++row) {
        const uint32_t r = uint32_t(255 * 128 + row * ((0xA5 - 0xFF) * 128 / 16)) / 128;
        const uint32_t g = uint32_t(255 * 128 + row * ((0xAA - 0xFF) * 128 / 16)) / 128;
        const uint32_t b = uint32_t(255 * 128 + row * ((0xC5 - 0xFF) * 128 / 16)) / 128;
        EXPECT_EQ(px[size_t(row) * 3], 0xFF000000 | r << 16 | g << 8 | b) << row;
    }
    // Row 0 is colour one exactly.
    EXPECT_EQ(px[0], 0xFFFFFFFFu);
    // A source without rows draws nothing; drawing is clipped to the image.
    const uint8_t mask[4] = {255, 255, 255, 255};
    ref_ptr<IGBg> small = MakeImage(2, 2, true, 0);
    // A mask of zero rows draws nothing, and so does the rectangle of height 0 on the next line.
    MaskOverGradient(small.Get(), 0, 0, mask, 2, 0, 0xFFFFFFFF, 0xFFFFFFFF);
    RectOverGradient(small.Get(), 0, 0, 5, 0, 0xFFFFFFFF, 0xFFFFFFFF);
    // A 2 x 2 mask at (1, -1) is clipped to the image, so only its lower left cell lands, at index
    // 1.
    MaskOverGradient(small.Get(), 1, -1, mask, 2, 2, 0xFF0000FF, 0xFF0000FF);
    EXPECT_EQ(PixelsOf(small.Get()), (std::vector<uint32_t>{0, 0xFF0000FF, 0, 0}));
}

TEST(VeskFontMaker, StyleMarginsAndStyledGlyphs)
{
    // The output grows by twice the edge plus the blur on each axis: 10 + 2 x 5 = 20 and 12 + 2 x
    // 3 = 18. The glyph cell starts at (1 + 4, 1 + 2) = (5, 3) and ends at (15, 15).
    VeskFontMaker maker;
    // Edge 1 plus a blur of 4 and 2 on a 10 x 12 glyph.
    const FontStyleDesc glow = Style("<edge color=80304030 size=1><blur x=4 y=2>");
    ref_ptr<IGBg> glyph = MakeImage(10, 12, true, 0xFFFFFFFF);
    ref_ptr<IGBg> out;
    RECT cell{};
    ASSERT_EQ(maker.CreateStyledGlyph(glyph.Get(), &glow, out.ReleaseAndGetAddressOf(), &cell), S_OK);
    int32_t w = 0, h = 0;
    out->GetSize(&w, &h);
    EXPECT_EQ(w, 20);
    EXPECT_EQ(h, 18);
    EXPECT_EQ(cell.left, 5);
    EXPECT_EQ(cell.top, 3);
    EXPECT_EQ(cell.right, 15);
    EXPECT_EQ(cell.bottom, 15);
    // The same picture painted here: the 12 x 14 edge ring block at (4, 2),
    // no text, then two box blurs of (2, 1, 2, 1).
    ref_ptr<IGBg> expected = MakeImage(20, 18, true, 0);
    // The edge block is the glyph at (5, 3) grown by 1 on each side. 0x30803040 is the stored word
    // 0x30403080 in ARGB order.
    RectOverGradient(expected.Get(), 4, 2, 12, 14, 0x30803040, 0x30803040);
    // The blur of 4 and 2 is matched here by two passes of Blur(2, 1, 2, 1).
    expected->Blur(2, 1, 2, 1, nullptr);
    expected->Blur(2, 1, 2, 1, nullptr);
    EXPECT_EQ(PixelsOf(out.Get()), PixelsOf(expected.Get()));
    SIZE size = {10, 12};
    RECT margins{};
    // Unlike the cell above, whose left of 5 includes the blur, these margins give a left of only
    // 1.
    maker.GetStyleMargins(&size, &glow, &margins);
    EXPECT_EQ(margins.left, 1);
    EXPECT_EQ(margins.right, 11);

    // Edge 1 and shadow (1, 1) on one opaque pixel: margins 1, 1, 2, 2; the
    // shadow is the dilated 3 x 3 block moved one pixel, under the edge.
    const FontStyleDesc shadowed = Style("<font color=FF0000FF><edge size=1 color=00FF00FF><shadow dx=1 dy=1 color=0000FFFF>");
    ref_ptr<IGBg> dot = MakeImage(1, 1, true, 0xFFFFFFFF);
    ASSERT_EQ(maker.CreateStyledGlyph(dot.Get(), &shadowed, out.ReleaseAndGetAddressOf(), &cell), S_OK);
    out->GetSize(&w, &h);
    EXPECT_EQ(w, 4);
    EXPECT_EQ(h, 4);
    EXPECT_EQ(cell.left, 1);
    EXPECT_EQ(cell.top, 1);
    // Rows of four: the red text at (1, 1), the green edge ring around it, and the blue shadow
    // showing only where the moved block is not under the ring.
    const uint32_t E = 0xFF00FF00, S = 0xFF0000FF, T = 0xFFFF0000;
    EXPECT_EQ(PixelsOf(out.Get()), (std::vector<uint32_t>{E, E, E, 0, E, T, E, S, E, E, E, S, 0, S, S, S}));
}

TEST(VeskFontMaker, SetsAndTheGlyphCache)
{
    VeskFontMaker maker;
    ref_ptr<FakeFont> first(new FakeFont(6, 8));
    ref_ptr<FakeFont> second(new FakeFont(7, 8));
    const FontStyleDesc plain = Style("<font>");
    GlyphMetrics m{};
    RECT cell{};
    // A set with no registration fails.
    EXPECT_EQ(maker.GetFont('A', kSetA, nullptr, &cell, &m), kFail); // not registered

    maker.RegisterFont(kSetA, first.Get(), &plain);
    ref_ptr<IGBg> image;
    ASSERT_EQ(maker.GetFont('A', kSetA, image.ReleaseAndGetAddressOf(), &cell, &m), S_OK);
    // The second lookup of 'A' comes from the cache, so the font renders only once.
    ASSERT_EQ(maker.GetFont('A', kSetA, image.ReleaseAndGetAddressOf(), &cell, &m), S_OK);
    EXPECT_EQ(first->renders, 1); // the second came from the cache
    EXPECT_EQ(m.advance, 6);
    // Metrics alone are not cached and draw nothing.
    ASSERT_EQ(maker.GetFont('B', kSetA, nullptr, &cell, &m), S_OK);
    EXPECT_EQ(first->renders, 1);
    EXPECT_EQ(maker.GetFont(0xFFFF, kSetA, nullptr, &cell, &m), kFail);

    // A new registration of the GUID gets a new number: the old glyph is
    // not served for it.
    maker.RegisterFont(kSetA, second.Get(), &plain);
    ASSERT_EQ(maker.GetFont('A', kSetA, image.ReleaseAndGetAddressOf(), &cell, &m), S_OK);
    EXPECT_EQ(second->renders, 1);
    EXPECT_EQ(m.advance, 7);

    // With 1000 entries, the 1001st distinct glyph pushes out the oldest.
    EXPECT_EQ(maker.GetCacheCapacity(), 1000);
    // After this loop, code 1001 must still be cached and code 1 must have been pushed out.
    for (int32_t code = 1; code <= 1001; ++code)
        maker.GetFont(code, kSetA, image.ReleaseAndGetAddressOf(), nullptr, nullptr);
    image = ref_ptr<IGBg>();
    const int before = second->renders;
    maker.GetFont(1001, kSetA, image.ReleaseAndGetAddressOf(), nullptr, nullptr);
    EXPECT_EQ(second->renders, before);
    maker.GetFont(1, kSetA, image.ReleaseAndGetAddressOf(), nullptr, nullptr);
    EXPECT_EQ(second->renders, before + 1);

    // ClearCache empties the entries but keeps the capacity, so 1001 has to be rendered again.
    maker.ClearCache();
    EXPECT_EQ(maker.GetCacheCapacity(), 1000);
    maker.GetFont(1001, kSetA, image.ReleaseAndGetAddressOf(), nullptr, nullptr);
    EXPECT_EQ(second->renders, before + 2);

    ref_ptr<IGFont> font;
    FontStyleDesc style{};
    // GetFontInfo returns the latest registration's font, and after UnregisterFont the set is
    // unknown.
    ASSERT_EQ(maker.GetFontInfo(kSetA, font.ReleaseAndGetAddressOf(), &style), S_OK);
    EXPECT_EQ(font.Get(), second.Get());
    maker.UnregisterFont(kSetA);
    EXPECT_EQ(maker.GetFontInfo(kSetA, nullptr, &style), kFail);
}

TEST(VeskFontMaker, FontListAndDefaultSets)
{
    VeskFontMaker maker;
    // The list exists once the maker is built, and each face node carries isfixed and height
    // entries.
    IGCDBNode* gothic = maker.GetFontList()->GetNode("fontlist/ＭＳ ゴシック");
    ASSERT_NE(gothic, nullptr);
    EXPECT_EQ(gothic->GetOrCreateLong("isfixed")->Get(), 1);
    EXPECT_EQ(gothic->GetOrCreateLong("height")->Get(), 16);
    EXPECT_NE(maker.GetFontList()->GetNode("fontlist/IPAPGothic"), nullptr);
    // Vertical-writing names are left out.
    ENUMLOGFONTEXA vertical{};
    std::strcpy(vertical.elfFullName, "@Vertical");
    TEXTMETRICA tm{};
    // A name starting with '@' returns 1 and adds no node. With a zero context instead of the
    // maker, the call returns 0.
    EXPECT_EQ(VeskFontMaker::EnumFontProc(&vertical.elfLogFont, &tm, 0, reinterpret_cast<intptr_t>(&maker)), 1);
    EXPECT_EQ(maker.GetFontList()->GetNode("fontlist/@Vertical"), nullptr);
    EXPECT_EQ(VeskFontMaker::EnumFontProc(&vertical.elfLogFont, &tm, 0, 0), 0);

    // Both default sets get the same style and face, and differ only in cell height: 16 for text
    // and 10 for ruby.
    RegisterDefaultFontSets(&maker);
    for (const GUID* set : {&GUID_DefaultTextFontSet, &GUID_DefaultRubyFontSet}) {
        ref_ptr<IGFont> font;
        FontStyleDesc style{};
        ASSERT_EQ(maker.GetFontInfo(*set, font.ReleaseAndGetAddressOf(), &style), S_OK);
        EXPECT_EQ(style.flags, 0x3003u);
        EXPECT_EQ(style.textColor1, 0xFFFFFFFFu);
        EXPECT_EQ(style.edgeColor2, 0x7F000000u);
        EXPECT_EQ(style.edgeSize, 1);
        EXPECT_EQ(font->GetCellSize()->cy, set == &GUID_DefaultTextFontSet ? 16 : 10);
        EXPECT_STREQ(font->GetFaceName(), "ＭＳ Ｐゴシック");
    }
}

TEST(VeskImageEffector, SizesOriginsAndFills)
{
    VeskImageEffector effector;
    ref_ptr<IGBg> source = MakeImage(10, 10, true, 0xFF336699);
    ref_ptr<IGBg> out;
    int32_t w = 0, h = 0;
    // Border of width 2: 14 x 14, border mask at (0, 0), source at (2, 2).
    ImageEffectDesc border{};
    border.borderMode = 1;
    border.borderWidth = 2;
    // ColorWordFromRGBA turns the written RGBA value into the stored word. The expected painting
    // below uses the same green in ARGB, 0xFF00FF00.
    border.borderColor1 = ColorWordFromRGBA(0x00FF00FF);
    ASSERT_EQ(effector.ApplyEffect(&border, source.Get(), out.ReleaseAndGetAddressOf()), S_OK);
    out->GetSize(&w, &h);
    EXPECT_EQ(w, 14);
    EXPECT_EQ(h, 14);
    ref_ptr<IGBg> expected = MakeImage(14, 14, true, 0);
    // Because the source is opaque, its alpha mask widened by 2 is the whole 14 x 14 square.
    RectOverGradient(expected.Get(), 0, 0, 14, 14, 0xFF00FF00, 0xFF00FF00);
    expected->Blt(source.Get(), 2, 2, 255, nullptr, nullptr, nullptr, BltNormal);
    EXPECT_EQ(PixelsOf(out.Get()), PixelsOf(expected.Get()));

    // A shadow of (3, -1) as well: 17 x 15, shadow at (3, 0), border at
    // (0, 1), source at (2, 3).
    ImageEffectDesc both = border;
    both.shadowMode = 1;
    both.shadowDx = 3;
    // The shadow widens the image by 3 and heightens it by 1. The negative dy moves the border and
    // the source down one row.
    both.shadowDy = -1;
    both.shadowColor1 = ColorWordFromRGBA(0x0000FFFF);
    ASSERT_EQ(effector.ApplyEffect(&both, source.Get(), out.ReleaseAndGetAddressOf()), S_OK);
    out->GetSize(&w, &h);
    EXPECT_EQ(w, 17);
    EXPECT_EQ(h, 15);
    expected = MakeImage(17, 15, true, 0);
    RectOverGradient(expected.Get(), 3, 0, 14, 14, 0xFF0000FF, 0xFF0000FF);
    RectOverGradient(expected.Get(), 0, 1, 14, 14, 0xFF00FF00, 0xFF00FF00);
    expected->Blt(source.Get(), 2, 3, 255, nullptr, nullptr, nullptr, BltNormal);
    EXPECT_EQ(PixelsOf(out.Get()), PixelsOf(expected.Get()));

    // An opaque fill hides the source's colours; a translucent one is
    // painted over a copy.
    ImageEffectDesc fill{};
    fill.fillMode = 1;
    fill.fillColor1 = ColorWordFromRGBA(0xFF0000FF);
    ASSERT_EQ(effector.ApplyEffect(&fill, source.Get(), out.ReleaseAndGetAddressOf()), S_OK);
    // The opaque fill covers all 100 pixels with its colour.
    EXPECT_EQ(PixelsOf(out.Get()), std::vector<uint32_t>(100, 0xFFFF0000));
    fill.fillColor1 = ColorWordFromRGBA(0xFF000080);
    ASSERT_EQ(effector.ApplyEffect(&fill, source.Get(), out.ReleaseAndGetAddressOf()), S_OK);
    // The first pixel is the translucent red blended over the source colour with full coverage.
    EXPECT_EQ(PixelsOf(out.Get())[0], GradientOverPixel(0xFF336699, 0x80FF0000, 255));

    // Without a border the mask is the source alpha, also for tall sources.
    ref_ptr<IGBg> tall = MakeImage(2, 5, true, 0x80FFFFFF);
    ImageEffectDesc drop{};
    drop.shadowMode = 1;
    drop.shadowDx = 1;
    drop.shadowDy = 1;
    drop.shadowColor1 = ColorWordFromRGBA(0x000000FF);
    ASSERT_EQ(effector.ApplyEffect(&drop, tall.Get(), out.ReleaseAndGetAddressOf()), S_OK);
    expected = MakeImage(3, 6, true, 0);
    // The source alpha 0x80 becomes a mask value of 128 for each of its 2 x 5 pixels.
    const uint8_t half[10] = {128, 128, 128, 128, 128, 128, 128, 128, 128, 128};
    MaskOverGradient(expected.Get(), 1, 1, half, 2, 5, 0xFF000000, 0xFF000000);
    // The source is drawn over the shadow at the origin, so the result grows to 3 x 6.
    expected->Blt(tall.Get(), 0, 0, 255, nullptr, nullptr, nullptr, BltNormal);
    EXPECT_EQ(PixelsOf(out.Get()), PixelsOf(expected.Get()));

    // A source without alpha is filled as a full rectangle.
    ref_ptr<IGBg> flat = MakeImage(3, 2, false, 0x00123456);
    fill.fillColor1 = ColorWordFromRGBA(0x00FF00FF);
    ASSERT_EQ(effector.ApplyEffect(&fill, flat.Get(), out.ReleaseAndGetAddressOf()), S_OK);
    // With no alpha to follow, all 6 pixels take the opaque green fill.
    EXPECT_EQ(PixelsOf(out.Get()), std::vector<uint32_t>(6, 0xFF00FF00));
}

} // namespace
