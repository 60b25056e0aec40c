// Which glyphs of a text sprite have a glyph sprite. Every placed glyph
// has one unless a clip wholly hides what it would draw, so that text far
// past a clipped box (a name, a save preview, a line of the history) or
// past the edge of the frame costs its records, not sprites and images,
// and leaving the sprites out changes no pixel.
#include <algorithm>
#include <climits>
#include <cstring>

#include "kernel/FloatToInt.h"
#include "kernel/VeskRootJob.h"
#include "sprite/FontStyleDesc.h"
#include "sprite/SpriteGeometry.h"
#include "sprite/VeskTextSprite.h"

namespace {

bool Meets(const RECT& a, const RECT& b)
{
    RECT common;
    return RectIntersect(&common, &a, &b);
}

int32_t Clamped(int64_t v)
{
    return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

} // namespace

bool VeskTextSprite::VisibleArea(RECT* area)
{
    SpriteState next;
    if (!PredictState(&next))
        return false;
    bool bounded = false;
    RECT seen = {0, 0, 0, 0};
    if (next.clipFlag) {
        seen = next.clip;
        bounded = true;
    }
    // Nothing is drawn past the frame: every layer's target has the
    // root's size.
    if (VeskRootJob* root = GetRoot()) {
        const SIZE* size = root->GetSize();
        if (size != nullptr) {
            const RECT frame = {0, 0, size->cx, size->cy};
            if (bounded)
                RectIntersect(&seen, &seen, &frame);
            else
                seen = frame;
            bounded = true;
        }
    }
    if (!bounded)
        return false;
    if (seen.left >= seen.right || seen.top >= seen.bottom) {
        *area = {0, 0, 0, 0};
        return true;
    }
    // Into this sprite's coordinates. Drawing truncates a fractional
    // position after adding a glyph's place to it: then a pixel more on
    // every side.
    const int64_t x = TruncToInt32(next.position.x), y = TruncToInt32(next.position.y);
    const int64_t more = (float(x) == next.position.x && float(y) == next.position.y) ? 0 : 1;
    *area = {Clamped(seen.left - x - more), Clamped(seen.top - y - more), Clamped(seen.right - x + more),
             Clamped(seen.bottom - y + more)};
    return true;
}

RECT VeskTextSprite::InkBox(const GlyphRecord& g)
{
    RECT reach = {0, 0, 0, 0};
    if (const VeskTextAttrib* attr = g.attribute.Get()) {
        const bool ruby = (g.flags & GlyphRuby) != 0;
        auto known = m_overhangs.find({attr, ruby});
        if (known != m_overhangs.end()) {
            reach = known->second;
        } else {
            // The glyph images are styled by the first style's set and, with
            // a second style, by its set too: the farther reach counts.
            for (int layer = 0; layer < (attr->hasSecondStyle ? 2 : 1); ++layer) {
                const TextStyleDesc& style = layer == 0 ? attr->style : attr->secondStyle;
                FontStyleDesc fs{};
                if (FAILED(m_fontMaker->GetFontInfo(ruby ? style.rubySet : style.bodySet, nullptr, &fs)))
                    continue;
                const SIZE none = {0, 0};
                RECT m = {0, 0, 0, 0};
                m_fontMaker->GetStyleMargins(&none, &fs, &m);
                if (fs.flags & kStyleBlur) {
                    m.left += std::max(0, fs.blurX);
                    m.right += std::max(0, fs.blurX);
                    m.top += std::max(0, fs.blurY);
                    m.bottom += std::max(0, fs.blurY);
                }
                reach = {std::max(reach.left, m.left), std::max(reach.top, m.top), std::max(reach.right, m.right),
                         std::max(reach.bottom, m.bottom)};
            }
            m_overhangs[{attr, ruby}] = reach;
        }
    }
    // A font's glyph image is its cell (advance by cell height). A fixed
    // pitch changes the advance and centres the image, which then starts
    // at the rectangle's left and keeps the old advance: twice the shift
    // more, give or take the pixel the halving dropped.
    const VeskTextAttrib* attr = g.attribute.Get();
    const bool pitched = attr != nullptr && !(g.flags & GlyphRuby) && !(attr->flags & 3) && attr->style.fixedPitch != 0;
    const int64_t shifted = int64_t(g.metrics.advance) + 2 * int64_t(g.imageShift) + 1;
    const int64_t width = pitched ? std::max<int64_t>(g.metrics.advance, shifted) : g.metrics.advance;
    return {Clamped(int64_t(g.rect.left) - reach.left), Clamped(int64_t(g.rect.top) - reach.top),
            Clamped(g.rect.left + width + reach.right),
            Clamped(int64_t(g.rect.top) + g.metrics.cellHeight + reach.bottom)};
}

void VeskTextSprite::MakeGlyphSprite(size_t index, bool realize)
{
    GlyphRecord& g = m_glyphs[index];
    g.sprite = ref_ptr<VeskTextSpriteContainer>(new VeskTextSpriteContainer(this));
    g.sprite->SetGlyph(&g);
    g.sprite->SetRect(g.rect);
    // As the typewriter's step sets a shown glyph's sprite: a new sprite
    // of a settled text needs no step of its own.
    g.sprite->SetVisible(g.shown);
    if (g.shown)
        g.sprite->SetGlyphAlpha(255);
    AddChild(g.sprite.Get(), 0);
    if (realize)
        g.sprite->Realize();
    m_live.push_back(index);
}

void VeskTextSprite::DropGlyphSprite(GlyphRecord& g)
{
    if (!g.sprite.IsValid())
        return;
    g.sprite->Unrealize();
    // The removal is applied when this sprite next runs; until then the
    // glyph sprite must not reach its record.
    g.sprite->SetGlyph(nullptr);
    g.sprite->Detach();
    g.sprite = ref_ptr<VeskTextSpriteContainer>();
}

void VeskTextSprite::UpdateGlyphSprites(bool afterLayout)
{
    RECT area = {0, 0, 0, 0};
    const bool bounded = !m_anyEffector && VisibleArea(&area);
    if (!afterLayout && m_viewChosen && bounded == m_viewBounded &&
        (!bounded || std::memcmp(&area, &m_view, sizeof(RECT)) == 0))
        return;
    m_viewChosen = true;
    m_viewBounded = bounded;
    m_view = area;

    // Glyphs gone out of sight let their sprites go. A glyph not placed
    // (a layout that failed) keeps its sprite where it was.
    size_t kept = 0;
    for (size_t index : m_live) {
        GlyphRecord& g = m_glyphs[index];
        if (!g.sprite.IsValid())
            continue;
        if (bounded && g.placed && !Meets(InkBox(g), area)) {
            DropGlyphSprite(g);
            continue;
        }
        m_live[kept++] = index;
    }
    m_live.resize(kept);

    const bool realize = !afterLayout;
    auto consider = [&](size_t index) {
        GlyphRecord& g = m_glyphs[index];
        if (!g.placed || (g.flags & GlyphLineBreak) || g.sprite.IsValid())
            return;
        if (bounded && !Meets(InkBox(g), area))
            return;
        MakeGlyphSprite(index, realize);
    };
    if (!bounded) {
        for (size_t i = 0; i < m_glyphs.size(); ++i)
            consider(i);
        return;
    }
    if (area.left >= area.right || area.top >= area.bottom || m_bands.size() != m_lines.size())
        return;
    // The lines whose glyph images can reach the area: with the offsets in
    // order, those whose offset lies within the farthest reach of a band.
    size_t first = 0, end = m_lines.size();
    if (m_bandsInOrder) {
        const int64_t low = int64_t(area.top) - m_bandBelow, high = int64_t(area.bottom) + m_bandAbove;
        first = size_t(std::upper_bound(m_bands.begin(), m_bands.end(), low,
                                        [](int64_t v, const LineBand& b) { return v < b.y; }) -
                       m_bands.begin());
        end = size_t(std::lower_bound(m_bands.begin() + ptrdiff_t(first), m_bands.end(), high,
                                      [](const LineBand& b, int64_t v) { return b.y < v; }) -
                     m_bands.begin());
    }
    for (size_t l = first; l < end; ++l) {
        const LineBand& band = m_bands[l];
        if (band.top >= band.bottom || band.bottom <= area.top || area.bottom <= band.top)
            continue;
        const LineRecord& line = m_lines[l];
        for (size_t i = line.first; i <= line.last && i < m_glyphs.size(); ++i)
            consider(i);
    }
}
