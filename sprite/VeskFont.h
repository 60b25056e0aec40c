// VeskFont: a Windows font rendered through GetGlyphOutlineA with
// oversampling, or a pre-rendered font read from a "GFNT" file, plus picture
// glyphs (gaiji) looked up first.
//
// "GFNT" file, little-endian: "GFNT", the font class GUID, record count N,
// data size, N 20-byte index records in ascending code order, the data area.
// A record: code, advance, cell height, ascent, black-box left, black-box
// width (uint16 and five int16), data offset (uint32), stored size (uint16),
// flags (uint16, bit 0: LZSS). A glyph's data decodes to advance x height
// coverage bytes.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "graphics/IGBg.h"
#include "sprite/IGFont.h"

struct VeskFontFileIndex {
    uint16_t code;
    int16_t advance;
    int16_t cellHeight;
    int16_t ascent;
    int16_t blackBoxLeft;
    int16_t blackBoxWidth;
    uint32_t offset;
    uint16_t storedSize;
    uint16_t flags;
};

// The bytes "GFNT" files carry at offset 4.
extern const uint8_t kGfntFormatGuid[16];

class VeskFont final : public VeskCountWord<VeskFont, IGFont> {
public:
    // The most bytes of records and glyphs a "GFNT" file may hold, all of
    // which stay in memory while the font is used: a full character set
    // pre-rendered at 64 pixels takes tens of megabytes. A file claiming
    // more is refused before they are read, and the system log names it.
    static constexpr uint64_t kMaxFontFileBytes = uint64_t(256) << 20;

    VeskFont();
    ~VeskFont() override;

    HRESULT CreateFromFace(int32_t height, const char* face, int32_t scale) override;
    HRESULT CreateFromLogFont(int32_t height, const LOGFONTA* font, int32_t scale) override;
    HRESULT LoadFontFile(IGStream* stream) override;
    HRESULT LoadFontFile(const char* path) override;
    void Reset() override;
    const SIZE* GetCellSize() override { return &m_cell; }
    bool CanRender(int32_t code) override;
    bool IsReady() override { return !m_fileFont; }
    const char* GetFaceName() override { return m_logFont.lfFaceName; }
    HRESULT SetGaiji(uint16_t code, IGBg* image, const GlyphMetrics* metrics) override;
    HRESULT SaveFontFile(const char* path, bool flag) override;
    HRESULT GetGlyphImage(int32_t code, IGBg** image, GlyphMetrics* metrics) override;
    HRESULT GetGlyphBits(int32_t code, IGBuffer** bits, GlyphMetrics* metrics) override;

    // The index records of a file font in code order (for the data tool).
    std::vector<VeskFontFileIndex> GetFileIndex() const;

private:
    struct Gaiji {
        GlyphMetrics metrics;
        ref_ptr<IGBg> image;
    };

    // LoadFontFile without its guard against running out of memory.
    HRESULT ReadFontFile(IGStream* stream);
    HRESULT RenderOutlineGlyph(int32_t code, IGBg** image, IGBuffer** bits, GlyphMetrics* metrics);
    HRESULT FileGlyph(int32_t code, std::vector<uint8_t>* coverage, GlyphMetrics* metrics);
    HRESULT WindowsGlyph(int32_t code, bool wantPixels, std::vector<uint8_t>* coverage, GlyphMetrics* metrics);
    void ReleaseWindowsFont();

    bool m_fileFont = false;
    SIZE m_cell = {0, 0};
    std::map<uint16_t, Gaiji> m_gaiji;
    LOGFONTA m_logFont{};
    HFONT m_font = nullptr;
    HDC m_dc = nullptr;
    HGDIOBJ m_oldFont = nullptr;
    std::vector<uint8_t> m_glyphBuffer;
    uint32_t m_glyphRowSize = 0;
    int32_t m_ascent = 0;
    TEXTMETRICA m_metrics{};
    std::vector<uint8_t> m_fileData;
    std::vector<VeskFontFileIndex> m_index; // a file font's records by code, one per code
    int32_t m_scale = 4;
};

// Adds the factory rows of the font, the font maker and the image effector,
// and has the application register its default font sets.
void AddFontFactoryRows();
// What the application runs once its font maker is published: the default
// text set ("ＭＳ Ｐゴシック" 16) and ruby set (10), both scale 4, white text
// with a black edge of alpha 127 (flags 0x3003).
void RegisterDefaultFontSets(IUnknown* fontMaker);
