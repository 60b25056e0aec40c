// GDI fonts over FreeType: face mapping, metrics, glyph outlines and
// bitmaps, and the font list. Pinned values were read from the IPA fonts
// packaged with Debian 12 (fonts-ipafont 00303) and are checked only when
// that version is installed.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <vector>

#include "platform/Fonts.h"

namespace {

// Each entry is a FIXED value as {fraction, whole}, so {0, 1} is 1.0 and this is the identity
// matrix; the tests show GetGlyphOutlineA serves no other matrix.
const MAT2 kIdentity = {{0, 1}, {0, 0}, {0, 0}, {0, 1}};

// Owns a Shift-JIS font selected into a memory DC; the destructor restores the DC's previous
// object before deleting the DC and then the font, because a font still selected cannot be
// deleted.
struct FontInDc {
    HDC dc = nullptr;
    HFONT font = nullptr;
    HGDIOBJ old = nullptr;
    FontInDc(const char* face, int height)
    {
        LOGFONTA lf{};
        lf.lfHeight = height;
        lf.lfCharSet = SHIFTJIS_CHARSET;
        // The buffer is zeroed and at most LF_FACESIZE - 1 bytes are copied, so the face name
        // always keeps its terminating zero.
        std::strncpy(lf.lfFaceName, face, LF_FACESIZE - 1);
        font = CreateFontIndirectA(&lf);
        dc = CreateCompatibleDC(nullptr);
        old = SelectObject(dc, font);
    }
    ~FontInDc()
    {
        SelectObject(dc, old);
        DeleteDC(dc);
        if (font) {
            EXPECT_TRUE(DeleteObject(font));
        }
    }
};

// Unknown and empty face names fall back to IPAGothic. The spaces around each family make the
// search match a whole word of the description, not part of a longer name.
TEST(Fonts, SystemFacesMapToTheIpaFonts)
{
    struct Case {
        const char* face;
        const char* family;
    };
    const Case cases[] = {
        {"ＭＳ ゴシック", " IPAGothic "},
        {"ＭＳ Ｐゴシック", " IPAPGothic "},
        {"ＭＳ 明朝", " IPAMincho "},
        {"ＭＳ Ｐ明朝", " IPAPMincho "},
        {"IPAPMincho", " IPAPMincho "},
        {"No Such Family", " IPAGothic "},
        {"", " IPAGothic "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.face);
        FontInDc f(c.face, 16);
        ASSERT_NE(f.font, nullptr);
        EXPECT_NE(DescribeFontFile(f.font).find(c.family), std::string::npos) << DescribeFontFile(f.font);
    }
}

TEST(Fonts, CellMetricsAddUpToTheHeight)
{
    for (int height : {10, 16, 24, 64, 96}) {
        SCOPED_TRACE(height);
        FontInDc f("ＭＳ ゴシック", height);
        TEXTMETRICA tm{};
        ASSERT_TRUE(GetTextMetricsA(f.dc, &tm));
        // A positive lfHeight asks for the cell height, so ascent plus descent must give exactly
        // the requested height; for example, 16 might split as 14 + 2.
        EXPECT_EQ(tm.tmHeight, height);
        EXPECT_EQ(tm.tmAscent + tm.tmDescent, height);
        EXPECT_GT(tm.tmAscent, tm.tmDescent);
        EXPECT_GT(tm.tmMaxCharWidth, 0);
    }
}

TEST(Fonts, BitmapSizeAgreesWithTheMetrics)
{
    FontInDc f("ＭＳ ゴシック", 64);
    for (UINT code : {UINT('A'), UINT('g'), 0x955Cu, 0x82A0u, 0x815Cu, 0xB1u}) {
        SCOPED_TRACE(code);
        GLYPHMETRICS metricsOnly{}, withBits{};
        // With a zero size and no buffer, only the metrics are filled in, and they must match
        // those of the bitmap request.
        ASSERT_NE(GetGlyphOutlineA(f.dc, code, GGO_METRICS, &metricsOnly, 0, nullptr, &kIdentity), GDI_ERROR);
        const DWORD size = GetGlyphOutlineA(f.dc, code, GGO_BITMAP, &withBits, 0, nullptr, &kIdentity);
        ASSERT_NE(size, GDI_ERROR);
        EXPECT_EQ(std::memcmp(&metricsOnly, &withBits, sizeof metricsOnly), 0);
        // Each row is padded to whole 32-bit words. For example, a black box 40 wide and 50 high
        // takes (40 + 31) / 32 = 2 words, or 8 bytes, per row, so 8 * 50 = 400 bytes.
        EXPECT_EQ(size, ((withBits.gmBlackBoxX + 31) / 32) * 4 * withBits.gmBlackBoxY);
        // The four bytes beyond the size start as 0xEE, so a write past the reported size would
        // show up in bits[size].
        std::vector<uint8_t> bits(size + 4, 0xEE);
        EXPECT_EQ(GetGlyphOutlineA(f.dc, code, GGO_BITMAP, &withBits, size, bits.data(), &kIdentity), size);
        EXPECT_EQ(bits[size], 0xEE); // nothing written past the size
        size_t inked = 0;
        for (DWORD i = 0; i < size; ++i)
            inked += bits[i] != 0;
        EXPECT_GT(inked, 0u);
        // A buffer one byte short is refused.
        EXPECT_EQ(GetGlyphOutlineA(f.dc, code, GGO_BITMAP, &withBits, size - 1, bits.data(), &kIdentity),
                  GDI_ERROR);
    }
}

TEST(Fonts, CodesWithoutGlyphsAndEmptyGlyphs)
{
    FontInDc f("ＭＳ ゴシック", 16);
    GLYPHMETRICS gm{};
    // 0x80 has no CP932 character; 0x9887 is an unassigned double-byte code;
    // a lone lead byte and a code above 16 bits have none either.
    for (UINT code : {0x80u, 0x9887u, 0x81u, 0x10041u}) {
        SCOPED_TRACE(code);
        EXPECT_EQ(GetGlyphOutlineA(f.dc, code, GGO_METRICS, &gm, 0, nullptr, &kIdentity), GDI_ERROR);
    }
    // The space has an advance but no ink.
    ASSERT_EQ(GetGlyphOutlineA(f.dc, ' ', GGO_BITMAP, &gm, 0, nullptr, &kIdentity), 0u);
    EXPECT_EQ(gm.gmBlackBoxX, 0u);
    EXPECT_EQ(gm.gmBlackBoxY, 0u);
    EXPECT_GT(gm.gmCellIncX, 0);
    // Only the identity matrix is served.
    const MAT2 twice = {{0, 2}, {0, 0}, {0, 0}, {0, 2}};
    EXPECT_EQ(GetGlyphOutlineA(f.dc, 'A', GGO_METRICS, &gm, 0, nullptr, &twice), GDI_ERROR);
    EXPECT_EQ(GetGlyphOutlineA(f.dc, 'A', GGO_METRICS, &gm, 0, nullptr, nullptr), GDI_ERROR);
    // A DC without a font has none.
    HDC bare = CreateCompatibleDC(nullptr);
    EXPECT_EQ(GetGlyphOutlineA(bare, 'A', GGO_METRICS, &gm, 0, nullptr, &kIdentity), GDI_ERROR);
    DeleteDC(bare);
}

TEST(Fonts, SelectedFontIsNotDeleted)
{
    LOGFONTA lf{};
    lf.lfHeight = 12;
    HFONT font = CreateFontIndirectA(&lf);
    HDC dc = CreateCompatibleDC(nullptr);
    SelectObject(dc, font);
    // Deleting fails while the font is selected, and it succeeds once its DC has been deleted.
    EXPECT_FALSE(DeleteObject(font));
    DeleteDC(dc);
    EXPECT_TRUE(DeleteObject(font));
}

// Enumeration callback. The LOGFONTA pointer is read as ENUMLOGFONTEXA to reach the full name;
// param carries the vector being filled; bit 0 of lfPitchAndFamily is FIXED_PITCH. Returning 1
// continues the enumeration.
int CollectFont(const LOGFONTA* lf, const TEXTMETRICA* tm, DWORD, intptr_t param)
{
    auto* names = reinterpret_cast<std::vector<std::pair<std::string, int>>*>(param);
    const auto* full = reinterpret_cast<const ENUMLOGFONTEXA*>(lf);
    EXPECT_EQ(tm->tmHeight, 16);
    names->emplace_back(full->elfFullName, lf->lfPitchAndFamily & 1);
    return 1;
}

TEST(Fonts, FontListStartsWithTheSystemFaces)
{
    std::vector<std::pair<std::string, int>> names;
    LOGFONTA lf{};
    lf.lfCharSet = SHIFTJIS_CHARSET;
    // The call returns the last callback result, so 1 means every callback asked to go on. A null
    // DC is accepted here.
    EXPECT_EQ(EnumFontFamiliesExA(nullptr, &lf, CollectFont, reinterpret_cast<intptr_t>(&names), 0), 1);
    ASSERT_GE(names.size(), 8u);
    EXPECT_EQ(names[0].first, "ＭＳ ゴシック");
    EXPECT_EQ(names[1].first, "ＭＳ Ｐゴシック");
    EXPECT_EQ(names[2].first, "ＭＳ 明朝");
    EXPECT_EQ(names[3].first, "ＭＳ Ｐ明朝");
    std::set<std::string> rest;
    // After the four system faces, each name must be new and must follow the one before it in
    // std::string byte order.
    for (size_t i = 4; i < names.size(); ++i) {
        EXPECT_TRUE(rest.insert(names[i].first).second) << names[i].first;
        if (i > 4) {
            EXPECT_LT(names[i - 1].first, names[i].first);
        }
    }
    EXPECT_TRUE(rest.count("IPAGothic"));
    EXPECT_TRUE(rest.count("IPAPMincho"));
}

} // namespace
