// VeskBg drawing: argument checks, the choice of driver by blit type,
// opacity and the two images' alpha flags, and the stack-built views handed
// to the pixel pipeline. Also the thumbnail shrink.
#include <algorithm>
#include <cmath>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "graphics/VeskBg.h"
#include "kernel/VeskDiagnostics.h"
#include "kernel/VeskGlobals.h"
#include "pixel/BlendBlt.h"
#include "pixel/BoxBlur.h"
#include "pixel/StretchBlendBlt.h"

namespace {

// Saturates a 64-bit value into the int32_t range, so the sum of two coordinates cannot wrap:
// Clamp32(int64_t(INT32_MAX) + 10) gives INT32_MAX, and Clamp32(-int64_t(INT32_MIN)) also gives
// INT32_MAX.
constexpr int32_t Clamp32(int64_t v) {
    return v < INT32_MIN ? INT32_MIN : v > INT32_MAX ? INT32_MAX : int32_t(v);
}

}  // namespace

// Draws source into this image at (x, y). The checks run in a fixed order: zero opacity first,
// then the overlay type, then this image's alpha flag. When this image has alpha, that flag alone
// picks an ARGB-destination driver and the type is ignored; only an image without alpha looks at
// type. In each branch the source's alpha flag picks an ARGB or XRGB source view, and opacity 255
// picks the driver without an opacity multiply. An unknown type draws nothing and still returns
// S_OK.
HRESULT VeskBg::Blt(IGBg* source, int32_t x, int32_t y, uint32_t opacity, const RECT* srcRect,
                    const SIZE* dstSize, const RECT* clipRect, int32_t type) {
    if (!source) FatalError("VeskBg::Blt ソース画像が指定されていません");
    // Only the low byte of opacity counts: 0x1FF acts as 255, and 0x100 acts as 0, which returns
    // at once without drawing.
    const uint8_t o = uint8_t(opacity & 0xFF);
    if (o == 0) return S_OK;
    if (type == BltOverlay) {
        // The overlay blend runs through the generic stretch blend blit:
        // nearest sampling, the destination's alpha flag as keep-alpha. Its
        // result is not the call's: a clip that leaves nothing is no error.
        int32_t dw = 0, dh = 0, sw = 0, sh = 0;
        GetSize(&dw, &dh);
        source->GetSize(&sw, &sh);
        if (!GetBits() || !source->GetBits()) return S_OK;
        // Without dstSize the destination rectangle takes this image's size, not the source's: x =
        // 10 on a 640-pixel-wide destination gives right = 650. The sums are done in 64 bits so
        // that the range check below sees the true edge.
        const int64_t cx = dstSize ? dstSize->cx : dw, cy = dstSize ? dstSize->cy : dh;
        const int64_t right = int64_t(x) + cx, bottom = int64_t(y) + cy;
        // A destination rectangle whose far edge leaves the 32-bit range
        // draws nothing.
        if (right < INT32_MIN || right > INT32_MAX || bottom < INT32_MIN || bottom > INT32_MAX) return S_OK;
        const PixelBufferView dst{GetBits(), GetPitch(), dw, dh};
        const PixelBufferView src{source->GetBits(), source->GetPitch(), sw, sh};
        // A missing clip stands for the whole destination, and a missing source rectangle for the
        // whole source.
        const RECT clip = clipRect ? *clipRect : RECT{0, 0, dw, dh};
        const RECT from = srcRect ? *srcRect : RECT{0, 0, sw, sh};
        StretchBlendBlt(dst, clip, RECT{x, y, int32_t(right), int32_t(bottom)}, src, from,
                        int32_t(BlendMode::Overlay), o, m_hasAlpha ? 1 : 0, 0);
        return S_OK;
    }
    const bool srcAlpha = source->HasAlpha();
    // An alpha-carrying destination is drawn the same way for BltNormal, BltAdd and BltSmooth; the
    // type only matters for the XRGB destinations below.
    if (m_hasAlpha) {
        const ARGBView dst = ViewOf<PixelARGB>(this);
        if (srcAlpha) {
            const ARGBView src = ViewOf<PixelARGB>(source);
            return o == 255 ? BltOverARGB(dst, src, x, y, o, srcRect, dstSize, clipRect)
                            : BltOverARGBOpacity(dst, src, x, y, o, srcRect, dstSize, clipRect);
        }
        const XRGBView src = ViewOf<PixelXRGB>(source);
        return o == 255 ? BltOpaqueOverARGB(dst, src, x, y, o, srcRect, dstSize, clipRect)
                        : BltOpaqueOverARGBOpacity(dst, src, x, y, o, srcRect, dstSize, clipRect);
    }
    const XRGBView dst = ViewOf<PixelXRGB>(this);
    switch (type) {
    case BltNormal:
        if (srcAlpha) {
            const ARGBView src = ViewOf<PixelARGB>(source);
            return o == 255 ? BltBlendXRGB(dst, src, x, y, o, srcRect, dstSize, clipRect)
                            : BltBlendXRGBOpacity(dst, src, x, y, o, srcRect, dstSize, clipRect);
        } else {
            const XRGBView src = ViewOf<PixelXRGB>(source);
            return o == 255 ? BltCopyXRGB(dst, src, x, y, o, srcRect, dstSize, clipRect)
                            : BltCopyXRGBOpacity(dst, src, x, y, o, srcRect, dstSize, clipRect);
        }
    case BltAdd:
        // Additive blits go through the member wrappers, which clip first. The opacity is spread
        // into a grey source colour, so o = 128 gives 0x808080, and the destination colour is
        // white, 0xFFFFFF.
        return srcAlpha ? BltAddARGB(source, x, y, 0xFFFFFF, o * 0x010101u, srcRect, dstSize, clipRect)
                        : BltAddXRGB(source, x, y, 0xFFFFFF, o * 0x010101u, srcRect, dstSize, clipRect);
    case BltSmooth:
        if (srcAlpha) {
            const ARGBView src = ViewOf<PixelARGB>(source);
            return o == 255 ? BltSmoothBlendXRGB(dst, src, x, y, o, srcRect, dstSize, clipRect)
                            : BltSmoothBlendXRGBOpacity(dst, src, x, y, o, srcRect, dstSize, clipRect);
        } else {
            const XRGBView src = ViewOf<PixelXRGB>(source);
            return o == 255 ? BltSmoothCopyXRGB(dst, src, x, y, o, srcRect, dstSize, clipRect)
                            : BltSmoothCopyXRGBOpacity(dst, src, x, y, o, srcRect, dstSize, clipRect);
        }
    default:
        return S_OK;
    }
}

