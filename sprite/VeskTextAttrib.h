// The records of the text sprite: the attributes of a run (VeskTextAttrib),
// one record per character or line break (GlyphRecord), one per laid-out
// line (LineRecord) and one per ruby base group during layout (RubyGroup).
#pragma once

#include <cstdint>

#include "kernel/VeskObject.h"
#include "kernel/ref_ptr.h"
#include "platform/Win32Types.h"
#include "sprite/IGFont.h"
#include "sprite/TextStyleDesc.h"

class VeskTextSpriteContainer;

// Replaces the default update of a glyph sprite; no implementation is part
// of this system, so attributes always hold none.
class VeskTextSpriteEffector : public VeskObject {
public:
    virtual void Apply(VeskTextSpriteContainer* glyph, float progress) = 0;
};

class VeskTextAttrib : public VeskObject {
public:
    int32_t flags = 0; // bit 0 body colour override, bit 1 ruby colour override
    TextStyleDesc style;
    bool hasSecondStyle = false;
    TextStyleDesc secondStyle;
    int32_t alignment = 1;
    ref_ptr<VeskTextSpriteEffector> effector;
    int32_t charDelay = 0; // ms per 20 pixels of advance
    int32_t fadeTime = 0;  // ms
    uint32_t bodyColor1 = 0, bodyColor2 = 0, rubyColor1 = 0, rubyColor2 = 0;

    // Flags, first styles, alignment, effector, delay and fade, and the
    // colours that the flags switch on; not the second style.
    bool Equals(const VeskTextAttrib& other) const;
};

enum GlyphFlags : int32_t {
    GlyphLineBreak = 0x0001,
    GlyphRuby = 0x0010,
    GlyphRubyFirst = 0x0020,
    GlyphRubyLast = 0x0040,
    GlyphBaseFirst = 0x0100,
    GlyphBase = 0x0200,
    GlyphBaseLast = 0x0400,
    GlyphNoBreakBefore = 0x1000,
    GlyphNoBreakAfter = 0x2000,
    GlyphJoinNext = 0x4000,
};

struct GlyphRecord {
    int32_t flags = 0;
    uint16_t code = 0;
    ref_ptr<VeskTextAttrib> attribute;
    GlyphMetrics metrics{};
    int32_t imageShift = 0;
    int32_t fadeTime = 0;
    int32_t charDelay = 0;
    bool placed = false;
    RECT rect = {0, 0, 0, 0};
    int32_t x = 0;
    bool shown = false;
    int32_t startTime = 0;
    ref_ptr<VeskTextSpriteContainer> sprite;
};

struct LineRecord {
    int32_t alignment = 1;
    int32_t width = 0;
    int32_t height = 0;
    int32_t ascent = 0;
    int32_t count = 0;
    int32_t lineGap = 0;
    size_t first = 0;
    size_t last = 0;
};

struct RubyGroup {
    int16_t baseWidth = 0;
    int16_t rubyWidth = 0;
    int16_t rubyHeight = 0;
    int16_t rubyAscent = 0;
    size_t firstBase = 0, lastBase = 0;
    size_t firstRuby = 0, lastRuby = 0;
    bool hasRuby = false;
};
