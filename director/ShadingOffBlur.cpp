#include "director/ShadingOffBlur.h"

#include <algorithm>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace {

constexpr int32_t kLead = 5;  // padding on the left and top
constexpr int32_t kPad = 11;  // padding across and down in all
constexpr uint32_t kFactor = 541;

struct Padded {
    uint8_t* bits;
    int32_t pitch, width, height;
    uint32_t* Row(int32_t y) const { return reinterpret_cast<uint32_t*>(bits + int64_t(y) * pitch); }
    int32_t AreaWidth() const { return width - kPad; }
    int32_t AreaHeight() const { return height - kPad; }
};

// The border by edge replication: rows of the picture area first take their
// edge pixels to the side strips, then the top and bottom strips copy the
// first and last full rows (corners included).
void RefillBorder(const Padded& q)
{
    const int32_t w = q.AreaWidth(), h = q.AreaHeight();
    for (int32_t y = kLead; y < kLead + h; ++y) {
        uint32_t* row = q.Row(y);
        std::fill(row, row + kLead, row[kLead]);
        std::fill(row + kLead + w, row + q.width, row[kLead + w - 1]);
    }
    const size_t bytes = size_t(q.width) * 4;
    for (int32_t y = 0; y < kLead; ++y)
        std::memcpy(q.Row(y), q.Row(kLead), bytes);
    for (int32_t y = kLead + h; y < q.height; ++y)
        std::memcpy(q.Row(y), q.Row(kLead + h - 1), bytes);
}

uint32_t Blurred(uint32_t kept, uint32_t b, uint32_t g, uint32_t r)
{
    return (kept & 0xFF000000u) | ((b * kFactor) >> 16) | (((g * kFactor) >> 16) << 8) | (((r * kFactor) >> 16) << 16);
}

// Sums per byte lane (blue, green, red and the unused top byte alike) in
// 16 bits: a sum of 121 bytes fits. The 11-high sums of every padded column
// come first; they take in row y + 11 and let go of row y, whose bytes are
// kept in a ring of the window's rows because row y has been written over
// by then. Each output row is the 11-wide sum of the column sums.
//
// column[4 i + c] += byte c of added[i] - byte c of removed[i]; removed[i]
// := added[i].
void TakeRowPlain(uint16_t* column, const uint32_t* added, uint32_t* removed, int32_t count)
{
    const uint8_t* a = reinterpret_cast<const uint8_t*>(added);
    const uint8_t* r = reinterpret_cast<const uint8_t*>(removed);
    for (int32_t j = 0; j < count * 4; ++j)
        column[j] = uint16_t(column[j] + a[j] - r[j]);
    std::memcpy(removed, added, size_t(count) * 4);
}

void WriteRowPlain(uint32_t* out, const uint16_t* column, int32_t count)
{
    uint32_t s[4] = {0, 0, 0, 0};
    for (int32_t x = 0; x < kPad; ++x)
        for (int c = 0; c < 4; ++c)
            s[c] += column[4 * x + c];
    for (int32_t x = 0;; ++x) {
        out[x] = Blurred(out[x], s[0], s[1], s[2]);
        if (x + 1 >= count)
            break;
        for (int c = 0; c < 4; ++c)
            s[c] = s[c] + column[4 * (x + kPad) + c] - column[4 * x + c];
    }
}

#if defined(__SSE2__)
void TakeRowSSE2(uint16_t* column, const uint32_t* added, uint32_t* removed, int32_t count)
{
    int32_t i = 0;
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
        _mm_storeu_si128(reinterpret_cast<__m128i*>(removed + i), a);
    }
    TakeRowPlain(column + 4 * i, added + i, removed + i, count - i);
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

