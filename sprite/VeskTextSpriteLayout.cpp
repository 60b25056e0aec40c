// The text sprite's layout, typewriter, glyph images and rendering.
#include <algorithm>
#include <climits>
#include <cstring>
#include <map>

#include "graphics/IGBg.h"
#include "kernel/IGInterfaceMng.h"
#include "kernel/VeskClassGuids.h"
#include "kernel/VeskDiagnostics.h"
#include "kernel/VeskGlobals.h"
#include "sprite/SpriteGeometry.h"
#include "sprite/VeskTextSprite.h"

// Justifies a line that was broken for width by moving glyph x positions; line.width itself is
// left as it was. The k-th counted glyph moves by k*each plus min(k, rest). For spare 7 over 3
// glyphs, each is 2 and rest is 1, so the shifts are 0, 3 and 5.
void VeskTextSprite::CloseLine(LineRecord& line, bool full, int32_t availableWidth)
{
    // A full line without characters (an over-wide glyph or a run of long
    // dashes at its start) has nothing to spread the spare width over.
    if (!full || !m_justify || line.count <= 0)
        return;
    const int32_t spare = availableWidth - line.width;
    if (spare <= 0)
        return;
    const int32_t each = spare / line.count, rest = spare % line.count;
    int32_t k = 0;
    for (size_t i = line.first; i <= line.last && i < m_glyphs.size(); ++i) {
        GlyphRecord& g = m_glyphs[i];
        // Breaks and ruby are skipped here, just as they are left out of line.count.
        if (g.flags & (GlyphLineBreak | GlyphRuby))
            continue;
        g.x += k * each + std::min(k, rest);
        ++k;
    }
}

