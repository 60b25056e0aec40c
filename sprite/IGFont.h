// IGFont: one font, handing out one glyph at a time as a white ARGB image
// with the coverage in its alpha, as a coverage bitmap, and as metrics. The
// font maker styles and caches its glyphs; the application and the game
// create fonts (CreateFontObject) and register them with the font maker.
#pragma once

#include <cstdint>

#include "kernel/IGBuffer.h"
#include "kernel/IUnknown.h"
#include "kernel/ref_ptr.h"
#include "platform/Fonts.h"
#include "platform/Win32Types.h"

struct IGBg;
struct IGStream;

struct GlyphMetrics {
    int16_t advance;       // width of the glyph's cell and image
    int16_t cellHeight;
    int16_t ascent;        // cell top to baseline
    int16_t blackBoxLeft;  // first inked column
    int16_t blackBoxWidth;
};

struct IGFont : IUnknown {
    // Reset, the face (null keeps "ＭＳ ゴシック"), then CreateFromLogFont.
    virtual HRESULT CreateFromFace(int32_t height, const char* face, int32_t scale) = 0;
    // A Windows font of height x scale pixels, rendered oversampled by scale.
    // 0; 0x80004005 (font left reset) for a scale or height below 1, a
    // height x scale above 4096, or no font at all.
    virtual HRESULT CreateFromLogFont(int32_t height, const LOGFONTA* font, int32_t scale) = 0;
    // Reads a "GFNT" font file; 0x80004005 (font left reset) for a refused
    // one, E_OUTOFMEMORY (also reset) when memory for it runs out.
    virtual HRESULT LoadFontFile(IGStream* stream) = 0;
    // The same by name through the stream manager.
    virtual HRESULT LoadFontFile(const char* path) = 0;
    virtual void Reset() = 0;
    // (cell width, cell height).
    virtual const SIZE* GetCellSize() = 0;
    virtual bool CanRender(int32_t code) = 0;
    // False for a font read from a font file.
    virtual bool IsReady() = 0;
    virtual const char* GetFaceName() = 0;
    // A picture for the code (null removes it); metrics default to
    // {w, h, h - 2, 1, w - 2}. 0.
    virtual HRESULT SetGaiji(uint16_t code, IGBg* image, const GlyphMetrics* metrics) = 0;
    // Writes every glyph the font has as a "GFNT" file (replacing the file
    // whole). 1; 0x80004005 with flag set, when nothing was drawn, a glyph's
    // data is too large for its record, or the file cannot be written.
    virtual HRESULT SaveFontFile(const char* path, bool flag) = 0;
    // The glyph as a new image (counted for the caller) and/or metrics.
    virtual HRESULT GetGlyphImage(int32_t code, IGBg** image, GlyphMetrics* metrics) = 0;
    // The glyph's coverage, advance x cell height bytes (counted buffer).
    virtual HRESULT GetGlyphBits(int32_t code, IGBuffer** bits, GlyphMetrics* metrics) = 0;
    virtual ~IGFont() = default;
};

// A new font object with no font loaded, made by the font class GUID.
ref_ptr<IGFont> CreateFontObject();