// Computes the clipped geometry of a blit into *state from both images and the optional
// rectangles. It returns VESK_E_FAIL for a null argument or when ClipBlitView reports false, and
// the wrappers below take that to mean there is nothing to draw.
HRESULT VeskBg::ClipBlit(BlitClipState* state, IGBg* source, int32_t x, int32_t y, const RECT* srcRect,
                         const SIZE* dstSize, const RECT* clipRect) {
    if (!state || !source) return VESK_E_FAIL;
    const SurfaceBase dst = ViewOf<PixelXRGB>(this);
    const SurfaceBase src = ViewOf<PixelXRGB>(source);
    return ClipBlitView(*state, dst, src, x, y, srcRect, dstSize, clipRect) ? S_OK : VESK_E_FAIL;
}

HRESULT VeskBg::BltAddXRGB(IGBg* source, int32_t x, int32_t y, uint32_t dstColour, uint32_t srcColour,
                           const RECT* srcRect, const SIZE* dstSize, const RECT* clipRect) {
    // ClipBlit writes m_clip and the driver on the next line reads it, so the two calls must stay
    // in this order. A failed clip means nothing is visible and counts as success.
    if (FAILED(ClipBlit(&m_clip, source, x, y, srcRect, dstSize, clipRect))) return S_OK;
    return ::BltAddXRGB(ViewOf<PixelXRGB>(this), ViewOf<PixelXRGB>(source), m_clip, dstColour, srcColour);
}