// Fills lines greedily, recording them in m_lines and the ruby groups in groups, keyed by the
// index of their first base. With kinsoku, a line that overflows is cut back to the last allowed
// break. If the same break comes up twice, *retry is set and the line breaks at the current glyph.
// With m_autoWidth, W grows and *resize is set instead of breaking. Fails only when the width is
// unusable.
HRESULT VeskTextSprite::LayoutPass(bool kinsoku, int32_t* availableWidth, bool* retry, bool* resize,
                                   std::map<size_t, RubyGroup>* groups)
{
    // A reference, so a width grown here reaches Layout and the second pass.
    int32_t& W = *availableWidth;
    for (GlyphRecord& g : m_glyphs)
        g.placed = false;
    m_lines.clear();
    groups->clear();
    LineRecord line;
    bool haveRemembered = false;
    // The break last rewound to. Meeting it again means a rewind would loop without end.
    size_t remembered = 0;
    size_t candidate = 0;
    // The line as it was just before the candidate glyph, restored on a rewind.
    LineRecord candidateLine = line;
    int32_t prevFlags = 0;
    // Points into the groups map. The map's nodes stay put when others are inserted, but the erase
    // on a rewind can remove them, so it is cleared there.
    RubyGroup* open = nullptr;

    size_t j = 0;
    while (j < m_glyphs.size()) {
        GlyphRecord* g = &m_glyphs[j];
        // A forced break closes the line without justifying it. The break glyph opens the next
        // line and becomes that line's first candidate.
        if (g->flags & GlyphLineBreak) {
            CloseLine(line, false, W);
            m_lines.push_back(line);
            line = LineRecord();
            line.first = line.last = j;
            candidate = j;
            candidateLine = line;
            prevFlags = 0;
            ++j;
            continue;
        }
        // Ruby takes no line width. Its x is its offset within its group's ruby run, and its
        // height grows the group's ruby height. Ruby with no open group just joins the line.
        if (g->flags & GlyphRuby) {
            if (open) {
                if (g->flags & GlyphRubyFirst) {
                    open->firstRuby = j;
                    open->hasRuby = true;
                }
                open->rubyAscent = int16_t(std::max<int32_t>(open->rubyAscent, g->metrics.ascent));
                g->x = open->rubyWidth;
                open->rubyHeight = int16_t(std::max<int32_t>(
                    open->rubyHeight, open->rubyAscent + g->metrics.cellHeight - g->metrics.ascent));
                open->rubyWidth = int16_t(open->rubyWidth + g->metrics.advance);
                if (g->flags & GlyphRubyLast) {
                    open->lastRuby = j;
                    open = nullptr;
                }
            }
            line.last = j;
            ++j;
            continue;
        }
        int32_t newWidth = line.width + g->metrics.advance;
        // A break before j is allowed unless j forbids one before it or the previous glyph forbids
        // one after it or joins the next.
        if (!(g->flags & GlyphNoBreakBefore) && !(prevFlags & (GlyphNoBreakAfter | GlyphJoinNext))) {
            candidate = j;
            candidateLine = line;
        }
        if (m_autoWidth) {
            if (newWidth > W) {
                W = newWidth;
                *resize = true;
            }
        } else if (newWidth >= W) {
            // A width below 0 is as unusable as 0.
            if (W <= 0) {
                ReportError(GlobalErrorReporter, "%s", "テキストスプライトの幅が設定されていません");
                return VESK_E_FAIL;
            }
            // When the break at j is itself allowed, there is nothing to rewind.
            if (kinsoku && candidate != j) {
                // The retry still breaks this pass at j, and Layout then runs a pass without
                // kinsoku.
                if (haveRemembered && candidate == remembered) {
                    *retry = true;
                } else {
                    // Back to the last allowed break; everything from there
                    // on is laid out again.
                    line = candidateLine;
                    j = candidate;
                    g = &m_glyphs[j];
                    remembered = candidate;
                    haveRemembered = true;
                    open = nullptr;
                    // Groups are keyed by their first character: those from
                    // the candidate on are the map's tail.
                    groups->erase(groups->lower_bound(candidate), groups->end());
                }
            }
            // After any rewind, g is the first glyph of the new line, so its advance alone starts
            // the new width.
            CloseLine(line, true, W);
            m_lines.push_back(line);
            line = LineRecord();
            line.first = line.last = j;
            newWidth = g->metrics.advance;
        }
        if (g->flags & GlyphBaseFirst) {
            RubyGroup group;
            group.firstBase = group.lastBase = j;
            // The new group replaces any entry under j and becomes the open group.
            open = &((*groups)[j] = group);
        }
        if (open && (g->flags & GlyphBaseLast))
            open->lastBase = j;
        if (open && (g->flags & GlyphBase))
            open->baseWidth = int16_t(open->baseWidth + g->metrics.advance);
        // The left edge within the line, before CloseLine shifts it.
        g->x = line.width;
        line.width = newWidth;
        line.ascent = std::max<int32_t>(line.ascent, g->metrics.ascent);
        line.height = std::max<int32_t>(line.height, line.ascent + g->metrics.cellHeight - g->metrics.ascent);
        if (g->attribute.IsValid())
            line.lineGap = std::max(line.lineGap, g->attribute->style.lineGap);
        // Only these glyphs are counted, and CloseLine divides by this count.
        ++line.count;
        line.last = j;
        prevFlags = g->flags;
        ++j;
    }
    // The last line is always pushed, so a successful pass leaves m_lines non-empty. Layout relies
    // on this when it reads m_lines.back().
    CloseLine(line, false, W);
    m_lines.push_back(line);
    return S_OK;
}

