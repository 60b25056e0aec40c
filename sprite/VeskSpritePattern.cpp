/*
 * Builds the pattern sprites. Each one holds a child image sprite and a list of copies of one part
 * rectangle, shifted to each pattern of the picture. On every Run the state names pick a pattern
 * number through a resolved table, and the child is shown that copy. The Ex form can instead
 * stretch the copy to the sprite's own size, using the margins of a %zoom layer entry. It rebuilds
 * the stretched image only when the pattern or the size has changed.
 */
#include "sprite/VeskSpritePattern.h"

#include <algorithm>
#include <string>

#include "sprite/VeskBgInfo.h"
#include "sprite/ZoomImage.h"

namespace {

int32_t Saturate(int64_t v)
{
    // Clamps instead of wrapping, so an offset sum beyond the int32 range stops at INT32_MIN or
    // INT32_MAX.
    return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

// The part's rectangle and one copy of it per pattern, moved by the
// pattern's left edge.
RECT PartRects(IGBg* picture, int part, std::vector<RECT>* rects)
{
    VeskBgInfo info(picture);
    RECT partRect{0, 0, 0, 0};
    // When the part has no %parts entry, pattern 0's rectangle stands in.
    if (FAILED(info.GetLayerRect("%parts", part, &partRect)))
        info.GetPatternRect(0, &partRect);
    const int count = info.GetPatternCount();
    rects->reserve(size_t(count));
    for (int i = 0; i < count; ++i) {
        RECT pattern{0, 0, 0, 0};
        info.GetPatternRect(i, &pattern);
        const int64_t p = pattern.left;
        // Only left and right move. For example, part {10,0,50,20} and a pattern whose left edge
        // is 100 give {110,0,150,20}.
        rects->push_back(RECT{Saturate(partRect.left + p), partRect.top, Saturate(partRect.right + p),
                              partRect.bottom});
    }
    return partRect;
}

ref_ptr<VeskSpriteBg> NewChild(IGBg* picture, const std::vector<RECT>& rects)
{
    ref_ptr<VeskSpriteBg> child = CreateSpriteBg();
    // The child first shows the first copy, or is given a null source rectangle when there are no
    // patterns. With a null picture the child is left without an image.
    if (child.IsValid() && picture != nullptr)
        child->SetBg(picture, rects.empty() ? nullptr : &rects.front());
    return child;
}

} // namespace

PatternStateTable ResolvePatternTable(const PatternStateTable& t)
{
    PatternStateTable r = t;
    // off fills offFocus, disable and on first. disableOn and onFocus then copy on, so they reach
    // off through on. For example, only off = 0 set makes every entry 0.
    if (r.offFocus == -1)
        r.offFocus = r.off;
    if (r.disable == -1)
        r.disable = r.off;
    if (r.on == -1)
        r.on = r.off;
    if (r.disableOn == -1)
        r.disableOn = r.on;
    if (r.onFocus == -1)
        r.onFocus = r.on;
    return r;
}

int32_t SelectPattern(VeskSpriteParts* parts, const PatternStateTable& t)
{
    // disable outranks on, and on outranks off. focus matters only with on or off. No known name
    // gives -1, which Run ignores.
    if (parts->HasState("disable"))
        return parts->HasState("on") ? t.disableOn : t.disable;
    if (parts->HasState("on"))
        return parts->HasState("focus") ? t.onFocus : t.on;
    if (parts->HasState("off"))
        return parts->HasState("focus") ? t.offFocus : t.off;
    return -1;
}

VeskSpritePattern::VeskSpritePattern(IGBg* picture, int part, const PatternStateTable* table)
    : m_table(ResolvePatternTable(table != nullptr ? *table : PatternStateTable())), m_picture(picture)
{
    PartRects(picture, part, &m_rects);
    m_child = NewChild(picture, m_rects);
    if (m_child.IsValid()) {
        AddChild(m_child.Get(), 0);
        // The child's size was set when SetBg chose its source rectangle, so the sprite takes that
        // size.
        SetSize(*m_child->GetSize());
    }
}

VeskSpritePattern::~VeskSpritePattern() = default;

void VeskSpritePattern::Run()
{
    const int32_t n = SelectPattern(this, m_table);
    // A number outside the list (a damaged table or picture) changes nothing.
    if (n < 0 || size_t(n) >= m_rects.size() || !m_child.IsValid() || !m_picture.IsValid())
        return;
    m_child->SetSourceRect(&m_rects[size_t(n)]);
}

VeskSpritePatternEx::VeskSpritePatternEx(IGBg* picture, int part, const PatternStateTable* table, bool noZoom)
    : m_noZoom(noZoom ? 1 : 0),
      m_table(ResolvePatternTable(table != nullptr ? *table : PatternStateTable())),
      m_picture(picture)
{
    const RECT partRect = PartRects(picture, part, &m_rects);
    if (!noZoom && picture != nullptr) {
        VeskBgInfo info(picture);
        const int count = info.GetLayerCount("%zoom");
        for (int i = 0; i < count; ++i) {
            RECT z;
            if (FAILED(info.GetLayerRect("%zoom", i, &z)))
                continue;
            // The first %zoom entry lying wholly inside the part rectangle is used. Its margins
            // are distances from the part's edges. For example, part {0,0,100,40} and zoom
            // {8,6,92,34} give left 8, top 6, right 8 and bottom 6.
            if (!(partRect.left <= z.left && z.right <= partRect.right && partRect.top <= z.top &&
                  z.bottom <= partRect.bottom))
                continue;
            std::string first, second;
            SplitZoomOption(info.GetLayerOption("%zoom", i), &first, &second);
            m_stretchEdges = ZoomWordStretches(first) ? 1 : 0;
            m_stretchCentre = ZoomWordStretches(second) ? 1 : 0;
            m_left = Saturate(int64_t(z.left) - partRect.left);
            m_top = Saturate(int64_t(z.top) - partRect.top);
            m_right = Saturate(int64_t(partRect.right) - z.right);
            m_bottom = Saturate(int64_t(partRect.bottom) - z.bottom);
            break;
        }
    }
    m_child = NewChild(picture, m_rects);
    if (m_child.IsValid()) {
        AddChild(m_child.Get(), 0);
        SetSize(*m_child->GetSize());
    }
    // -1 matches no pattern, so the first Run that selects a pattern always builds or sets an
    // image.
    m_shown = -1;
}

VeskSpritePatternEx::~VeskSpritePatternEx() = default;

void VeskSpritePatternEx::Run()
{
    const int32_t n = SelectPattern(this, m_table);
    if (n < 0 || size_t(n) >= m_rects.size() || !m_child.IsValid() || !m_picture.IsValid())
        return;
    const RECT& rect = m_rects[size_t(n)];
    if (m_noZoom) {
        // Without zoom, the child shows the pattern copy directly at its own source size.
        m_child->SetSourceRect(&rect);
        m_shown = n;
        return;
    }
    const SIZE own = *GetSize();
    const SIZE zoomed = m_zoomed.IsValid() ? *m_zoomed->GetSize() : SIZE{0, 0};
    // The zoomed image is rebuilt only when the pattern changed or its size no longer matches the
    // sprite's size.
    if (n == m_shown && zoomed.cx == own.cx && zoomed.cy == own.cy)
        return;
    m_zoomed = CreateZoomImage(m_picture.Get(), &rect, own.cx, own.cy, m_left, m_top, m_right, m_bottom,
                               m_stretchEdges != 0, m_stretchCentre != 0);
    // The child shows the whole zoomed image, which was built at the sprite's own size.
    m_child->SetBg(m_zoomed.Get());
    m_shown = n;
}
