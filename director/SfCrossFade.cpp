/*
 * Implements the plain and rule cross fades. Begin takes the rule handed to a constructor. When
 * both the rule and the old picture have pixels, it uses the rule as it is or builds a working map
 * of the old picture's size, tiled at the offset and inverted if asked. Update maps the easing
 * curve to a level from 255 (all old) to 0 (all new) and, with a map, rebuilds the 256-entry
 * weight table for that level. Draw mixes old and new into the target row by row, through the
 * table with a map or with one weight without one.
 */
#include "director/SfCrossFade.h"

#include <algorithm>
#include <vector>

#include "kernel/VeskClassGuids.h"
#include "kernel/VeskCreators.h"
#include "kernel/VeskEasing.h"
#include "pixel/PixelKernels.h"
#include "pixel/kernels/TransitionRowKernels.h"

namespace {

// Non-negative remainder (offsets may be negative).
int64_t Modulo(int64_t value, int64_t divisor)
{
    // For example, -3 with divisor 10 gives 7, so a negative offset wraps to the far side.
    const int64_t r = value % divisor;
    return r < 0 ? r + divisor : r;
}

bool HasPixels(IGAlphaMap* map)
{
    if (map == nullptr || map->GetBits() == nullptr)
        return false;
    const SIZE* size = map->GetSize();
    return size != nullptr && size->cx > 0 && size->cy > 0;
}

bool HasPixels(IGBg* image)
{
    if (image == nullptr || image->GetBits() == nullptr)
        return false;
    const SIZE* size = image->GetSize();
    return size != nullptr && size->cx > 0 && size->cy > 0;
}

// The clip rectangle cut to the target and every picture drawn from.
RECT CutClip(const RECT* clip, std::initializer_list<SIZE> sizes)
{
    // Without a clip the whole area is taken. Left and top are held at 0, right and bottom at the
    // smallest width and height given.
    RECT r = clip != nullptr ? *clip : RECT{0, 0, INT32_MAX, INT32_MAX};
    r.left = std::max<int32_t>(r.left, 0);
    r.top = std::max<int32_t>(r.top, 0);
    for (const SIZE& s : sizes) {
        r.right = std::min<int32_t>(r.right, s.cx);
        r.bottom = std::min<int32_t>(r.bottom, s.cy);
    }
    return r;
}

RuleFadeRowFn InstalledRuleRow()
{
    // The process's kernel set holds the 16-bit weighted row; a program
    // that never set the table up still gets that formula.
    RuleFadeRowFn row = BlendFunctionTable.transition.ruleFadeRowXRGB;
    // An empty slot or the plain XRGB row both give the MMX row.
    return row != nullptr && row != RuleFadeRowXRGB ? row : RuleFadeRowMMX;
}

} // namespace

SfCrossFade::SfCrossFade(int32_t curve) : m_curve(curve) {}

SfCrossFade::SfCrossFade(IGAlphaMap* rule, uint8_t range, bool invert, const POINT* offset, int32_t curve)
    : m_curve(curve)
{
    SetRule(rule, range, invert, offset);
}

SfCrossFade::SfCrossFade(IGBg* rulePicture, uint8_t range, bool invert, const POINT* offset, int32_t curve)
    : m_curve(curve)
{
    ref_ptr<IGAlphaMap> map;
    // If no map can be made, the rule is null and Begin falls back to the plain fade.
    if (rulePicture != nullptr && SUCCEEDED(CreateInstance(CLSID_VeskAlphaMap, &map)) && map.IsValid())
        map->CreateFromImage(rulePicture);
    SetRule(map.Get(), range, invert, offset);
}

void SfCrossFade::SetRule(IGAlphaMap* rule, uint8_t range, bool invert, const POINT* offset)
{
    m_source = ref_ptr<IGAlphaMap>(rule);
    // A range of 0 would divide by zero in the table step.
    m_range = range == 0 ? 1 : range;
    m_invert = invert;
    // A null offset keeps the current one, which is 0, 0 after construction.
    if (offset != nullptr) {
        m_offsetX = offset->x;
        m_offsetY = offset->y;
    }
}