// Runs a pass with kinsoku, and one without if it asked for a retry. It then turns line offsets
// into glyph rects with typewriter times, centres the ruby, stacks the lines, records each line's
// ink band and the text end, and resizes the sprite if the text needed it.
HRESULT VeskTextSprite::Layout()
{
    if (m_glyphs.empty())
        return S_OK;
    int32_t width = 0, height = 0;
    VeskSprite::GetSize(&width, &height);
    // The content area is the sprite size minus the margins.
    int32_t W = width - m_marginLeft - m_marginRight;
    int32_t H = height - m_marginTop - m_marginBottom;
    // With no earlier lines the typewriter clock starts again on the next Run.
    if (m_lines.empty())
        m_typewriterStart = 0;
    // Bands only for lines laid out whole: after a failed layout no glyph
    // sprite is made.
    m_bands.clear();
    // Makes Run walk the records again after this layout.
    m_settled = false;
    bool resize = false, retry = false;
    std::map<size_t, RubyGroup> groups;
    HRESULT hr = LayoutPass(true, &W, &retry, &resize, &groups);
    if (SUCCEEDED(hr) && retry)
        hr = LayoutPass(false, &W, &retry, &resize, &groups);
    if (FAILED(hr))
        return hr;

    // Ruby is placed when its group's last base gets its rect, so both ends of the base span are
    // known.
    std::map<size_t, const RubyGroup*> byLastBase;
    for (const auto& [first, group] : groups)
        if (group.hasRuby)
            byLastBase[group.lastBase] = &group;

    // Positions within the lines and the typewriter schedule.
    const int32_t fade = m_current.fadeTime, delay = m_current.charDelay;
    int32_t accumulated = 0;
    for (const LineRecord& line : m_lines) {
        for (size_t i = line.first; i <= line.last && i < m_glyphs.size(); ++i) {
            GlyphRecord& g = m_glyphs[i];
            if (g.flags & (GlyphLineBreak | GlyphRuby))
                continue;
            g.rect.left = g.x + m_marginLeft - g.imageShift;
            g.rect.right = g.rect.left + g.metrics.advance;
            // Aligns the baselines: the glyph's top sits below the line top by line.ascent minus
            // its own ascent. The line's y is added in the stacking loop.
            g.rect.top = m_marginTop + line.ascent - g.metrics.ascent;
            g.rect.bottom = g.rect.top + g.metrics.cellHeight;
            g.fadeTime = fade;
            g.charDelay = delay;
            // Each start is the sum of the steps of earlier glyphs not yet shown. A step is
            // delay*advance/20 in integers: delay 40 with advance 24 gives 48.
            g.startTime = accumulated;
            if (fade == 0 && delay == 0)
                g.shown = true;
            if (!g.shown)
                accumulated += delay * g.metrics.advance / 20;
            auto group = byLastBase.find(i);
            if (group == byLastBase.end())
                continue;
            const RubyGroup& r = *group->second;
            const GlyphRecord& first = m_glyphs[r.firstBase];
            // Centres the ruby run over the base span. Bases from 100 to 160 with ruby width 40
            // give (160+100)/2-20 = 110.
            const int32_t rx = (g.rect.right + first.rect.left) / 2 - r.rubyWidth / 2;
            for (size_t k = r.firstRuby; k <= r.lastRuby && k < m_glyphs.size(); ++k) {
                GlyphRecord& ruby = m_glyphs[k];
                ruby.rect.left = rx + ruby.x - ruby.imageShift;
                ruby.rect.right = ruby.rect.left + ruby.metrics.advance;
                // The ruby's bottom edge reaches down to the line top. The stacking loop shifts it
                // by the line's y along with the bases.
                ruby.rect.top = m_marginTop - ruby.metrics.ascent;
                ruby.rect.bottom = ruby.rect.top + ruby.metrics.cellHeight;
                ruby.fadeTime = fade;
                ruby.charDelay = delay;
                // Ruby starts halfway between the first and last base start times.
                ruby.startTime = first.startTime + (g.startTime - first.startTime) / 2;
                if (fade == 0 && delay == 0)
                    ruby.shown = true;
            }
        }
    }

    // Lines stacked from the top. Every glyph is placed; which of them get
    // a glyph sprite is chosen afterwards, from each line's band (the
    // vertical extent of its glyph images).
    m_overflow = false;
    m_overhangs.clear();
    m_bandsInOrder = true;
    m_bandAbove = m_bandBelow = 0;
    int32_t y = 0, lastY = 0;
    for (const LineRecord& line : m_lines) {
        // Overflow is noted even when H then grows to fit.
        if (H < y + line.height) {
            m_overflow = true;
            if (m_autoHeight) {
                H = y + line.height;
                resize = true;
            }
        }
        // Starts as an empty band, so a line without ink keeps top >= bottom and adds nothing to
        // the reach above or below.
        LineBand band = {y, INT32_MAX, INT32_MIN};
        for (size_t i = line.first; i <= line.last && i < m_glyphs.size(); ++i) {
            GlyphRecord& g = m_glyphs[i];
            if (g.flags & GlyphLineBreak)
                continue;
            g.rect.top += y;
            g.rect.bottom += y;
            g.placed = true;
            if (g.sprite.IsValid()) {
                g.sprite->SetRect(g.rect);
                g.sprite->SetVisible(g.shown);
            }
            const RECT ink = InkBox(g);
            band.top = std::min(band.top, ink.top);
            band.bottom = std::max(band.bottom, ink.bottom);
        }
        if (!m_bands.empty() && y < m_bands.back().y)
            m_bandsInOrder = false;
        if (band.top < band.bottom) {
            // 64-bit differences, so extreme ink boxes cannot overflow.
            m_bandAbove = std::max<int64_t>(m_bandAbove, int64_t(y) - band.top);
            m_bandBelow = std::max<int64_t>(m_bandBelow, int64_t(band.bottom) - y);
        }
        m_bands.push_back(band);
        lastY = y;
        // A line with no counted glyph, such as one holding only a break, adds no height.
        if (line.count > 0)
            y += line.lineGap + line.height;
    }

    // Where the text ends: after a closing line break, the start of the new
    // line.
    const LineRecord& last = m_lines.back();
    const GlyphRecord& end = m_glyphs[last.last];
    // A text ending in a break puts the end at the left margin, on that last line's y.
    if (end.flags & GlyphLineBreak)
        m_textEnd = {m_marginLeft, m_marginTop + lastY};
    else if (W - m_marginRight < end.rect.right + last.width - end.rect.left)
        m_textEnd = {m_marginLeft, end.rect.bottom + last.lineGap};
    else
        m_textEnd = {last.width, end.rect.top};

    // Margins are added back, because W and H are the content area.
    if (resize)
        SetSize(W + m_marginLeft + m_marginRight, H + m_marginTop + m_marginBottom);
    UpdateGlyphSprites(true);
    return S_OK;
}

