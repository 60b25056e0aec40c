// The font maker: font sets, styled glyphs, the glyph cache and the font
// list.
#include "sprite/VeskFontMaker.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "graphics/IGBg.h"
#include "kernel/IGInterfaceMng.h"
#include "kernel/VeskClassGuids.h"
#include "kernel/VeskDiagnostics.h"
#include "kernel/VeskGlobals.h"
#include "platform/Fonts.h"
#include "sprite/GlyphGradient.h"

namespace {

constexpr uint32_t kCacheCapacity = 1000;
constexpr uint32_t kCacheTag = 5;

// Takes the bits under a non-zero mask and shifts them down by the mask's lowest set bit: with
// mask 0xF0, flags 0x35 give 3.
uint32_t Nibble(uint32_t flags, uint32_t mask) { return (flags & mask) >> __builtin_ctz(mask); }

struct Margins {
    int32_t l = 0, t = 0, r = 0, b = 0;
};

// Computes how far the styled image must extend past the glyph on each side so that the edge ring
// and both shadows fit. The first shadow is drawn from the edge-grown mask, so its offsets are
// taken against e; the second is drawn from the bare glyph. For example, e 2 with shadow offset
// (3, 3) gives left and top max(0, -1) raised to 2, and right and bottom 5.
Margins StyleMargins(const FontStyleDesc& s)
{
    // A negative edge size draws no edge ring, as 0 does.
    const int32_t e = Nibble(s.flags, kStyleEdge) ? std::max(0, s.edgeSize) : 0;
    Margins m;
    if (Nibble(s.flags, kStyleShadow)) {
        m.l = std::max(0, e - s.shadowDx);
        m.t = std::max(0, e - s.shadowDy);
        m.r = std::max(0, e + s.shadowDx);
        m.b = std::max(0, e + s.shadowDy);
    }
    if (Nibble(s.flags, kStyleShadow2)) {
        m.l = std::max(m.l, -s.shadow2Dx);
        m.t = std::max(m.t, -s.shadow2Dy);
        m.r = std::max(m.r, s.shadow2Dx);
        m.b = std::max(m.b, s.shadow2Dy);
    }
    m.l = std::max(m.l, e);
    m.t = std::max(m.t, e);
    m.r = std::max(m.r, e);
    m.b = std::max(m.b, e);
    return m;
}

// The two colours of an element as pixel words: colour 2 only for nibble 3.
void ElementColours(uint32_t nibble, uint32_t word1, uint32_t word2, uint32_t* c1, uint32_t* c2)
{
    *c1 = ArgbFromColorWord(word1);
    *c2 = nibble == 3 ? ArgbFromColorWord(word2) : *c1;
}

} // namespace

// A null cell or null metrics keeps whatever the entry held before; the image reference is always
// replaced.
void VeskFontMakerCashData::Set(IGBg* image, const RECT* cell, const GlyphMetrics* metrics)
{
    m_image = ref_ptr<IGBg>(image);
    if (cell)
        m_cell = *cell;
    if (metrics)
        m_metrics = *metrics;
}

// Writes only the outputs that are non-null, so callers can ask for any subset.
void VeskFontMakerCashData::Get(IGBg** image, RECT* cell, GlyphMetrics* metrics)
{
    if (image)
        m_image.CopyTo(image);
    if (cell)
        *cell = m_cell;
    if (metrics)
        *metrics = m_metrics;
}

// Builds an alpha mask grown by e pixels on every side: each mask pixel folds in the top byte of
// every glyph pixel within a (2e+1)-square window. The cost grows with w times h times e squared.
// A glyph with no row table yields an all-zero mask of the grown size.
std::vector<uint8_t> DilateGlyphAlpha(IGBg* glyph, int32_t e, int32_t* mw, int32_t* mh)
{
    int32_t w = 0, h = 0;
    glyph->GetSize(&w, &h);
    uint32_t* const* rows = glyph->GetRowTable();
    *mw = w + 2 * e;
    *mh = h + 2 * e;
    std::vector<uint8_t> mask(size_t(*mw) * size_t(*mh), 0);
    if (!rows)
        return mask;
    for (int32_t y = 0; y < *mh; ++y) {
        for (int32_t x = 0; x < *mw; ++x) {
            uint32_t m = 0;
            for (int32_t j = -e; j <= e; ++j) {
                const int32_t gy = y - e + j;
                if (gy < 0 || gy >= h)
                    continue;
                for (int32_t i = -e; i <= e; ++i) {
                    const int32_t gx = x - e + i;
                    if (gx < 0 || gx >= w)
                        continue;
                    const uint32_t a = rows[gy][gx] >> 24;
                    // Accumulates coverage so that overlapping pixels add up without passing 255:
                    // m 128 and a 128 give 128 + 127*128/256 = 191.
                    m = std::min<uint32_t>(255, a + ((255 - a) * m) / 256);
                }
            }
            mask[size_t(y) * *mw + x] = uint8_t(m);
        }
    }
    return mask;
}