HRESULT SfCrossFade::Begin(int32_t, IGBg* oldPicture)
{
    m_old = ref_ptr<IGBg>(oldPicture);
    // m_source is emptied, so from here the rule is held only by the local reference and, when
    // used, by m_map.
    ref_ptr<IGAlphaMap> source = m_source;
    m_source.Release();
    // A map without pixels (or no old picture to size it by): plain fade.
    if (!HasPixels(source.Get()) || !HasPixels(oldPicture))
        return S_OK;
    const SIZE oldSize = *oldPicture->GetSize();
    const SIZE mapSize = *source->GetSize();
    const bool sameSize = mapSize.cx == oldSize.cx && mapSize.cy == oldSize.cy;
    // The caller's map is used as it is only when nothing is written to it;
    // inverting works on a copy.
    if (sameSize && !m_invert) {
        m_map = source;
        return S_OK;
    }
    ref_ptr<IGAlphaMap> map;
    if (FAILED(CreateInstance(CLSID_VeskAlphaMap, &map)) || !map.IsValid() ||
        FAILED(map->Create(oldSize.cx, oldSize.cy)) || map->GetBits() == nullptr)
        return S_OK;
    // Working pixel (x, y) reads rule pixel ((x + ox) mod map width, (y + oy) mod map height). For
    // example, offset -10 on a 100-wide old picture gives ox = 90.
    const int64_t ox = Modulo(m_offsetX, oldSize.cx), oy = Modulo(m_offsetY, oldSize.cy);
    const uint8_t* src = source->GetBits();
    const int32_t srcPitch = source->GetPitch();
    uint8_t* dst = map->GetBits();
    const int32_t dstPitch = map->GetPitch();
    for (int32_t y = 0; y < oldSize.cy; ++y) {
        const uint8_t* srow = src + Modulo(oy + y, mapSize.cy) * srcPitch;
        uint8_t* drow = dst + int64_t(y) * dstPitch;
        for (int32_t x = 0; x < oldSize.cx; ++x) {
            const uint8_t v = srow[Modulo(ox + x, mapSize.cx)];
            drow[x] = m_invert ? uint8_t(255 - v) : v;
        }
    }
    m_map = map;
    return S_OK;
}

HRESULT SfCrossFade::Update(int32_t total, int32_t elapsed, IGBg*)
{
    // Each call yields a new level; when it is unchanged, the table is not rebuilt.
    const uint8_t p = uint8_t(EaseValue(m_curve, total, elapsed, 255, 0));
    if (p == m_level)
        return S_OK;
    m_level = p;
    if (m_map.IsValid())
        BuildTable();
    return S_OK;
}

// Entries below lo keep the old picture whole (0x7F80 = 255 * 128), entries from hi on show only
// the new one, and between them the weight falls by step per rule value. For range 1 at level 127:
// e = 128 * 256, so lo = 127 and hi = 128. Rule values 0 to 126 stay old and 127 upward turn new.
void SfCrossFade::BuildTable()
{
    const int32_t r = m_range;
    const int32_t e = (int32_t(m_level) + 1) * (r + 255);
    int32_t lo = (e >> 8) - r;
    const uint32_t step = 0xFF00u / uint32_t(r);
    uint32_t g = 0xFF00u;
    if (lo < 0) {
        // A ramp that would start below entry 0 begins part way down. At level 0 with range 255,
        // lo is -254 and g is 256, so entry 0 already falls to 0.
        g = uint32_t(int32_t(0xFF00) + int32_t(step) * lo);
        lo = 0;
    }
    const int32_t hi = std::min(e >> 8, 256);
    int32_t i = 0;
    for (; i < lo; ++i)
        m_table[i] = 0x7F80;
    for (; i < hi; ++i) {
        g -= step;
        m_table[i] = uint16_t((g / 256) * 128);
    }
    for (; i < 256; ++i)
        m_table[i] = 0;
}

HRESULT SfCrossFade::End()
{
    m_old.Release();
    return S_OK;
}

