// Box blur with running sums: per column the sum over the window's rows,
// per row the sum over the window's columns, both updated as the window
// slides. A blurred row is written back only when no later row's column
// sums need its unblurred pixels any more (a delay ring of rows).
#include "pixel/BoxBlur.h"

#include <algorithm>
#include <vector>

#include "pixel/BlendTables.h"
#include "pixel/PixelKernels.h"

namespace {

// Premultiplied contribution of channel c of a pixel with alpha a.
inline uint32_t Premul(uint32_t c, uint32_t a) { return (c * (a + (a >> 7))) >> 8; }

// Adds (sign > 0) or subtracts one pixel into a four-lane record: lanes 0 to 2 take bytes 0 to 2
// (B, G, R), premultiplied in alpha mode, and lane 3 takes alpha. Subtraction adds 0u - v and
// casts to Lane, so each lane is kept modulo its width and the record is right whenever the true
// sum fits. Premul scales by a + (a >> 7), which is 256 at a = 255, so opaque colours pass
// unchanged (200 stays 200) and a = 0 gives 0.
template <class Lane, bool Alpha>
inline void AddPixel(Lane* sums, uint32_t p, int sign) {
    const uint32_t a = p >> 24;
    for (int k = 0; k < 3; ++k) {
        const uint32_t c = (p >> (8 * k)) & 0xFF;
        const uint32_t v = Alpha ? Premul(c, a) : c;
        sums[k] = static_cast<Lane>(sums[k] + (sign > 0 ? v : 0u - v));
    }
    sums[3] = static_cast<Lane>(sums[3] + (sign > 0 ? a : 0u - a));
}

template <class Lane, bool Alpha>
void ColumnUpdate(Lane* sums, const uint32_t* entering, const uint32_t* leaving, int32_t columns) {
    if constexpr (!Alpha) {
        // Plain mode: every lane is its byte; one flat loop over the bytes
        // (B, G, R, A in memory, the lanes' order), which compilers vectorise.
        const uint8_t* e = reinterpret_cast<const uint8_t*>(entering);
        const uint8_t* l = reinterpret_cast<const uint8_t*>(leaving);
        // The byte arithmetic is done in int and the cast wraps it into the lane, the same modular
        // sums AddPixel keeps.
        for (int32_t i = 0; i < columns * 4; ++i) sums[i] = static_cast<Lane>(sums[i] + e[i] - l[i]);
        return;
    }
    // Alpha mode premultiplies each colour by its own pixel's alpha, so it goes through AddPixel
    // pixel by pixel.
    for (int32_t i = 0; i < columns; ++i) {
        AddPixel<Lane, Alpha>(sums + 4 * i, entering[i], +1);
        AddPixel<Lane, Alpha>(sums + 4 * i, leaving[i], -1);
    }
}

// Each mean is at most 255: a sum of n bytes is at most 255n, and (255n + n/2) / n rounds down to
// 255, so no byte spills into the next. In alpha mode the colour means are premultiplied; the
// 256-entry row of UnpremultiplyTable for the mean alpha turns them back, and the alpha mean is
// stored as it is.
inline uint32_t OutputPixel(const uint32_t* means, bool alpha) {
    if (!alpha) return means[0] | (means[1] << 8) | (means[2] << 16) | (means[3] << 24);
    const uint8_t* un = &UnpremultiplyTable[means[3] << 8];
    return un[means[0]] | (uint32_t{un[means[1]]} << 8) | (uint32_t{un[means[2]]} << 16) | (means[3] << 24);
}

// The rounded mean of a sum s over n pixels: floor(65536 / n) with a 16-bit shift, exact division,
// or floor(2^32 / n) keeping the upper 32 bits of a 64-bit product.
enum class MeanKind { Recip16, Exact32, Recip32 };

// The window mean of one row pass; the reciprocal is taken once per call.
template <MeanKind Kind>
struct RowMean {
    // n must be non-zero; recip16 is computed for every kind, recip32 only for Recip32.
    explicit RowMean(uint32_t n)
        : n(n), half(n / 2), recip16(65536 / n), recip32(Kind == MeanKind::Recip32 ? (uint64_t{1} << 32) / n : 0) {}
    uint32_t operator()(uint32_t s) const {
        // Example n = 9, s = 900: half 4, recip16 7281, (904 · 7281) >> 16 = 6582024 >> 16 = 100.
        // With 16-bit lanes n is below 256, so the product stays under 2^32.
        if constexpr (Kind == MeanKind::Recip16) return ((s + half) * recip16) >> 16;
        if constexpr (Kind == MeanKind::Exact32) return (s + half) / n;
        // For n = 1, recip32 is 2^32 and half is 0, so the result is s itself.
        return static_cast<uint32_t>((uint64_t{s + half} * recip32) >> 32);
    }
    uint32_t n, half, recip16;
    uint64_t recip32;
};

// Slides the mean along count pixels of one row: pixel i gets the mean of the running sums, then
// the column record entering at its right is added and the one leaving at its left subtracted,
// both pointers stepping 4 lanes per column. The sums after the last step are stored back so the
// driver's right edge run continues from them. In alpha mode the sums are already premultiplied,
// so Alpha only reaches OutputPixel.
template <class Lane, bool Alpha, MeanKind Kind>
void RowPass(uint32_t* out, uint32_t* sums, const Lane* entering, const Lane* leaving, uint32_t n, int32_t count) {
    const RowMean<Kind> mean(n);
    uint32_t s0 = sums[0], s1 = sums[1], s2 = sums[2], s3 = sums[3];
    for (int32_t i = 0; i < count; ++i) {
        const uint32_t means[4] = {mean(s0), mean(s1), mean(s2), mean(s3)};
        out[i] = OutputPixel(means, Alpha);
        const Lane* e = entering + 4 * i;
        const Lane* l = leaving + 4 * i;
        s0 += uint32_t(e[0]) - uint32_t(l[0]);
        s1 += uint32_t(e[1]) - uint32_t(l[1]);
        s2 += uint32_t(e[2]) - uint32_t(l[2]);
        s3 += uint32_t(e[3]) - uint32_t(l[3]);
    }
    sums[0] = s0;
    sums[1] = s1;
    sums[2] = s2;
    sums[3] = s3;
}

}  // namespace