HRESULT VeskBg::BltAddARGB(IGBg* source, int32_t x, int32_t y, uint32_t dstColour, uint32_t srcColour,
                           const RECT* srcRect, const SIZE* dstSize, const RECT* clipRect) {
    if (FAILED(ClipBlit(&m_clip, source, x, y, srcRect, dstSize, clipRect))) return S_OK;
    // The destination is viewed as XRGB and the source as ARGB.
    return ::BltAddARGB(ViewOf<PixelXRGB>(this), ViewOf<PixelARGB>(source), m_clip, dstColour, srcColour);
}

// The quad form of Blt maps the four source corners onto the four destination corners. Opacity is
// checked before the pointers, so a zero opacity returns S_OK even with a null source. BltSmooth
// uses the same drivers as BltNormal, and BltAdd has no separate full-opacity driver. Unlike Blt,
// an unknown type on an XRGB destination returns VESK_E_FAIL.
HRESULT VeskBg::BltQuad(IGBg* source, const POINT srcQuad[4], const POINT dstQuad[4], uint32_t opacity,
                        const RECT* clipRect, bool exclusiveSpanEnd, int32_t type) {
    const uint8_t o = uint8_t(opacity & 0xFF);
    if (o == 0) return S_OK;
    if (!source || !srcQuad || !dstQuad) return VESK_E_FAIL;
    const bool srcAlpha = source->HasAlpha();
    // exclusiveSpanEnd is passed unchanged to every quad driver.
    const bool e = exclusiveSpanEnd;
    if (m_hasAlpha) {
        const ARGBView dst = ViewOf<PixelARGB>(this);
        if (srcAlpha) {
            const ARGBView src = ViewOf<PixelARGB>(source);
            return o == 255 ? QuadBltOverARGB(dst, src, srcQuad, dstQuad, o, clipRect, e)
                            : QuadBltOverARGBOpacity(dst, src, srcQuad, dstQuad, o, clipRect, e);
        }
        const XRGBView src = ViewOf<PixelXRGB>(source);
        return o == 255 ? QuadBltOpaqueOverARGB(dst, src, srcQuad, dstQuad, o, clipRect, e)
                        : QuadBltOpaqueOverARGBOpacity(dst, src, srcQuad, dstQuad, o, clipRect, e);
    }
    const XRGBView dst = ViewOf<PixelXRGB>(this);
    if (type == BltNormal || type == BltSmooth) {
        if (srcAlpha) {
            const ARGBView src = ViewOf<PixelARGB>(source);
            return o == 255 ? QuadBltBlendXRGB(dst, src, srcQuad, dstQuad, o, clipRect, e)
                            : QuadBltBlendXRGBOpacity(dst, src, srcQuad, dstQuad, o, clipRect, e);
        }
        const XRGBView src = ViewOf<PixelXRGB>(source);
        return o == 255 ? QuadBltCopyXRGB(dst, src, srcQuad, dstQuad, o, clipRect, e)
                        : QuadBltCopyXRGBOpacity(dst, src, srcQuad, dstQuad, o, clipRect, e);
    }
    if (type == BltAdd) {
        if (srcAlpha) return QuadBltAddARGB(dst, ViewOf<PixelARGB>(source), srcQuad, dstQuad, o, clipRect, e);
        return QuadBltAddXRGB(dst, ViewOf<PixelXRGB>(source), srcQuad, dstQuad, o, clipRect, e);
    }
    return VESK_E_FAIL;
}