// If the cache cannot be built it stays invalid; every cache method below checks IsValid, and
// GetFont then fails on a miss with an image requested.
VeskFontMaker::VeskFontMaker()
{
    CreateInstance(CLSID_VeskIfCash2, &m_cache);
    if (!m_cache.IsValid())
        ReportError(GlobalErrorReporter, "VeskFontMaker::VeskFontMaker　インターフェイスキャッシュの構築失敗");
    else
        m_cache->SetCapacity(kCacheCapacity);
    CreateInstance(CLSID_VeskCDBNode, &m_fontList);
    BuildFontList();
}

VeskFontMaker::~VeskFontMaker() = default;

// Fills the font list from the fonts that enumerate under the Shift-JIS character set, using a
// temporary memory DC.
void VeskFontMaker::BuildFontList()
{
    HDC dc = CreateCompatibleDC(nullptr);
    LOGFONTA lf{};
    lf.lfCharSet = SHIFTJIS_CHARSET;
    EnumFontFamiliesExA(dc, &lf, &VeskFontMaker::EnumFontProc, reinterpret_cast<intptr_t>(this), 0);
    DeleteDC(dc);
}

// Returning 1 continues the enumeration and 0 stops it, so only a null context ends it early.
// Names starting with '@' are skipped, and a name seen twice overwrites the same "fontlist/" node.
int VeskFontMaker::EnumFontProc(const LOGFONTA* font, const TEXTMETRICA* metrics, DWORD, intptr_t param)
{
    auto* self = reinterpret_cast<VeskFontMaker*>(param);
    if (!self)
        return 0;
    const auto* full = reinterpret_cast<const ENUMLOGFONTEXA*>(font);
    const std::string name(full->elfFullName, strnlen(full->elfFullName, LF_FULLFACESIZE));
    if (name.empty() || name[0] == '@' || !self->m_fontList.IsValid())
        return 1;
    IGCDBNode* node = self->m_fontList->GetOrCreateNode(("fontlist/" + name).c_str());
    if (!node)
        return 1;
    // Bit 0 of the pitch and family byte is the fixed-pitch flag.
    node->GetOrCreateLong("isfixed")->Set(font->lfPitchAndFamily & 1);
    node->GetOrCreateLong("height")->Set(metrics->tmHeight);
    node->GetOrCreateLong("width_ave")->Set(metrics->tmAveCharWidth);
    node->GetOrCreateLong("width_max")->Set(metrics->tmMaxCharWidth);
    return 1;
}

// Each call takes a fresh number even when the GUID is already registered. Because GetFont puts
// that number in its cache key, glyphs cached for a replaced set are no longer hit. A null style
// keeps the default style.
HRESULT VeskFontMaker::RegisterFont(const GUID& set, IGFont* font, const FontStyleDesc* style)
{
    FontSet entry;
    entry.number = m_nextNumber++;
    if (style)
        entry.style = *style;
    entry.font = ref_ptr<IGFont>(font);
    m_sets[VeskGUID(set)] = entry;
    return S_OK;
}

// Erasing an unknown GUID does nothing, and glyphs already cached for the set stay until the cache
// drops them.
HRESULT VeskFontMaker::UnregisterFont(const GUID& set)
{
    m_sets.erase(VeskGUID(set));
    return S_OK;
}

HRESULT VeskFontMaker::GetFontInfo(const GUID& set, IGFont** font, FontStyleDesc* style)
{
    auto it = m_sets.find(VeskGUID(set));
    if (it == m_sets.end())
        return VESK_E_FAIL;
    if (style)
        *style = it->second.style;
    // Cleared first so that a set registered with a null font hands back null.
    if (font) {
        *font = nullptr;
        it->second.font.CopyTo(font);
    }
    return S_OK;
}

void VeskFontMaker::ClearCache()
{
    if (!m_cache.IsValid())
        return;
    // Clear also drops the capacity; the cache keeps its size.
    const uint32_t capacity = m_cache->GetCapacity();
    m_cache->Clear();
    m_cache->SetCapacity(capacity);
}

void VeskFontMaker::SetCacheCapacity(int32_t capacity)
{
    // A negative capacity is clamped to 0.
    if (m_cache.IsValid())
        m_cache->SetCapacity(uint32_t(std::max(0, capacity)));
}

