// VeskFontMaker: font sets, styled glyphs and their cache, and the font
// list (see IGFontMaker.h).
#pragma once

#include <map>
#include <vector>

#include "kernel/IGIfCash.h"
#include "kernel/VeskGUID.h"
#include "kernel/ref_ptr.h"
#include "sprite/IGFontMaker.h"
#include "storage/IGCDBNode.h"

struct FontSet {
    uint16_t number = 0;
    FontStyleDesc style{};
    ref_ptr<IGFont> font;
};

class VeskFontMakerCashData final : public VeskCountWord<VeskFontMakerCashData, IGFontMakerCashData> {
public:
    void Set(IGBg* image, const RECT* cell, const GlyphMetrics* metrics) override;
    void Get(IGBg** image, RECT* cell, GlyphMetrics* metrics) override;

private:
    ref_ptr<IGBg> m_image;
    RECT m_cell = {0, 0, 0, 0};
    GlyphMetrics m_metrics{};
};

class VeskFontMaker final : public VeskCountWord<VeskFontMaker, IGFontMaker> {
public:
    VeskFontMaker();
    ~VeskFontMaker() override;

    HRESULT RegisterFont(const GUID& set, IGFont* font, const FontStyleDesc* style) override;
    HRESULT UnregisterFont(const GUID& set) override;
    HRESULT GetFontInfo(const GUID& set, IGFont** font, FontStyleDesc* style) override;
    void ClearCache() override;
    void SetCacheCapacity(int32_t capacity) override;
    int32_t GetCacheCapacity() override;
    HRESULT RenderGlyph(int32_t code, IGFont* font, const FontStyleDesc* style, IGBg** image, RECT* cell,
                        GlyphMetrics* metrics) override;
    HRESULT GetFont(int32_t code, const GUID& set, IGBg** image, RECT* cell, GlyphMetrics* metrics) override;
    HRESULT CreateStyledGlyph(IGBg* glyph, const FontStyleDesc* style, IGBg** out, RECT* cell) override;
    IGCDBNode* GetFontList() override { return m_fontList.Get(); }
    HRESULT GetStyleMargins(const SIZE* cellSize, const FontStyleDesc* style, RECT* out) override;

    // Called for each installed font while the list is built.
    static int EnumFontProc(const LOGFONTA* font, const TEXTMETRICA* metrics, DWORD type, intptr_t param);

private:
    void BuildFontList();

    ref_ptr<IGIfCash2> m_cache;
    uint16_t m_nextNumber = 0;
    std::map<VeskGUID, FontSet> m_sets;
    ref_ptr<IGCDBNode> m_fontList;
};

// The square dilation of the edge: a (w + 2e) x (h + 2e) mask where each
// pixel gathers the alpha of every glyph pixel within e, by
// m := a + ((255 - a) x m) / 256.
std::vector<uint8_t> DilateGlyphAlpha(IGBg* glyph, int32_t e, int32_t* mw, int32_t* mh);
