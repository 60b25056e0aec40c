// The style grammar over the tag-list reader.
#include <cstring>

#include "kernel/MarkupTag.h"
#include "kernel/VeskIfSingleton.h"
#include "kernel/VeskInstanceGuids.h"
#include "kernel/VeskTextScanner.h"
#include "sprite/FontStyleDesc.h"
#include "sprite/IGFontMaker.h"

namespace {

// colour 1 and 2 start at the default; "color" sets both, "color2" the
// second. Returns the nibble: 1 for equal numbers, else 3.
uint32_t ReadColours(const MarkupTag& tag, uint32_t defaultRgba, uint32_t* c1, uint32_t* c2)
{
    // Both colours start at defaultRgba, so a tag without colour attributes yields two equal
    // colours and nibble 1. For "<font color=FFFFFFFF color2=A5AAC5FF>", first is FFFFFFFF and
    // second is A5AAC5FF, which yields nibble 3. The shadow and edge default 127 reads as RRGGBBAA
    // 0000007F.
    uint32_t first = defaultRgba, second = defaultRgba, value = 0;
    if (ScanHex32(tag.GetAttr("color"), &value))
        first = second = value;
    // color2 is read after color, so it wins for the second colour whatever order the attributes
    // have in the tag.
    if (ScanHex32(tag.GetAttr("color2"), &value))
        second = value;
    *c1 = ColorWordFromRGBA(first);
    *c2 = ColorWordFromRGBA(second);
    return first == second ? 1 : 3;
}

// A missing or unreadable attribute gives 0, the same as an explicit zero.
int32_t Decimal(const MarkupTag& tag, const char* name)
{
    int32_t value = 0;
    return ScanDec32(tag.GetAttr(name), &value) ? value : 0;
}

void SetNibble(uint32_t* flags, uint32_t mask, uint32_t nibble)
{
    // The shift is the mask's lowest set bit, so the mask must be nonzero. For example, kStyleEdge
    // 0xF000 gives shift 12, and nibble 3 becomes 0x3000. Every caller passes a nonzero nibble
    // mask.
    const int shift = __builtin_ctz(mask);
    *flags = (*flags & ~mask) | (nibble << shift);
}

} // namespace

bool ReadFontStyle(const char* style, FontStyleDesc* out)
{
    // Zeroing first makes a false return leave a zeroed record, and leaves fields of absent tags
    // at 0.
    std::memset(out, 0, sizeof *out);
    const std::vector<MarkupTag> tags = ParseTagList(style);
    if (tags.empty())
        return false;
    // Tags apply in order, so a repeated tag overwrites the earlier values. Unknown tag names are
    // ignored.
    for (const MarkupTag& tag : tags) {
        if (tag.name == "font") {
            SetNibble(&out->flags, kStyleText, ReadColours(tag, 0xFFFFFFFFu, &out->textColor1, &out->textColor2));
        } else if (tag.name == "shadow") {
            out->shadowDx = Decimal(tag, "dx");
            out->shadowDy = Decimal(tag, "dy");
            SetNibble(&out->flags, kStyleShadow, ReadColours(tag, 127, &out->shadowColor1, &out->shadowColor2));
        } else if (tag.name == "shadow2") {
            out->shadow2Dx = Decimal(tag, "dx");
            out->shadow2Dy = Decimal(tag, "dy");
            SetNibble(&out->flags, kStyleShadow2, ReadColours(tag, 127, &out->shadow2Color1, &out->shadow2Color2));
        } else if (tag.name == "edge") {
            out->edgeSize = Decimal(tag, "size");
            SetNibble(&out->flags, kStyleEdge, ReadColours(tag, 127, &out->edgeColor1, &out->edgeColor2));
        } else if (tag.name == "blur") {
            out->blurX = Decimal(tag, "x");
            out->blurY = Decimal(tag, "y");
            // Blur is a single flag bit with no colours, unlike the nibble-coded parts.
            out->flags |= kStyleBlur;
        }
    }
    return true;
}

HRESULT ParseFontStyle(const GUID& set, IGFont* font, const char* style)
{
    FontStyleDesc desc;
    if (!ReadFontStyle(style, &desc))
        return VESK_E_FAIL;
    // The set is registered only when a font maker is published under INSTID_FontMakerFirst. S_OK
    // is returned whether or not one is.
    if (IGFontMaker* maker = VeskIfSingleton<IGFontMaker>::Get(INSTID_FontMakerFirst))
        maker->RegisterFont(set, font, &desc);
    return S_OK;
}