int32_t VeskFontMaker::GetCacheCapacity()
{
    return m_cache.IsValid() ? int32_t(m_cache->GetCapacity()) : 0;
}

// Null arguments return S_OK without writing anything. The result holds the left and top margins,
// then the cell size plus the right and bottom margins; unlike CreateStyledGlyph, it adds no blur
// widening. For example, edge 2 with no shadows on a 16x16 cell gives {2, 2, 18, 18}.
HRESULT VeskFontMaker::GetStyleMargins(const SIZE* cellSize, const FontStyleDesc* style, RECT* out)
{
    if (!out || !cellSize || !style)
        return S_OK;
    const Margins m = StyleMargins(*style);
    *out = {m.l, m.t, m.r + cellSize->cx, m.b + cellSize->cy};
    return S_OK;
}

// Layers are painted back to front: shadow, second shadow, edge, the copied glyph, the text fill,
// and then blur over the whole image. The image is the glyph plus the margins, widened by the blur
// radius when blur is on.
HRESULT VeskFontMaker::CreateStyledGlyph(IGBg* glyph, const FontStyleDesc* style, IGBg** out, RECT* cell)
{
    if (!glyph || !style || !out)
        return VESK_E_FAIL;
    const FontStyleDesc& s = *style;
    int32_t w = 0, h = 0;
    glyph->GetSize(&w, &h);
    Margins m = StyleMargins(s);
    const bool blur = (s.flags & kStyleBlur) != 0;
    if (blur) {
        m.l += s.blurX;
        m.r += s.blurX;
        m.t += s.blurY;
        m.b += s.blurY;
    }
    ref_ptr<IGBg> image;
    if (FAILED(CreateInstance(CLSID_VeskBg, &image)) || !image.IsValid() ||
        FAILED(image->Create(m.l + w + m.r, m.t + h + m.b, true, false)))
        return VESK_E_FAIL;

    // With no edge, the mask is the glyph's own alpha, or 255 everywhere when the glyph has no
    // alpha channel, so the shadow still takes the glyph's shape or box.
    const int32_t e = Nibble(s.flags, kStyleEdge) ? std::max(0, s.edgeSize) : 0;
    int32_t mw = 0, mh = 0;
    std::vector<uint8_t> mask;
    if (e > 0) {
        mask = DilateGlyphAlpha(glyph, e, &mw, &mh);
    } else {
        mw = w;
        mh = h;
        mask.assign(size_t(w) * size_t(h), 0);
        if (uint32_t* const* rows = glyph->GetRowTable())
            for (int32_t y = 0; y < h; ++y)
                for (int32_t x = 0; x < w; ++x)
                    mask[size_t(y) * w + x] = uint8_t(glyph->HasAlpha() ? rows[y][x] >> 24 : 255);
    }
    uint32_t c1 = 0, c2 = 0;
    if (uint32_t n = Nibble(s.flags, kStyleShadow)) {
        ElementColours(n, s.shadowColor1, s.shadowColor2, &c1, &c2);
        // The mask is e pixels larger on each side, so its origin sits e up and left of where the
        // shadow's glyph lands.
        MaskOverGradient(image.Get(), m.l + s.shadowDx - e, m.t + s.shadowDy - e, mask.data(), mw, mh, c1, c2);
    }
    if (uint32_t n = Nibble(s.flags, kStyleShadow2)) {
        ElementColours(n, s.shadow2Color1, s.shadow2Color2, &c1, &c2);
        // Without alpha, the second shadow is a solid block the size of the glyph.
        if (glyph->HasAlpha())
            GlyphOverGradient(image.Get(), m.l + s.shadow2Dx, m.t + s.shadow2Dy, glyph, c1, c2);
        else
            RectOverGradient(image.Get(), m.l + s.shadow2Dx, m.t + s.shadow2Dy, w, h, c1, c2);
    }
    if (uint32_t n = Nibble(s.flags, kStyleEdge)) {
        ElementColours(n, s.edgeColor1, s.edgeColor2, &c1, &c2);
        MaskOverGradient(image.Get(), m.l - e, m.t - e, mask.data(), mw, mh, c1, c2);
    }
    if (s.flags & kStyleCopyGlyph)
        image->Blt(glyph, m.l, m.t, 255, nullptr, nullptr, nullptr, BltNormal);
    // Bit 0 of the flags turns on the text fill.
    if (s.flags & 1) {
        ElementColours(Nibble(s.flags, kStyleText), s.textColor1, s.textColor2, &c1, &c2);
        GlyphOverGradient(image.Get(), m.l, m.t, glyph, c1, c2);
    }
    if (blur) {
        const int32_t bx = s.blurX, by = s.blurY;
        // Radii above 1 are blurred in two passes split in half: bx 5 runs radius 2 and then 3.
        if (bx > 1 || by > 1) {
            image->Blur(bx / 2, by / 2, bx / 2, by / 2, nullptr);
            image->Blur(bx - bx / 2, by - by / 2, bx - bx / 2, by - by / 2, nullptr);
        } else {
            image->Blur(bx, by, bx, by, nullptr);
        }
    }
    int32_t iw = 0, ih = 0;
    image->GetSize(&iw, &ih);
    if (cell)
        *cell = {m.l, m.t, iw - m.r, ih - m.b};
    return image.CopyTo(out);
}

