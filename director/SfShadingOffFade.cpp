#include "director/SfShadingOffFade.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "director/VeskPCount.h"
#include "kernel/VeskClassGuids.h"
#include "kernel/VeskCreators.h"
#include "kernel/VeskEasing.h"

namespace {

constexpr double kPi = 3.141592;
constexpr int32_t kLead = 5;   // padding on the left and top
constexpr int32_t kTrail = 6;  // padding on the right and bottom
constexpr int32_t kPad = kLead + kTrail;

uint32_t* Row(IGBg* image, int32_t y)
{
    return reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(image->GetBits()) + int64_t(y) * image->GetPitch());
}

ref_ptr<IGBg> NewPicture(int32_t width, int32_t height)
{
    ref_ptr<IGBg> image;
    // Working pictures have no alpha, like the screen.
    if (FAILED(CreateInstance(CLSID_VeskBg, &image)) || !image.IsValid() ||
        FAILED(image->Create(width, height, false, false)) || image->GetBits() == nullptr)
        return ref_ptr<IGBg>();
    return image;
}

ref_ptr<IGBg> CopyOf(IGBg* picture)
{
    ref_ptr<IGBg> copy;
    if (picture == nullptr || FAILED(CreateInstance(CLSID_VeskBg, &copy)) || !copy.IsValid() ||
        FAILED(copy->CopyFrom(picture)))
        return ref_ptr<IGBg>();
    return copy;
}

// column[4 i + c] += byte c of added[i] - byte c of removed[i].
void UpdateColumns(uint16_t* column, const uint32_t* added, const uint32_t* removed, size_t count)
{
    size_t i = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    for (; i + 4 <= count; i += 4) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(added + i));
        const __m128i r = _mm_loadu_si128(reinterpret_cast<const __m128i*>(removed + i));
        __m128i* c = reinterpret_cast<__m128i*>(column + 4 * i);
        const __m128i low = _mm_sub_epi16(_mm_add_epi16(_mm_loadu_si128(c), _mm_unpacklo_epi8(a, zero)),
                                          _mm_unpacklo_epi8(r, zero));
        const __m128i high = _mm_sub_epi16(_mm_add_epi16(_mm_loadu_si128(c + 1), _mm_unpackhi_epi8(a, zero)),
                                           _mm_unpackhi_epi8(r, zero));
        _mm_storeu_si128(c, low);
        _mm_storeu_si128(c + 1, high);
    }
#endif
    const uint8_t* a = reinterpret_cast<const uint8_t*>(added);
    const uint8_t* r = reinterpret_cast<const uint8_t*>(removed);
    for (size_t j = i * 4; j < count * 4; ++j)
        column[j] = uint16_t(column[j] + a[j] - r[j]);
}

uint64_t Lanes(const uint16_t* lanes)
{
    uint64_t v;
    std::memcpy(&v, lanes, sizeof v);
    return v;
}

void StoreLanes(uint16_t* lanes, uint64_t v)
{
    std::memcpy(lanes, &v, sizeof v);
}

// Each colour byte of out[x] := sum x 541 >> 16; the top byte stays.
void WriteBlurredRow(uint32_t* out, const uint16_t* sums, size_t count)
{
    size_t x = 0;
#if defined(__SSE2__)
    const __m128i factor = _mm_set1_epi16(541);
    const __m128i top = _mm_set1_epi32(int32_t(0xFF000000u));
    for (; x + 4 <= count; x += 4) {
        const __m128i low = _mm_mulhi_epu16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(sums + 4 * x)), factor);
        const __m128i high =
            _mm_mulhi_epu16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(sums + 4 * x + 8)), factor);
        __m128i* o = reinterpret_cast<__m128i*>(out + x);
        const __m128i kept = _mm_and_si128(_mm_loadu_si128(o), top);
        _mm_storeu_si128(o, _mm_or_si128(kept, _mm_andnot_si128(top, _mm_packus_epi16(low, high))));
    }
#endif
    for (; x < count; ++x) {
        const uint16_t* s = sums + 4 * x;
        out[x] = (out[x] & 0xFF000000u) | ((uint32_t(s[0]) * 541u) >> 16) | (((uint32_t(s[1]) * 541u) >> 16) << 8) |
                 (((uint32_t(s[2]) * 541u) >> 16) << 16);
    }
}

} // namespace

SfShadingOffFade::SfShadingOffFade(int32_t kind, bool flush) : m_flush(flush), m_kind(kind) {}

