/*
 * Reveals the new screen one row or column at a time, each line fading in over its own time
 * window. BeginEx builds the strips once from the old picture's size and the fade's length. Update
 * eases each strip's alpha over its window, and Draw lays down the old picture with the new one
 * over it strip by strip. The direction code chooses the order; code 0 makes a single whole-screen
 * strip lasting the whole fade.
 */
#include "director/SfWipe.h"

#include <algorithm>

#include "kernel/FloatToInt.h"
#include "kernel/VeskEasing.h"

namespace {

bool SameIgnoringCase(const char* a, const char* b)
{
    // Only a is lowercased, so b must already be lowercase, as every name in kNames is. The texts
    // match only if both end at the same time.
    for (; *a != '\0' && *b != '\0'; ++a, ++b) {
        const char x = *a >= 'A' && *a <= 'Z' ? char(*a - 'A' + 'a') : *a;
        if (x != *b)
            return false;
    }
    return *a == *b;
}

} // namespace

SfWipe::SfWipe(int32_t width, const char* dir, int32_t slat)
    // A soft edge below one strip would divide by zero: one strip.
    : m_width(std::max(width, 1)), m_slat(slat), m_direction(DirectionCode(dir))
{
}

int32_t SfWipe::DirectionCode(const char* dir)
{
    static const char* const kNames[] = {"up", "left", "right", "down", "both_h", "both_v", "both_h2", "both_v2"};
    if (dir == nullptr)
        return 0;
    for (int32_t i = 0; i < 8; ++i)
        if (SameIgnoringCase(dir, kNames[i]))
            return i + 1;
    return 0;
}

HRESULT SfWipe::Begin(int32_t, IGBg* oldPicture)
{
    m_old = ref_ptr<IGBg>(oldPicture);
    return S_OK;
}

void SfWipe::AddStrip(int32_t index, bool rows, int32_t start, int32_t end, int32_t w, int32_t h)
{
    if (m_slat > 0) {
        // Slats: the order reverses inside each slat.
        const int32_t size = rows ? h : w;
        const int32_t v = index / m_slat * m_slat;
        const int32_t u = int32_t(std::min<int64_t>(size, int64_t(v) + m_slat));
        const int32_t c = u - v;
        if (c > 0)
            index = v + c - 1 - index % c;
    }
    Strip s;
    s.start = start;
    s.end = end;
    if (rows) {
        s.rect = RECT{0, index, w, index + 1};
        s.x = 0;
        s.y = index;
    } else {
        s.rect = RECT{index, 0, index + 1, h};
        s.x = index;
        s.y = 0;
    }
    m_strips.push_back(s);
}

HRESULT SfWipe::BeginEx(int32_t ms, IGBg* oldPicture, IGBg*)
{
    m_strips.clear();
    IGBg* old = oldPicture != nullptr ? oldPicture : m_old.Get();
    if (old == nullptr)
        return S_OK;
    const int32_t w = old->GetSize()->cx, h = old->GetSize()->cy;
    if (m_direction == 0) {
        Strip s;
        s.end = ms;
        s.rect = RECT{0, 0, w, h};
        m_strips.push_back(s);
        return S_OK;
    }
    const bool rows = m_direction == 1 || m_direction == 4 || m_direction == 6 || m_direction == 8;
    const bool pairs = m_direction >= 5;
    const int32_t span = (rows ? h : w) / (pairs ? 2 : 1);
    if (span <= 0)
        return S_OK;
    // Each strip lasts l and starts l / m_width after the previous one, so m_width strips fade at
    // once and the last ends within ms. For example, ms 1000, width 10 and span 90 give l = 100:
    // strip k runs from 10k to 10k + 100, and the last from 890 to 990.
    const double l = double(ms) * m_width / (double(m_width) + span);
    m_strips.reserve(size_t(span) * (pairs ? 2 : 1));
    for (int32_t k = 0; k < span; ++k) {
        const int32_t start = TruncToInt32(l * k / m_width);
        const int32_t end = TruncToInt32(l + start);
        switch (m_direction) {
        // Codes 1 to 4 run from one edge. Codes 5 and 6 run from both edges toward the middle, and
        // 7 and 8 from the middle outward, each step adding one line on each side.
        case 1: AddStrip(h - 1 - k, true, start, end, w, h); break;
        case 2: AddStrip(w - 1 - k, false, start, end, w, h); break;
        case 3: AddStrip(k, false, start, end, w, h); break;
        case 4: AddStrip(k, true, start, end, w, h); break;
        case 5:
            AddStrip(k, false, start, end, w, h);
            AddStrip(w - 1 - k, false, start, end, w, h);
            break;
        case 6:
            AddStrip(k, true, start, end, w, h);
            AddStrip(h - 1 - k, true, start, end, w, h);
            break;
        case 7:
            AddStrip(w / 2 - 1 - k, false, start, end, w, h);
            AddStrip(w / 2 + k, false, start, end, w, h);
            break;
        default:
            AddStrip(h / 2 - 1 - k, true, start, end, w, h);
            AddStrip(h / 2 + k, true, start, end, w, h);
            break;
        }
    }
    return S_OK;
}

