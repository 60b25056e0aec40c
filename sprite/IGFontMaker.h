// IGFontMaker: the one service that turns characters into styled glyph
// images. A font set (a GUID) names a font and a FontStyleDesc; text
// sprites ask for glyphs by set and code, and the maker draws each styled
// glyph once and keeps it in a cache of the most recently used glyphs. It
// also lists the installed Japanese fonts under "fontlist/" for the
// configuration dialog. Published by the application under its instance
// GUIDs.
#pragma once

#include "kernel/IUnknown.h"
#include "platform/Win32Types.h"
#include "sprite/FontStyleDesc.h"
#include "sprite/IGFont.h"

struct IGBg;
struct IGCDBNode;

struct IGFontMaker : IUnknown {
    // The set gets the next set number and keeps a copy of the style and a
    // reference to the font; a set of that GUID is replaced. 0.
    virtual HRESULT RegisterFont(const GUID& set, IGFont* font, const FontStyleDesc* style) = 0;
    // Removes the set (its cached glyphs age out). 0.
    virtual HRESULT UnregisterFont(const GUID& set) = 0;
    // The set's font (counted) and style; 0x80004005 for an unknown set.
    virtual HRESULT GetFontInfo(const GUID& set, IGFont** font, FontStyleDesc* style) = 0;
    virtual void ClearCache() = 0;
    virtual void SetCacheCapacity(int32_t capacity) = 0;
    virtual int32_t GetCacheCapacity() = 0;
    // A styled glyph drawn without the cache; the image (counted) is only
    // drawn when asked for.
    virtual HRESULT RenderGlyph(int32_t code, IGFont* font, const FontStyleDesc* style, IGBg** image, RECT* cell,
                                GlyphMetrics* metrics) = 0;
    // A styled glyph of a set through the cache.
    virtual HRESULT GetFont(int32_t code, const GUID& set, IGBg** image, RECT* cell, GlyphMetrics* metrics) = 0;
    // Draws the style around a plain glyph: a new image (counted) and the
    // glyph's cell inside it. 0.
    virtual HRESULT CreateStyledGlyph(IGBg* glyph, const FontStyleDesc* style, IGBg** out, RECT* cell) = 0;
    // The font list tree (not counted).
    virtual IGCDBNode* GetFontList() = 0;
    virtual ~IGFontMaker() = default;
    // The cell's place in a styled image without blur. 0.
    virtual HRESULT GetStyleMargins(const SIZE* cellSize, const FontStyleDesc* style, RECT* out) = 0;
};

// One cached glyph.
struct IGFontMakerCashData : IUnknown {
    virtual void Set(IGBg* image, const RECT* cell, const GlyphMetrics* metrics) = 0;
    // The image (counted) when asked for, the cell and the metrics.
    virtual void Get(IGBg** image, RECT* cell, GlyphMetrics* metrics) = 0;
    virtual ~IGFontMakerCashData() = default;
};