// Four 16-bit lanes side by side in one 64-bit word: a lane only takes away
// what it added before, so none borrows from the next. `across` receives
// the sums, then the row is written four pixels at a time.
void WriteRowSSE2(uint32_t* out, const uint16_t* column, uint16_t* across, int32_t count)
{
    uint64_t sum = 0;
    for (int32_t x = 0; x < kPad; ++x)
        sum += Lanes(&column[size_t(x) * 4]);
    StoreLanes(&across[0], sum);
    for (int32_t x = 1; x < count; ++x) {
        sum += Lanes(&column[size_t(x + kPad - 1) * 4]);
        sum -= Lanes(&column[size_t(x - 1) * 4]);
        StoreLanes(&across[size_t(x) * 4], sum);
    }
    int32_t x = 0;
    const __m128i factor = _mm_set1_epi16(short(kFactor));
    const __m128i top = _mm_set1_epi32(int32_t(0xFF000000u));
    for (; x + 4 <= count; x += 4) {
        const __m128i low = _mm_mulhi_epu16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(across + 4 * x)), factor);
        const __m128i high =
            _mm_mulhi_epu16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(across + 4 * x + 8)), factor);
        __m128i* o = reinterpret_cast<__m128i*>(out + x);
        const __m128i kept = _mm_and_si128(_mm_loadu_si128(o), top);
        _mm_storeu_si128(o, _mm_or_si128(kept, _mm_andnot_si128(top, _mm_packus_epi16(low, high))));
    }
    for (; x < count; ++x) {
        const uint16_t* s = across + 4 * x;
        out[x] = Blurred(out[x], s[0], s[1], s[2]);
    }
}
#endif

#if defined(__x86_64__)
#define VESK_AVX2 __attribute__((target("avx2")))

VESK_AVX2 void TakeRowAVX2(uint16_t* column, const uint32_t* added, uint32_t* removed, int32_t count)
{
    int32_t i = 0;
    for (; i + 4 <= count; i += 4) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(added + i));
        const __m128i r = _mm_loadu_si128(reinterpret_cast<const __m128i*>(removed + i));
        __m256i* c = reinterpret_cast<__m256i*>(column + 4 * i);
        const __m256i sums =
            _mm256_sub_epi16(_mm256_add_epi16(_mm256_loadu_si256(c), _mm256_cvtepu8_epi16(a)), _mm256_cvtepu8_epi16(r));
        _mm256_storeu_si256(c, sums);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(removed + i), a);
    }
    TakeRowPlain(column + 4 * i, added + i, removed + i, count - i);
}

VESK_AVX2 inline __m256i Load16(const uint16_t* lanes)
{
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(lanes));
}

// Four pixels at a time, 16 lanes: the window sums of pixels x to x + 3
// step to those of x + 4 to x + 7 by adding the four column sums that come
// in and taking away the four that go out; `quads` holds, for every column
// x, the sum of columns x to x + 3. Then times 541 >> 16, packed into
// bytes, the top byte of each pixel kept.
VESK_AVX2 void WriteRowAVX2(uint32_t* out, const uint16_t* column, uint16_t* quads, int32_t count)
{
    const int32_t blocks = count / 4;
    if (blocks > 0) {
        // Quads of columns 0 to 4 blocks + 10.
        const int32_t last = 4 * blocks + kPad - 1;
        for (int32_t x = 0; x < last; x += 4) {
            const uint16_t* c = column + 4 * x;
            const __m256i q = _mm256_add_epi16(_mm256_add_epi16(Load16(c), Load16(c + 4)),
                                               _mm256_add_epi16(Load16(c + 8), Load16(c + 12)));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(quads + 4 * x), q);
        }
        const __m256i factor = _mm256_set1_epi16(short(kFactor));
        const __m128i top = _mm_set1_epi32(int32_t(0xFF000000u));
        // The first four window sums: quads 0, 4 and the columns 8, 9, 10.
        __m256i sums = _mm256_add_epi16(_mm256_add_epi16(Load16(quads), Load16(quads + 16)),
                                        _mm256_add_epi16(_mm256_add_epi16(Load16(column + 32), Load16(column + 36)),
                                                         Load16(column + 40)));
        for (int32_t b = 0;; ++b) {
            const int32_t x = 4 * b;
            const __m256i m = _mm256_mulhi_epu16(sums, factor);
            const __m128i bytes =
                _mm256_castsi256_si128(_mm256_permute4x64_epi64(_mm256_packus_epi16(m, m), _MM_SHUFFLE(3, 1, 2, 0)));
            __m128i* o = reinterpret_cast<__m128i*>(out + x);
            _mm_storeu_si128(o, _mm_blendv_epi8(bytes, _mm_loadu_si128(o), top));
            if (b + 1 >= blocks)
                break;
            sums = _mm256_add_epi16(sums, _mm256_sub_epi16(Load16(quads + 4 * (x + kPad)), Load16(quads + 4 * x)));
        }
    }
    for (int32_t x = 4 * blocks; x < count; ++x) {
        uint32_t s[4] = {0, 0, 0, 0};
        for (int32_t k = 0; k < kPad; ++k)
            for (int c = 0; c < 3; ++c)
                s[c] += column[4 * (x + k) + c];
        out[x] = Blurred(out[x], s[0], s[1], s[2]);
    }
}