// Each exported kernel is a template instance for one lane width and mode, with the signature of
// its kernel-table entry.
void BlurColumnUpdate16(uint16_t* s, const uint32_t* e, const uint32_t* l, int32_t n) { ColumnUpdate<uint16_t, false>(s, e, l, n); }
void BlurColumnUpdateAlpha16(uint16_t* s, const uint32_t* e, const uint32_t* l, int32_t n) { ColumnUpdate<uint16_t, true>(s, e, l, n); }
void BlurColumnUpdate32(uint32_t* s, const uint32_t* e, const uint32_t* l, int32_t n) { ColumnUpdate<uint32_t, false>(s, e, l, n); }
void BlurColumnUpdateAlpha32(uint32_t* s, const uint32_t* e, const uint32_t* l, int32_t n) { ColumnUpdate<uint32_t, true>(s, e, l, n); }

// Rows with 16-bit lanes use the 16-bit reciprocal mean and 32-bit ones exact division, the same
// as BlurMean16 and BlurMean32 that the driver uses for edge pixels.
void BlurRowPass16(uint32_t* o, uint32_t* s, const uint16_t* e, const uint16_t* l, uint32_t n, int32_t c) { RowPass<uint16_t, false, MeanKind::Recip16>(o, s, e, l, n, c); }
void BlurRowPassAlpha16(uint32_t* o, uint32_t* s, const uint16_t* e, const uint16_t* l, uint32_t n, int32_t c) { RowPass<uint16_t, true, MeanKind::Recip16>(o, s, e, l, n, c); }
void BlurRowPass32(uint32_t* o, uint32_t* s, const uint32_t* e, const uint32_t* l, uint32_t n, int32_t c) { RowPass<uint32_t, false, MeanKind::Exact32>(o, s, e, l, n, c); }
void BlurRowPassAlpha32(uint32_t* o, uint32_t* s, const uint32_t* e, const uint32_t* l, uint32_t n, int32_t c) { RowPass<uint32_t, true, MeanKind::Exact32>(o, s, e, l, n, c); }
void BlurRowPass32MMXPrefetch(uint32_t* o, uint32_t* s, const uint32_t* e, const uint32_t* l, uint32_t n, int32_t c) { RowPass<uint32_t, false, MeanKind::Recip32>(o, s, e, l, n, c); }
void BlurRowPassAlpha32MMXPrefetch(uint32_t* o, uint32_t* s, const uint32_t* e, const uint32_t* l, uint32_t n, int32_t c) { RowPass<uint32_t, true, MeanKind::Recip32>(o, s, e, l, n, c); }