// Maps a source rectangle onto a parallelogram given by three destination points: dst[0] receives
// the top-left corner, dst[1] the top-right and dst[2] the bottom-left. Without srcRect the
// source's own rectangle is used.
HRESULT VeskBg::BltRectToQuad(IGBg* source, const RECT* srcRect, const POINT dst[3], uint32_t opacity,
                              const RECT* clipRect, int32_t type) {
    if ((opacity & 0xFF) == 0) return S_OK;
    if (!source || !dst) return VESK_E_FAIL;
    const RECT r = srcRect ? *srcRect : *source->GetRect();
    // The corner order is top-left, top-right, bottom-left, bottom-right, matching dp below point
    // for point.
    const POINT sp[4] = {{r.left, r.top}, {r.right, r.top}, {r.left, r.bottom}, {r.right, r.bottom}};
    // The fourth corner completes the parallelogram; a far-off corner is
    // held at the 32-bit limits, where the quad drivers refuse it.
    const POINT dp[4] = {dst[0], dst[1], dst[2],
                         {Clamp32(int64_t(dst[1].x) + dst[2].x - dst[0].x), Clamp32(int64_t(dst[1].y) + dst[2].y - dst[0].y)}};
    // With dst (0,0), (100,0), (0,50) the fourth corner is (100,0) + (0,50) - (0,0) = (100,50).
    // exclusiveSpanEnd is always false on this path.
    return BltQuad(source, sp, dp, opacity, clipRect, false, type);
}

// Fills rect with colour. An alpha destination ignores type. An XRGB destination treats BltSmooth
// as BltNormal, uses the additive drivers for BltAdd, and returns VESK_E_FAIL for any other type.
HRESULT VeskBg::FillRect(uint32_t colour, uint32_t opacity, const RECT* rect, const RECT* clipRect, int32_t type) {
    const uint8_t o = uint8_t(opacity & 0xFF);
    if (o == 0) return S_OK;
    if (m_hasAlpha) {
        const ARGBView dst = ViewOf<PixelARGB>(this);
        return o == 255 ? FillRectARGB(dst, colour, o, rect, clipRect) : FillRectARGBOpacity(dst, colour, o, rect, clipRect);
    }
    const XRGBView dst = ViewOf<PixelXRGB>(this);
    if (type == BltNormal || type == BltSmooth)
        return o == 255 ? FillRectXRGB(dst, colour, o, rect, clipRect) : FillRectXRGBOpacity(dst, colour, o, rect, clipRect);
    if (type == BltAdd)
        return o == 255 ? FillRectAdd(dst, colour, o, rect, clipRect) : FillRectAddOpacity(dst, colour, o, rect, clipRect);
    return VESK_E_FAIL;
}

// Works like FillRect for a four-point area, except that the ARGB driver and the normal XRGB
// driver take every opacity; only the additive fill has a separate full-opacity driver. A null
// point array with nonzero opacity fails.
HRESULT VeskBg::FillQuad(const POINT points[4], uint32_t colour, uint32_t opacity, const RECT* clipRect,
                         int32_t type) {
    const uint8_t o = uint8_t(opacity & 0xFF);
    if (o == 0) return S_OK;
    if (!points) return VESK_E_FAIL;
    if (m_hasAlpha) return FillQuadARGB(ViewOf<PixelARGB>(this), points, colour, o, clipRect);
    const XRGBView dst = ViewOf<PixelXRGB>(this);
    if (type == BltNormal || type == BltSmooth) return FillQuadXRGB(dst, points, colour, o, clipRect);
    if (type == BltAdd)
        return o == 255 ? FillQuadAdd(dst, points, colour, o, clipRect) : FillQuadAddOpacity(dst, points, colour, o, clipRect);
    return VESK_E_FAIL;
}