ref_ptr<IGBg> SfShadingOffFade::MakePadded(IGBg* picture)
{
    if (picture == nullptr || picture->GetBits() == nullptr)
        return ref_ptr<IGBg>();
    const SIZE size = *picture->GetSize();
    if (size.cx <= 0 || size.cy <= 0)
        return ref_ptr<IGBg>();
    ref_ptr<IGBg> padded = NewPicture(size.cx + kPad, size.cy + kPad);
    if (!padded.IsValid())
        return padded;
    for (int32_t y = 0; y < size.cy; ++y) {
        const uint32_t* src = Row(picture, y);
        uint32_t* dst = Row(padded.Get(), y + kLead) + kLead;
        for (int32_t x = 0; x < size.cx; ++x)
            dst[x] = src[x];
    }
    return padded;
}

void SfShadingOffFade::BlurPass(IGBg* padded)
{
    if (padded == nullptr || padded->GetBits() == nullptr)
        return;
    const int32_t width = padded->GetSize()->cx, height = padded->GetSize()->cy;
    const int32_t w = width - kPad, h = height - kPad;
    if (w <= 0 || h <= 0)
        return;
    // The border, by edge replication: rows of the picture area first take
    // their edge pixels to the side strips, then the top and bottom strips
    // copy the first and last full rows (corners included).
    for (int32_t y = kLead; y < kLead + h; ++y) {
        uint32_t* row = Row(padded, y);
        for (int32_t x = 0; x < kLead; ++x)
            row[x] = row[kLead];
        for (int32_t x = kLead + w; x < width; ++x)
            row[x] = row[kLead + w - 1];
    }
    for (int32_t y = 0; y < kLead; ++y) {
        const uint32_t* first = Row(padded, kLead);
        uint32_t* row = Row(padded, y);
        for (int32_t x = 0; x < width; ++x)
            row[x] = first[x];
    }
    for (int32_t y = kLead + h; y < height; ++y) {
        const uint32_t* last = Row(padded, kLead + h - 1);
        uint32_t* row = Row(padded, y);
        for (int32_t x = 0; x < width; ++x)
            row[x] = last[x];
    }
    // Sums per byte lane (blue, green, red and the unused top byte alike)
    // in 16 bits: a sum of 121 bytes fits, and the running sums are exact
    // modulo 2^16 whatever the order of adding and taking away. The
    // 11-high sums of every padded column come first; they take in row
    // y + 11 and let go of row y, whose bytes are kept in a ring of the
    // window's rows because row y has been written over by then. Each
    // output row is the 11-wide running sum of the column sums.
    const size_t columns = size_t(width);
    std::vector<uint32_t> ring(columns * 11);
    std::vector<uint16_t> column(columns * 4, 0), across(size_t(w) * 4);
    std::vector<uint32_t> zero(columns, 0);
    for (int32_t y = 0; y < 11; ++y) {
        const uint32_t* row = Row(padded, y);
        std::copy(row, row + columns, &ring[size_t(y) * columns]);
        UpdateColumns(column.data(), row, zero.data(), columns);
    }
    for (int32_t y = 0; y < h; ++y) {
        // Four 16-bit lanes side by side in one 64-bit word: a lane only
        // takes away what it added before, so none borrows from the next.
        uint64_t sum = 0;
        for (int32_t x = 0; x < 11; ++x)
            sum += Lanes(&column[size_t(x) * 4]);
        StoreLanes(&across[0], sum);
        for (int32_t x = 1; x < w; ++x) {
            sum += Lanes(&column[size_t(x + 10) * 4]);
            sum -= Lanes(&column[size_t(x - 1) * 4]);
            StoreLanes(&across[size_t(x) * 4], sum);
        }
        WriteBlurredRow(Row(padded, y + kLead) + kLead, across.data(), size_t(w));
        if (y + 1 >= h)
            break;
        uint32_t* oldest = &ring[size_t(y % 11) * columns];
        const uint32_t* added = Row(padded, y + 11);
        UpdateColumns(column.data(), added, oldest, columns);
        std::copy(added, added + columns, oldest);
    }
}

void SfShadingOffFade::MakeChain(IGBg* picture, std::vector<ref_ptr<IGBg>>* chain)
{
    ref_ptr<IGBg> padded = MakePadded(picture);
    if (!padded.IsValid())
        return;
    static const int32_t kPasses[6] = {1, 2, 4, 4, 4, 4};
    for (int32_t round = 0; round < 6; ++round) {
        for (int32_t i = 0; i < kPasses[round]; ++i)
            BlurPass(padded.Get());
        if (round % 2 == 1) {
            ref_ptr<IGBg> copy = CopyOf(padded.Get());
            if (copy.IsValid())
                chain->push_back(copy);
        }
    }
}