// The file's own shorthands end with it.
#undef VESK_AVX2
#endif

} // namespace

bool ShadingOffBlur::Usable(Form form)
{
    switch (form) {
    case Plain:
        return true;
    case SSE2:
#if defined(__SSE2__)
        return true;
#else
        return false;
#endif
    case AVX2:
#if defined(__x86_64__)
        return __builtin_cpu_supports("avx2");
#else
        return false;
#endif
    }
    return false;
}

ShadingOffBlur::Form ShadingOffBlur::Fastest()
{
    static const Form form = Usable(AVX2) ? AVX2 : Usable(SSE2) ? SSE2 : Plain;
    return form;
}

void ShadingOffBlur::Pass(uint32_t* bits, int32_t pitch, int32_t width, int32_t height)
{
    PassWith(Fastest(), bits, pitch, width, height);
}

void ShadingOffBlur::PassWith(Form form, uint32_t* bits, int32_t pitch, int32_t width, int32_t height)
{
    if (bits == nullptr || width <= kPad || height <= kPad || pitch < width * 4 || !Usable(form))
        return;
    const Padded q{reinterpret_cast<uint8_t*>(bits), pitch, width, height};
    const int32_t w = q.AreaWidth(), h = q.AreaHeight();
    RefillBorder(q);

    const size_t columns = size_t(width);
    m_ring.resize(columns * kPad);
    // Room for the vector loads past the last column.
    m_columns.assign((columns + 8) * 4, 0);
    m_across.resize((columns + 8) * 4);
    auto takeRow = [form](uint16_t* column, const uint32_t* added, uint32_t* removed, int32_t count) {
#if defined(__x86_64__)
        if (form == AVX2)
            return TakeRowAVX2(column, added, removed, count);
#endif
#if defined(__SSE2__)
        if (form == SSE2)
            return TakeRowSSE2(column, added, removed, count);
#endif
        TakeRowPlain(column, added, removed, count);
    };
    // The ring starts as zeros, so taking in the first 11 rows only adds.
    std::fill(m_ring.begin(), m_ring.end(), 0u);
    for (int32_t y = 0; y < kPad; ++y)
        takeRow(m_columns.data(), q.Row(y), &m_ring[size_t(y) * columns], width);
    for (int32_t y = 0; y < h; ++y) {
        uint32_t* out = q.Row(y + kLead) + kLead;
#if defined(__x86_64__)
        if (form == AVX2)
            WriteRowAVX2(out, m_columns.data(), m_across.data(), w);
        else
#endif
#if defined(__SSE2__)
            if (form == SSE2)
            WriteRowSSE2(out, m_columns.data(), m_across.data(), w);
        else
#endif
            WriteRowPlain(out, m_columns.data(), w);
        if (y + 1 >= h)
            break;
        takeRow(m_columns.data(), q.Row(y + kPad), &m_ring[size_t(y % kPad) * columns], width);
    }
}
