// The ready-made looks: VeskSpritePattern cuts one part ("%parts" entry) out
// of a picture with several patterns and shows the pattern its state names
// select; VeskSpritePatternEx can also rescale the part as a nine-slice
// frame ("%zoom") to its own size, rebuilt when the size changes. A null
// (missing) picture gives a look that shows nothing.
#pragma once

#include <cstdint>
#include <vector>

#include "graphics/IGBg.h"
#include "kernel/ref_ptr.h"
#include "sprite/VeskSpriteBg.h"
#include "sprite/VeskSpriteParts.h"

// Pattern numbers per state; -1 falls back (on, off and focus, disable to
// off; on and focus, disable and on to on).
struct PatternStateTable {
    int32_t off = 0;
    int32_t on = -1;
    int32_t offFocus = -1;
    int32_t onFocus = -1;
    int32_t disable = -1;
    int32_t disableOn = -1;
};

// The table with every fallback applied.
PatternStateTable ResolvePatternTable(const PatternStateTable& table);
// The pattern the state names select, or -1 when they select none.
int32_t SelectPattern(VeskSpriteParts* parts, const PatternStateTable& table);

class VeskSpritePattern : public VeskSpriteParts {
public:
    VeskSpritePattern(IGBg* picture, int part, const PatternStateTable* table);
    ~VeskSpritePattern() override;

    void Run() override;
    VeskSpriteBg* GetImageSprite() { return m_child.Get(); }
    const std::vector<RECT>& GetPatternRects() const { return m_rects; }

private:
    PatternStateTable m_table;
    ref_ptr<IGBg> m_picture;
    ref_ptr<VeskSpriteBg> m_child;
    std::vector<RECT> m_rects;
};

class VeskSpritePatternEx : public VeskSpriteParts {
public:
    VeskSpritePatternEx(IGBg* picture, int part, const PatternStateTable* table, bool noZoom);
    ~VeskSpritePatternEx() override;

    void Run() override;
    VeskSpriteBg* GetImageSprite() { return m_child.Get(); }
    const std::vector<RECT>& GetPatternRects() const { return m_rects; }
    // The frame built for the current size (empty until built).
    IGBg* GetZoomedPicture() { return m_zoomed.Get(); }
    int32_t GetShownPattern() const { return m_shown; }

private:
    uint8_t m_noZoom = 0;
    PatternStateTable m_table;
    ref_ptr<IGBg> m_picture;
    ref_ptr<IGBg> m_zoomed;
    ref_ptr<VeskSpriteBg> m_child;
    std::vector<RECT> m_rects;
    uint8_t m_stretchEdges = 1;
    uint8_t m_stretchCentre = 1;
    int32_t m_left = 0;
    int32_t m_top = 0;
    int32_t m_right = 0;
    int32_t m_bottom = 0;
    int32_t m_shown = -1;
};