namespace {

// Window offsets; after BoxBlurRect orders and checks them, kl <= 0 <= kr and kt <= 0 <= kb.
struct Kernel {
    int32_t kl, kt, kr, kb;
};

// One algorithm for the four drivers; Lane is the column-sum width, Mean the
// driver's own (portable) mean for the edge runs.
template <class Lane, bool Alpha, uint32_t (*Mean)(uint32_t, uint32_t), class ColumnFn, class RowFn>
bool BlurDriver(const PixelBufferView& img, const RECT& area, const Kernel& k, ColumnFn columnUpdate,
                RowFn rowPass) {
    // Blurs the area top to bottom. colSums holds, for each column c0..c1, the four lane sums over
    // the current row window; each output row comes from sliding a horizontal sum over those
    // records. Pixels at the image's left or right edge go through edgePixel with the template's
    // Mean and a varying column count j, the rest through rowPass with the fixed n = j · m.
    // Finished rows wait in the ring and are written back e rows late; the result is always true.
    const int32_t W = img.width, H = img.height;
    const int32_t c0 = std::max(0, area.left + k.kl);
    // One column past the last window's right edge: the row pass adds the
    // next entering column after the last pixel of its run.
    const int32_t c1 = std::min(W - 1, area.right + k.kr);
    const int32_t cols = c1 - c0 + 1;
    const int32_t aw = area.right - area.left, ah = area.bottom - area.top;
    // The update after row y reads row y + kt as leaving, so row y - e = y - 1 + kt was last read
    // by the update after row y - 1. Example kt = -2: e = 3, and at y = 10 row 7 is written, last
    // needed at y = 9.
    const int32_t e = 1 - k.kt;
    // Rows pending write-back never exceed the area's height.
    const int32_t ringRows = std::min(e, ah);
    std::vector<Lane> colSums(static_cast<size_t>(cols) * 4, 0);
    std::vector<uint32_t> ring(static_cast<size_t>(ringRows) * aw);
    auto col = [&](int32_t c) { return colSums.data() + 4 * (c - c0); };
    // Adds or removes one whole image row over all records: for the first window, and when the
    // window grows or shrinks at the image's top or bottom.
    auto addRow = [&](int32_t r, int sign) {
        const uint32_t* p = img.Row(r) + c0;
        for (int32_t i = 0; i < cols; ++i) AddPixel<Lane, Alpha>(colSums.data() + 4 * i, p[i], sign);
    };

    // The first row's window clipped to the image; m counts the rows summed into colSums.
    const int32_t r0 = std::max(0, area.top + k.kt), r1 = std::min(H - 1, area.top + k.kb);
    for (int32_t r = r0; r <= r1; ++r) addRow(r, +1);
    int32_t m = r1 - r0 + 1;

    // wl counts the left pixels whose leaving column x + kl is below 0 (capped at the area width),
    // wr the right pixels whose entering column x + kr + 1 is at or past W. Only pixels between
    // the two runs can use rowPass, which reads both columns without checks; when the runs meet,
    // the whole row is edge pixels.
    const int32_t wl = std::min(aw, std::max(0, -(area.left + k.kl)));
    const int32_t wr = std::max(0, area.right + k.kr - W + 1);
    const bool overlap = wl + wr >= aw;
    const int32_t leftRun = overlap ? aw : wl;
    const int32_t middle = overlap ? 0 : aw - wl - wr;

    auto writeBack = [&](int32_t row) {
        // Slot (row - top) % ringRows holds that row's blurred pixels.
        const uint32_t* buf = ring.data() + static_cast<size_t>((row - area.top) % ringRows) * aw;
        std::copy(buf, buf + aw, img.Row(row) + area.left);
    };

    for (int32_t y = area.top; y < area.bottom; ++y) {
        const int32_t produced = y - area.top;
        // The write-back must come before out is taken: with ringRows = e, row y - e's slot is the
        // one row y fills. If the area is at most e rows tall, produced never reaches e and every
        // row waits for the final flush.
        if (produced >= e) writeBack(y - e);
        uint32_t* out = ring.data() + static_cast<size_t>(produced % ringRows) * aw;

        // Horizontal sums of the first pixel's window, clipped to the image; j, its column count,
        // is at least 1 since kl <= 0 <= kr.
        uint32_t sums[4] = {0, 0, 0, 0};
        const int32_t h0 = std::max(0, area.left + k.kl), h1 = std::min(W - 1, area.left + k.kr);
        for (int32_t c = h0; c <= h1; ++c)
            for (int q = 0; q < 4; ++q) sums[q] += col(c)[q];
        int32_t j = h1 - h0 + 1;

        // Writes the mean over j · m pixels, then slides right by one, dropping column x + kl and
        // adding x + kr + 1 only where they lie in the image, so j shrinks and grows at the edges;
        // any x + kr + 1 below W is at most c1.
        auto edgePixel = [&](int32_t x) {
            uint32_t means[4];
            const uint32_t n = static_cast<uint32_t>(j * m);
            for (int q = 0; q < 4; ++q) means[q] = Mean(sums[q], n);
            out[x - area.left] = OutputPixel(means, Alpha);
            if (x + k.kl >= 0) {
                for (int q = 0; q < 4; ++q) sums[q] -= col(x + k.kl)[q];
                --j;
            }
            if (x + k.kr + 1 < W) {
                for (int q = 0; q < 4; ++q) sums[q] += col(x + k.kr + 1)[q];
                ++j;
            }
        };
        int32_t x = area.left;
        for (int32_t i = 0; i < leftRun; ++i, ++x) edgePixel(x);
        // The middle run starts from the sums the left run left, and rowPass leaves in sums the
        // window of the first right-edge pixel.
        if (middle > 0) {
            rowPass(out + (x - area.left), sums, col(x + k.kr + 1), col(x + k.kl), static_cast<uint32_t>(j * m),
                    middle);
            x += middle;
        }
        for (; x < area.right; ++x) edgePixel(x);

        // No update follows the last row. With both rows in the image the height stays and the
        // table's columnUpdate swaps one row for the other; at the bottom only a row leaves and m
        // falls; near the top only a row enters and m rises; with neither, the window already
        // spans every image row.
        if (y + 1 < area.bottom) {
            const int32_t leaving = y + k.kt, entering = y + k.kb + 1;
            const bool hasLeaving = leaving >= 0, hasEntering = entering < H;
            if (hasLeaving && hasEntering) {
                columnUpdate(colSums.data(), img.Row(entering) + c0, img.Row(leaving) + c0, cols);
            } else if (hasLeaving) {
                addRow(leaving, -1);
                --m;
            } else if (hasEntering) {
                addRow(entering, +1);
                ++m;
            }
        }
    }
    // Flushes the rows still in the ring: bottom - e .. bottom - 1, none above top.
    for (int32_t row = std::max(area.top, area.bottom - e); row < area.bottom; ++row) writeBack(row);
    return true;
}

}  // namespace