HRESULT SfShadingOffFade::BeginEx(int32_t, IGBg* oldPicture, IGBg* newPicture)
{
    m_old = ref_ptr<IGBg>(oldPicture);
    m_chain.clear();
    VeskPCount count("バッファ作成");
    if (m_kind == 0) {
        MakeChain(oldPicture, &m_chain);
    } else if (m_kind == 1) {
        MakeChain(newPicture, &m_chain);
    } else if (m_kind == 2) {
        std::vector<ref_ptr<IGBg>> sharp;
        MakeChain(newPicture, &sharp);
        ref_ptr<IGBg> blurred = MakePadded(oldPicture);
        if (sharp.size() != 3 || !blurred.IsValid())
            return S_OK;
        static const int32_t kSteps[3] = {1, 2, 6};
        for (int32_t e = 0; e < 3; ++e) {
            for (int32_t i = 0; i < kSteps[e]; ++i)
                BlurPass(blurred.Get());
            ref_ptr<IGBg> mixed = CopyOf(blurred.Get());
            if (!mixed.IsValid())
                continue;
            mixed->Blt(sharp[size_t(2 - e)].Get(), 0, 0, uint32_t((e + 1) * 255 / 4), nullptr, nullptr, nullptr,
                       BltNormal);
            m_chain.push_back(mixed);
        }
    }
    return S_OK;
}

HRESULT SfShadingOffFade::Update(int32_t total, int32_t elapsed, IGBg*)
{
    const uint32_t span = uint32_t(total < 0 ? 0 : total);
    const uint32_t d = m_kind == 2 ? span / 4 : span / 3;
    const double t = total > 0 ? double(elapsed) / double(total) : 1.0;
    if (elapsed >= total)
        m_alpha = 255;
    else if (elapsed < 0)
        m_alpha = 0;
    else if (m_kind == 0)
        m_alpha = uint8_t(int32_t(255.0 * (1.0 + std::cos(kPi - t * kPi)) / 2.0));
    else
        m_alpha = uint8_t(int32_t(255.0 * (1.0 - (1.0 - t) * (1.0 - t))));
    if (d == 0) {
        // Too short to step through the chain: finished, the new picture
        // shown whole.
        m_index = m_kind == 2 ? 4 : 3;
        m_fraction = 0;
        m_alpha = 255;
        return S_OK;
    }
    const int32_t curve = m_kind == 0 ? 3 : m_kind == 1 ? 1 : 4;
    const uint32_t e = EaseUInt(curve, span, elapsed, 0, span);
    m_index = int32_t(e / d);
    m_fraction = uint8_t(uint64_t(e % d) * 255 / d);
    return S_OK;
}

HRESULT SfShadingOffFade::End()
{
    m_old.Release();
    m_chain.clear();
    return S_OK;
}

HRESULT SfShadingOffFade::Draw(IGBg* target, const RECT*, IGBg* newPicture)
{
    if (target == nullptr)
        return S_OK;
    const auto draw = [target](IGBg* picture, uint32_t opacity, int32_t at) {
        if (picture != nullptr)
            target->Blt(picture, at, at, opacity, nullptr, nullptr, nullptr, BltNormal);
    };
    const int32_t n = int32_t(m_chain.size());
    const auto chain = [this, n](int32_t i) { return i >= 0 && i < n ? m_chain[size_t(i)].Get() : nullptr; };
    const uint32_t fraction = m_fraction;
    if (m_kind == 0) {
        if (m_index == 0) {
            draw(m_old.Get(), 255, 0);
            draw(chain(0), fraction, -kLead);
        } else if (m_index == 1 || m_index == 2) {
            draw(chain(m_index - 1), 255, -kLead);
            draw(chain(m_index), fraction, -kLead);
        }
        draw(newPicture, m_alpha, 0);
    } else if (m_kind == 1) {
        if (m_index < n - 1) {
            draw(chain(n - 1 - m_index), 255, -kLead);
            draw(chain(n - 2 - m_index), fraction, -kLead);
        } else if (m_index == n - 1) {
            draw(chain(0), 255, -kLead);
            draw(newPicture, fraction, 0);
        } else {
            draw(newPicture, 255, 0);
        }
        draw(m_old.Get(), 255 - m_alpha, 0);
    } else if (m_kind == 2) {
        if (m_index == 0) {
            draw(m_old.Get(), 255, 0);
            draw(chain(0), fraction, -kLead);
        } else if (m_index >= 1 && m_index <= n - 1) {
            draw(chain(m_index - 1), 255, -kLead);
            draw(chain(m_index), fraction, -kLead);
        } else if (m_index == n) {
            draw(chain(n - 1), 255, -kLead);
            draw(newPicture, fraction, 0);
        } else {
            draw(newPicture, 255, 0);
        }
    }
    return S_OK;
}