void VeskTextSprite::Run()
{
    // Layout's result is ignored here; the dirty flag is cleared either way.
    if (m_layoutDirty) {
        Layout();
        m_layoutDirty = false;
    } else {
        UpdateGlyphSprites(false);
    }
    // Once every glyph is shown, a pass changes nothing until the next
    // layout (a glyph sprite made meanwhile comes shown): a long text does
    // not walk its records every frame.
    if (m_settled) {
        m_typewriterStart = 0;
        return;
    }
    if (m_typewriterStart == 0)
        m_typewriterStart = m_clock.Get();
    const int32_t t = m_clock.Get() - m_typewriterStart;
    bool allShown = true;
    for (GlyphRecord& g : m_glyphs) {
        // Ruby is included here, unlike in IsAllShown.
        if (!g.placed || (g.flags & GlyphLineBreak))
            continue;
        VeskTextSpriteContainer* sprite = g.sprite.Get();
        if (!sprite) {
            // Placed out of sight: it keeps its place in the schedule.
            if (!g.shown && t >= g.startTime + g.fadeTime)
                g.shown = true;
            allShown = allShown && g.shown;
            continue;
        }
        if (g.shown) {
            sprite->SetGlyphAlpha(255);
            sprite->SetVisible(true);
        } else if (t < g.startTime) {
            sprite->SetVisible(false);
        } else if (t < g.startTime + g.fadeTime) {
            sprite->SetVisible(true);
            // fadeTime is positive on this branch, and the 64-bit product cannot overflow. For a
            // fade of 100 with t 40 past the start, the alpha is 40*255/100 = 102.
            sprite->SetGlyphAlpha(uint8_t(int64_t(t - g.startTime) * 255 / g.fadeTime));
        } else {
            sprite->SetGlyphAlpha(255);
            sprite->SetVisible(true);
            g.shown = true;
        }
        allShown = allShown && g.shown;
    }
    // Zero means not started, so the next layout's first Run reads the clock again.
    if (allShown)
        m_typewriterStart = 0;
    m_settled = allShown;
}

bool VeskTextSprite::IsAllShown() const
{
    // Breaks and ruby are skipped, but unplaced glyphs count. An empty text counts as all shown.
    for (const GlyphRecord& g : m_glyphs)
        if (!(g.flags & (GlyphLineBreak | GlyphRuby)) && !g.shown)
            return false;
    return true;
}

void VeskTextSprite::ShowAll()
{
    // Only the alpha is set here; a glyph sprite's visibility is set by the shown branch of a
    // later Run.
    for (GlyphRecord& g : m_glyphs) {
        g.shown = true;
        if (g.sprite.IsValid())
            g.sprite->SetGlyphAlpha(255);
    }
}