// A mask with alpha fills colour through its alpha values. A mask without alpha is accepted only
// when its tag is -1. Then colour fills a plain rectangle at (x, y), sized by dstSize or else by
// the mask, and srcRect is unused: x = 10 and w = 20 give left 10 and right 30.
HRESULT VeskBg::FillAlpha(IGBg* mask, int32_t x, int32_t y, uint32_t colour, uint32_t opacity, const RECT* srcRect,
                          const SIZE* dstSize, const RECT* clipRect) {
    if (!mask) return VESK_E_FAIL;
    if (mask->HasAlpha()) return FillAlphaRect(mask, x, y, colour, opacity, srcRect, dstSize, clipRect);
    if (mask->GetTag() != -1) {
        ReportError(GlobalErrorReporter, "FillAlpha:Can't use  this method");
        return VESK_E_FAIL;
    }
    int32_t w = 0, h = 0;
    if (dstSize) {
        w = dstSize->cx;
        h = dstSize->cy;
    } else {
        mask->GetSize(&w, &h);
    }
    const RECT r{x, y, Clamp32(int64_t(x) + w), Clamp32(int64_t(y) + h)};
    // The normal fill type is used here, whatever blit type the caller works with elsewhere.
    return FillRect(colour, opacity, &r, clipRect, BltNormal);
}

HRESULT VeskBg::FillAlphaRect(IGBg* mask, int32_t x, int32_t y, uint32_t colour, uint32_t opacity,
                              const RECT* srcRect, const SIZE* dstSize, const RECT* clipRect) {
    const uint8_t o = uint8_t(opacity & 0xFF);
    if (o == 0) return S_OK;
    // The same order rule on m_clip as for the additive blits applies: ClipBlit fills it and
    // ::FillAlphaRect reads it.
    if (FAILED(ClipBlit(&m_clip, mask, x, y, srcRect, dstSize, clipRect))) return S_OK;
    return ::FillAlphaRect(ViewOf<PixelXRGB>(this), ViewOf<PixelARGB>(mask), m_clip, colour, o);
}

// Box-blurs area of this image, which is rect, or m_rect when rect is null. left and top are
// extents reaching left and up, negated into offsets, so Blur(2, 1, 2, 1) becomes the kernel {-2,
// -1, 2, 1}. An image without pixels is described to the blur as 0 by 0. The image's alpha flag
// picks BoxBlurAlpha. The result is always S_OK.
HRESULT VeskBg::Blur(int32_t left, int32_t top, int32_t right, int32_t bottom, const RECT* rect) {
    const PixelBufferView view{m_pixels, m_pitch, m_pixels ? m_size.cx : 0, m_pixels ? m_size.cy : 0};
    const RECT area = rect ? *rect : m_rect;
    // Extents are negated into kernel offsets; INT32_MIN has no negation.
    const RECT kernel{Clamp32(-int64_t(left)), Clamp32(-int64_t(top)), right, bottom};
    if (m_hasAlpha)
        BoxBlurAlpha(view, &area, &kernel);
    else
        BoxBlur(view, &area, &kernel);
    return S_OK;
}