HRESULT SfWipe::Update(int32_t, int32_t elapsed, IGBg*)
{
    for (Strip& s : m_strips) {
        const int64_t span = int64_t(s.end) - s.start, at = int64_t(elapsed) - s.start;
        // The differences are taken in 64 bits and clamped, so distant times cannot overflow the
        // int32 arguments.
        s.alpha = EaseByte(0, int32_t(std::clamp<int64_t>(span, INT32_MIN, INT32_MAX)),
                           int32_t(std::clamp<int64_t>(at, INT32_MIN, INT32_MAX)), s.from, s.to);
    }
    return S_OK;
}

HRESULT SfWipe::End()
{
    m_old.Release();
    return S_OK;
}

HRESULT SfWipe::Draw(IGBg* target, const RECT* clip, IGBg* newPicture)
{
    if (target == nullptr)
        return S_OK;
    if (m_old.IsValid())
        target->Blt(m_old.Get(), 0, 0, 255, nullptr, nullptr, clip, BltNormal);
    if (newPicture == nullptr)
        return S_OK;
    if (m_direction == 0) {
        for (const Strip& s : m_strips)
            if (s.alpha != 0)
                target->Blt(newPicture, s.x, s.y, s.alpha, &s.rect, nullptr, clip, BltNormal);
        return S_OK;
    }
    // Each row or column has at most one strip, so neighbouring strips of
    // one alpha are drawn as one rectangle: the same pixels, far fewer
    // blits (one-pixel columns are slow to draw one by one).
    const bool rows = m_direction == 1 || m_direction == 4 || m_direction == 6 || m_direction == 8;
    const SIZE size = *newPicture->GetSize();
    const int32_t count = rows ? size.cy : size.cx;
    if (count <= 0)
        return S_OK;
    // Lines with no strip keep alpha 0 and are not drawn, and strips outside the new picture's
    // size are ignored.
    m_alphaAt.assign(size_t(count), 0);
    for (const Strip& s : m_strips) {
        const int32_t index = rows ? s.rect.top : s.rect.left;
        if (index >= 0 && index < count)
            m_alphaAt[size_t(index)] = s.alpha;
    }
    for (int32_t first = 0; first < count;) {
        int32_t end = first + 1;
        while (end < count && m_alphaAt[size_t(end)] == m_alphaAt[size_t(first)])
            ++end;
        if (const uint8_t alpha = m_alphaAt[size_t(first)]; alpha != 0) {
            const RECT band = rows ? RECT{0, first, size.cx, end} : RECT{first, 0, end, size.cy};
            target->Blt(newPicture, band.left, band.top, alpha, &band, nullptr, clip, BltNormal);
        }
        first = end;
    }
    return S_OK;
}