// Asking for an image renders and styles the glyph. Without one, only the metrics are fetched and
// the cell comes from the advance and cell height through GetStyleMargins, so no pixels are
// produced.
HRESULT VeskFontMaker::RenderGlyph(int32_t code, IGFont* font, const FontStyleDesc* style, IGBg** image, RECT* cell,
                                   GlyphMetrics* metrics)
{
    if (!font || !style)
        return VESK_E_FAIL;
    GlyphMetrics m{};
    if (image) {
        ref_ptr<IGBg> glyph;
        if (FAILED(font->GetGlyphImage(code, glyph.ReleaseAndGetAddressOf(), &m)) || !glyph.IsValid())
            return VESK_E_FAIL;
        RECT placed = {0, 0, 0, 0};
        if (FAILED(CreateStyledGlyph(glyph.Get(), style, image, &placed)))
            return VESK_E_FAIL;
        if (cell)
            *cell = placed;
    } else {
        if (FAILED(font->GetGlyphImage(code, nullptr, &m)))
            return VESK_E_FAIL;
        const SIZE size = {m.advance, m.cellHeight};
        RECT placed = {0, 0, 0, 0};
        GetStyleMargins(&size, style, &placed);
        if (cell)
            *cell = placed;
    }
    if (metrics)
        *metrics = m;
    return S_OK;
}

HRESULT VeskFontMaker::GetFont(int32_t code, const GUID& set, IGBg** image, RECT* cell, GlyphMetrics* metrics)
{
    auto it = m_sets.find(VeskGUID(set));
    if (it == m_sets.end())
        return VESK_E_FAIL;
    const FontSet& fs = it->second;
    // The key is the code's low 16 bits over the set number: code 0x3042 in set 3 gives
    // 0x30420003.
    const uint32_t key = (uint32_t(code) & 0xFFFF) << 16 | fs.number;
    if (m_cache.IsValid()) {
        ref_ptr<IUnknown> hit;
        if (SUCCEEDED(m_cache->Lookup(key, hit.ReleaseAndGetAddressOf())) && hit.IsValid()) {
            // A hit is served even when no image is wanted, writing only the outputs that are
            // non-null.
            static_cast<IGFontMakerCashData*>(hit.Get())->Get(image, cell, metrics);
            return S_OK;
        }
    }
    RECT placed = {0, 0, 0, 0};
    GlyphMetrics m{};
    // Metric-only requests are never cached.
    if (!image) {
        const HRESULT hr = RenderGlyph(code, fs.font.Get(), &fs.style, nullptr, &placed, &m);
        if (SUCCEEDED(hr)) {
            if (cell)
                *cell = placed;
            if (metrics)
                *metrics = m;
        }
        return hr;
    }
    ref_ptr<IGBg> styled;
    const HRESULT hr = RenderGlyph(code, fs.font.Get(), &fs.style, styled.ReleaseAndGetAddressOf(), &placed, &m);
    if (FAILED(hr))
        return hr;
    // Handed to the cache uncounted, so that the cache holds the only
    // reference when it purges and the entry counts against the capacity
    // at once.
    auto* data = new VeskFontMakerCashData;
    data->Set(styled.Get(), &placed, &m);
    if (!m_cache.IsValid() || FAILED(m_cache->Register(key, data, 1, kCacheTag))) {
        data->AddRef();
        data->Release(); // frees it unless the cache kept it
        ReportError(GlobalErrorReporter, "VeskFontMaker::GetFont キャッシュ登録エラー");
        return VESK_E_FAIL;
    }
    // The caller gets its own reference to the image that the cache entry also holds.
    styled.CopyTo(image);
    if (cell)
        *cell = placed;
    if (metrics)
        *metrics = m;
    return S_OK;
}