namespace {

// ShrinkAreaAverage when the factor is a whole number k (257 at most) and
// every box lies inside the source: each box is k x k pixels of weight 1,
// so its sums are whole numbers, added up here in integers (the weighted
// walk's sums in doubles are exact as well, and give the same levels).
// The k rows of a band of boxes are first summed per byte into 16 bits
// (k x 255 fits), sixteen bytes at a time where the processor has SSE2.
void ShrinkWholeBoxes(IGBg* source, IGBg* destination, int32_t k, int32_t dw, int32_t dh, double total) {
    const int32_t srcPitch = source->GetPitch(), dstPitch = destination->GetPitch();
    const uint8_t* srcBase = reinterpret_cast<const uint8_t*>(source->GetBits());
    uint8_t* dstBase = reinterpret_cast<uint8_t*>(destination->GetBits());
    // There is one 16-bit counter per byte of a band row: k source pixels per output pixel, four
    // bytes each, times dw output pixels. For example, k = 2 and dw = 320 give 2560 counters. The
    // cap k ≤ 257 keeps k x 255 at most 65535.
    const size_t lanes = size_t(k) * size_t(dw) * 4;
    std::vector<uint16_t> columns(lanes);
    // total is k x k here, since c equals k. The mean is truncated with a tiny epsilon and capped
    // at 255: k = 2 and a sum of 1021 give 255.25, so 255.
    auto level = [total](uint32_t sum) { return std::min(255u, uint32_t(double(sum) / total + 1e-9)); };
    for (int32_t i = 0; i < dh; ++i) {
        // The counters restart for each output row, because band i covers source rows i*k to i*k +
        // k - 1. The caller guarantees k x dh ≤ sh, so these rows exist.
        std::fill(columns.begin(), columns.end(), uint16_t{0});
        uint16_t* sums = columns.data();
        for (int32_t y = i * k; y < i * k + k; ++y) {
            // The row offset is computed in intptr_t, so a large row index times the pitch is not
            // done in int.
            const uint8_t* bytes = srcBase + intptr_t(y) * srcPitch;
            size_t j = 0;
#if defined(__SSE2__)
            const __m128i zero = _mm_setzero_si128();
            for (; j + 16 <= lanes; j += 16) {
                // The loads and stores are unaligned. The low and high eight bytes are widened to
                // 16 bits against zero and added to two groups of eight counters. The scalar loop
                // after this one finishes the last lanes % 16 bytes, and without SSE2 it does all
                // of them.
                const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + j));
                __m128i* s = reinterpret_cast<__m128i*>(sums + j);
                _mm_storeu_si128(s, _mm_add_epi16(_mm_loadu_si128(s), _mm_unpacklo_epi8(b, zero)));
                _mm_storeu_si128(s + 1, _mm_add_epi16(_mm_loadu_si128(s + 1), _mm_unpackhi_epi8(b, zero)));
            }
#endif
            for (; j < lanes; ++j) sums[j] = uint16_t(sums[j] + bytes[j]);
        }
        uint32_t* out = reinterpret_cast<uint32_t*>(dstBase + intptr_t(i) * dstPitch);
        const uint16_t* box = columns.data();
        for (int32_t j = 0; j < dw; ++j) {
            uint32_t b = 0, g = 0, r = 0;
            // An output pixel's k columns are consecutive groups of four counters. Bytes 0, 1 and
            // 2 are blue, green and red, and the fourth byte is skipped. A sum reaches at most 257
            // x 257 x 255, which fits in uint32_t.
            for (int32_t x = 0; x < k; ++x, box += 4) {
                b += box[0];
                g += box[1];
                r += box[2];
            }
            // The output's top byte is left zero.
            out[j] = (level(r) << 16) | (level(g) << 8) | level(b);
        }
    }
}

}  // namespace