HRESULT SfCrossFade::Draw(IGBg* target, const RECT* clip, IGBg* newPicture)
{
    return m_map.IsValid() ? DrawRule(target, clip, newPicture) : DrawPlain(target, clip, newPicture);
}

HRESULT SfCrossFade::DrawPlain(IGBg* target, const RECT* clip, IGBg* newPicture)
{
    IGBg* old = m_old.Get();
    if (!HasPixels(target) || !HasPixels(old) || !HasPixels(newPicture))
        return S_OK;
    const RECT r = CutClip(clip, {*target->GetSize(), *old->GetSize(), *newPicture->GetSize()});
    if (r.left >= r.right || r.top >= r.bottom)
        return S_OK;
    // The level in table units: 255 becomes 0x7F80, the table's top weight.
    const int32_t weight = int32_t(m_level) * 128;
    const RuleFadeRowFn row = InstalledRuleRow();
    // The usual row takes the one weight directly (same words, no rule row).
    const bool uniform = row == RuleFadeRowMMX;
    RuleRamp ramp;
    std::vector<uint8_t> rule;
    // Any other row takes rule values and a ramp. All-zero rule values with every ramp entry at
    // the one weight give each pixel that weight.
    if (!uniform) {
        std::fill(std::begin(ramp.value), std::end(ramp.value), weight);
        rule.assign(size_t(r.right - r.left), 0);
    }
    // Rows are addressed by byte pitch and columns in 32-bit pixels from r.left.
    for (int32_t y = r.top; y < r.bottom; ++y) {
        uint32_t* d = reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(target->GetBits()) +
                                                  int64_t(y) * target->GetPitch()) + r.left;
        const uint32_t* a = reinterpret_cast<const uint32_t*>(reinterpret_cast<const uint8_t*>(old->GetBits()) +
                                                              int64_t(y) * old->GetPitch()) + r.left;
        const uint32_t* b = reinterpret_cast<const uint32_t*>(
                                reinterpret_cast<const uint8_t*>(newPicture->GetBits()) +
                                int64_t(y) * newPicture->GetPitch()) + r.left;
        if (uniform)
            RuleFadeRowMMXUniform(d, a, b, weight, r.right - r.left);
        else
            row(d, a, b, rule.data(), &ramp, r.right - r.left);
    }
    return S_OK;
}

HRESULT SfCrossFade::DrawRule(IGBg* target, const RECT* clip, IGBg* newPicture)
{
    IGBg* old = m_old.Get();
    IGAlphaMap* map = m_map.Get();
    if (!HasPixels(target) || !HasPixels(old) || !HasPixels(newPicture) || !HasPixels(map))
        return S_OK;
    const RECT r = CutClip(clip, {*target->GetSize(), *old->GetSize(), *newPicture->GetSize(), *map->GetSize()});
    if (r.left >= r.right || r.top >= r.bottom)
        return S_OK;
    RuleRamp ramp;
    for (int32_t i = 0; i < 256; ++i)
        ramp.value[i] = m_table[i];
    const RuleFadeRowFn row = InstalledRuleRow();
    for (int32_t y = r.top; y < r.bottom; ++y) {
        uint32_t* d = reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(target->GetBits()) +
                                                  int64_t(y) * target->GetPitch()) + r.left;
        const uint32_t* a = reinterpret_cast<const uint32_t*>(reinterpret_cast<const uint8_t*>(old->GetBits()) +
                                                              int64_t(y) * old->GetPitch()) + r.left;
        const uint32_t* b = reinterpret_cast<const uint32_t*>(
                                reinterpret_cast<const uint8_t*>(newPicture->GetBits()) +
                                int64_t(y) * newPicture->GetPitch()) + r.left;
        // The rule row comes from the working map, sized to the old picture, at the same x and y
        // as the pixels.
        const uint8_t* rule = map->GetBits() + int64_t(y) * map->GetPitch() + r.left;
        row(d, a, b, rule, &ramp, r.right - r.left);
    }
    return S_OK;
}