// Clips the area to the image, orders the kernel bounds and picks the driver by window size and
// mode (0 plain, any other value alpha-weighted).
bool BoxBlurRect(const PixelBufferView& image, const RECT* areaIn, const RECT* kernelIn, int mode) {
    if (!areaIn || !kernelIn || !image.pixels) return false;
    RECT area = *areaIn;
    area.left = std::max<int32_t>(area.left, 0);
    area.top = std::max<int32_t>(area.top, 0);
    area.right = std::min<int32_t>(area.right, image.width);
    area.bottom = std::min<int32_t>(area.bottom, image.height);
    if (area.left >= area.right || area.top >= area.bottom) return false;
    Kernel k{kernelIn->left, kernelIn->top, kernelIn->right, kernelIn->bottom};
    // Swapping lets a RECT with right < left or bottom < top name the same window.
    if (k.kr < k.kl) std::swap(k.kl, k.kr);
    if (k.kb < k.kt) std::swap(k.kt, k.kb);
    if (k.kl == 0 && k.kt == 0 && k.kr == 0 && k.kb == 0) return false;
    // Every window must hold its own pixel, and the delay ring at least one
    // row: a kernel without the offset (0, 0) is refused.
    if (k.kl > 0 || k.kr < 0 || k.kt > 0 || k.kb < 0) return false;
    // Window size in 64 bits, since the product of the spans can overflow 32.
    const int64_t n = (int64_t{k.kb} - k.kt + 1) * (int64_t{k.kr} - k.kl + 1);
    // Below 2^24 pixels every 32-bit sum fits: 255 · n + n / 2 stays under 255.5 · 2^24 =
    // 4286578688 < 2^32.
    if (n >= (int64_t{1} << 24)) return true;
    InitPixelKernels();
    const BlendFunctions& t = BlendFunctionTable;
    // Below 256 pixels a column lane never passes 255 · 255 = 65025, so 16-bit lanes suffice: a 15
    // × 17 window (255) takes them, 16 × 16 (256) does not.
    if (n < 256) {
        if (mode == 0) return BlurDriver<uint16_t, false, BlurMean16>(image, area, k, t.blurColumnUpdate16, t.blurRowPass16);
        return BlurDriver<uint16_t, true, BlurMean16>(image, area, k, t.blurColumnUpdateAlpha16, t.blurRowPassAlpha16);
    }
    if (mode == 0) return BlurDriver<uint32_t, false, BlurMean32>(image, area, k, t.blurColumnUpdate32, t.blurRowPass32);
    return BlurDriver<uint32_t, true, BlurMean32>(image, area, k, t.blurColumnUpdateAlpha32, t.blurRowPassAlpha32);
}

bool BoxBlur(const PixelBufferView& image, const RECT* area, const RECT* kernel) {
    return BoxBlurRect(image, area, kernel, 0);
}

bool BoxBlurAlpha(const PixelBufferView& image, const RECT* area, const RECT* kernel) {
    return BoxBlurRect(image, area, kernel, 1);
}