// Makes the image for layer 0 (the style) or layer 1 (the second style), from the ruby or the body
// set. When the attribute's bit for the glyph's kind is clear, the set's prepared glyph comes from
// GetFont. When it is set, the glyph is drawn with the attribute's colours. A failed layer 0 still
// hands back an empty alpha image when one can be made; a failed layer 1 hands back none.
HRESULT VeskTextSprite::RealizeBg(GlyphRecord* record, int layer, IGBg** image, RECT* cell, GlyphMetrics* metrics)
{
    if (!record || !record->attribute.IsValid())
        return VESK_E_FAIL;
    const VeskTextAttrib& attr = *record->attribute;
    const bool ruby = (record->flags & GlyphRuby) != 0;
    if (layer == 1 && !attr.hasSecondStyle)
        return VESK_E_FAIL;
    const TextStyleDesc& style = layer == 0 ? attr.style : attr.secondStyle;
    const GUID& set = ruby ? style.rubySet : style.bodySet;
    auto emptyImage = [&] {
        if (!image)
            return;
        ref_ptr<IGBg> empty;
        if (SUCCEEDED(CreateInstance(CLSID_VeskBg, &empty)) && empty.IsValid()) {
            empty->SetAlpha(true);
            empty.CopyTo(image);
        }
    };
    if (!(attr.flags & (ruby ? 2 : 1))) {
        if (SUCCEEDED(m_fontMaker->GetFont(record->code, set, image, cell, metrics)))
            return S_OK;
        if (layer == 1) {
            // Only a set that is not registered is fatal; a glyph the set
            // cannot draw just has no second layer.
            if (FAILED(m_fontMaker->GetFontInfo(set, nullptr, nullptr)))
                FatalError("%s", "VeskTextSprite::RealizeBg 定義されていないフォントセットです(0)");
            return VESK_E_FAIL;
        }
        emptyImage();
        return VESK_E_FAIL;
    }
    ref_ptr<IGFont> font;
    FontStyleDesc fs{};
    // A set that is not registered is fatal for either layer on this path.
    if (FAILED(m_fontMaker->GetFontInfo(set, font.ReleaseAndGetAddressOf(), &fs)))
        FatalError("%s", ruby ? "VeskTextSprite::RealizeBg 定義されていないフォントセットです(2)"
                              : "VeskTextSprite::RealizeBg 定義されていないフォントセットです(1)");
    fs.textColor1 = ruby ? attr.rubyColor1 : attr.bodyColor1;
    fs.textColor2 = ruby ? attr.rubyColor2 : attr.bodyColor2;
    fs.flags = (fs.flags & ~kStyleText) | 3;
    if (SUCCEEDED(m_fontMaker->RenderGlyph(record->code, font.Get(), &fs, image, cell, metrics)))
        return S_OK;
    if (layer == 0)
        emptyImage();
    return VESK_E_FAIL;
}

// Lays the text out, then draws every glyph into a new image the size of the sprite. A glyph with
// a sprite draws from its main image, realized just for this. A placed glyph without one draws its
// layer 0 only, whether or not the typewriter has shown it yet.
HRESULT VeskTextSprite::RenderToImage(IGBg** out)
{
    // Laid out first, so that a sprite that sizes itself to its text has
    // its size before the image is made.
    Layout();
    m_layoutDirty = false;
    int32_t width = 0, height = 0;
    VeskSprite::GetSize(&width, &height);
    ref_ptr<IGBg> image;
    HRESULT hr = CreateInstance(CLSID_VeskBg, &image);
    if (FAILED(hr) || !image.IsValid())
        return FAILED(hr) ? hr : VESK_E_FAIL;
    hr = image->Create(width, height, true, false);
    if (FAILED(hr))
        return hr;
    // The image is not cut by the sprite's clip: a glyph left without a
    // sprite is drawn from its main image all the same, unless it lies
    // wholly outside the image.
    const RECT bounds = {0, 0, width, height};
    for (GlyphRecord& g : m_glyphs) {
        if (!g.sprite.IsValid()) {
            if (!g.placed || (g.flags & GlyphLineBreak))
                continue;
            const RECT ink = InkBox(g);
            RECT common;
            if (!RectIntersect(&common, &ink, &bounds))
                continue;
            ref_ptr<IGBg> glyph;
            RealizeBg(&g, 0, glyph.ReleaseAndGetAddressOf(), nullptr, nullptr);
            if (glyph.IsValid())
                image->Blt(glyph.Get(), g.rect.left, g.rect.top, 255, nullptr, nullptr, nullptr, BltNormal);
            continue;
        }
        VeskTextSpriteContainer* sprite = g.sprite.Get();
        // The earlier state is kept, so a sprite that was not realized before is unrealized again
        // afterwards.
        const bool wasRealized = sprite->IsRealized();
        sprite->Realize();
        if (IGBg* glyph = sprite->GetMainImage())
            image->Blt(glyph, g.rect.left, g.rect.top, 255, nullptr, nullptr, nullptr, BltNormal);
        if (!wasRealized)
            sprite->Unrealize();
    }
    return image.CopyTo(out);
}