// Shrinks source into destination by area averaging, using the single factor c = sw / dw for both
// axes; the heights only limit which source rows exist. It returns without writing when either
// image or its pixels are missing, when the destination is empty, or when c ≤ 1, which covers
// equal widths and enlarging. Whole factors whose boxes stay inside the source take
// ShrinkWholeBoxes; every other case takes the weighted walk below.
void ShrinkAreaAverage(IGBg* source, IGBg* destination) {
    if (!source || !destination || !source->GetBits() || !destination->GetBits()) return;
    int32_t sw = 0, sh = 0, dw = 0, dh = 0;
    source->GetSize(&sw, &sh);
    destination->GetSize(&dw, &dh);
    if (dw < 1 || dh < 1) return;
    const double c = double(sw) / double(dw);
    if (!(c > 1.0)) return;
    const int32_t k = sw / dw;
    // For example, sw = 640, dw = 320 and dh = 200 with sh ≥ 400 give k = 2 and the whole-box
    // path. sw = 600 and dw = 400 give c = 1.5 and the weighted path.
    if (sw == k * dw && k <= 257 && int64_t(k) * dh <= sh) {
        ShrinkWholeBoxes(source, destination, k, dw, dh, c * c);
        return;
    }

    // The source rows (or columns) a box covers, with the weights of its
    // first and last ones; 'cut' when the last one lies one past the
    // source's edge, 'outside' when more of the box does.
    struct Span {
        int32_t first, last;
        double wFirst, wLast;
        bool cut, outside;
    };
    // For c = 1.5, box 0 runs from 0 to 1.5, so it covers pixels 0 and 1 with weights 1 and 0.5.
    // Box 1 runs from 1.5 to 3.0, so it covers pixels 1 and 2 with weights 0.5 and 1. Neighbouring
    // boxes share the pixel on their boundary, and each takes its own part of it.
    auto span = [c](int32_t i, int32_t limit) {
        const double start = c * i, end = start + c;
        Span s;
        s.first = int32_t(std::floor(start));
        s.last = int32_t(std::ceil(end)) - 1;
        s.wFirst = 1.0 - (start - std::floor(start));
        s.wLast = end - std::ceil(end) + 1.0;
        s.cut = s.last == limit;
        s.outside = s.last > limit;
        return s;
    };
    // Pixels between the first and last get weight 1. The first pixel is tested before the last.
    auto weight = [](const Span& s, int32_t k) { return k == s.first ? s.wFirst : k == s.last ? s.wLast : 1.0; };

    const int32_t srcPitch = source->GetPitch(), dstPitch = destination->GetPitch();
    const uint8_t* srcBase = reinterpret_cast<const uint8_t*>(source->GetBits());
    uint8_t* dstBase = reinterpret_cast<uint8_t*>(destination->GetBits());
    // The column spans are computed once and reused for every output row.
    std::vector<Span> cols(static_cast<size_t>(dw));
    for (int32_t j = 0; j < dw; ++j) cols[size_t(j)] = span(j, sw);
    for (int32_t i = 0; i < dh; ++i) {
        const Span rs = span(i, sh);
        uint32_t* out = reinterpret_cast<uint32_t*>(dstBase + intptr_t(i) * dstPitch);
        for (int32_t j = 0; j < dw; ++j) {
            const Span& cs = cols[size_t(j)];
            double r = 0, g = 0, b = 0, summed = 0;
            // The bounds y < sh and x < sw keep the walk inside the source when a box runs past
            // its edge.
            for (int32_t y = rs.first; y <= rs.last && y < sh; ++y) {
                const uint32_t* row = reinterpret_cast<const uint32_t*>(srcBase + intptr_t(y) * srcPitch);
                const double wy = weight(rs, y);
                for (int32_t x = cs.first; x <= cs.last && x < sw; ++x) {
                    const double w = wy * weight(cs, x);
                    const uint32_t p = row[x];
                    r += ((p >> 16) & 0xFF) * w;
                    g += ((p >> 8) & 0xFF) * w;
                    b += (p & 0xFF) * w;
                    summed += w;
                }
            }
            double total;
            if (rs.outside || cs.outside) {
                // A box reaching further out than its last row or column:
                // the weights of the pixels it does cover.
                total = summed;
            } else {
                // Otherwise the total is the box area c x c, less the strip of a cut last row or
                // column. Where both are cut, their overlap was taken off twice and is added back.
                // For example, c = 1.5 with only the column cut and wLast 0.5 gives 2.25 - 0.75 =
                // 1.5.
                total = c * c;
                if (rs.cut) total -= c * rs.wLast;
                if (cs.cut) total -= c * cs.wLast;
                if (rs.cut && cs.cut) total += rs.wLast * cs.wLast;
            }
            // A box with no weight leaves its destination pixel as it was.
            if (!(total > 0)) continue;
            // A hair above the exact mean, so that a mean that is whole up to
            // the rounding of the weights is not truncated one level low.
            auto level = [total](double sum) { return std::min(255u, uint32_t(sum / total + 1e-9)); };
            // The output's top byte is left zero, as on the whole-box path.
            out[j] = (level(r) << 16) | (level(g) << 8) | level(b);
        }
    }
}
