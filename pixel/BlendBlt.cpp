// Unscaled blend blit and row copy.
#include "pixel/BlendBlt.h"

#include <algorithm>
#include <cstring>

#include "pixel/PixelKernels.h"

namespace {

// Exactly one pointer is set by KernelFor: full for opacity 255, partial for any other opacity.
// When both are null, the code has no kernel and draws nothing.
struct RowKernel {
    BlendRowFn full = nullptr;
    BlendRowOpacityFn partial = nullptr;
};

// Kernel of a code and variant; both empty for codes that draw nothing.
RowKernel KernelFor(int32_t code, bool full, bool keep) {
    const PlainRowEntries& p = BlendFunctionTable.plain;
    const FillRowEntries& f = BlendFunctionTable.fill;
    // pick stores the kernel in the slot that matches the variant and leaves the other slot null,
    // which lets BlendBlt test which one to call. pick4 also switches to the keep-alpha kernels
    // when keep is set.
    auto pick = [full](BlendRowFn a, BlendRowOpacityFn b) { return full ? RowKernel{a, nullptr} : RowKernel{nullptr, b}; };
    auto pick4 = [&](BlendRowFn a, BlendRowFn ak, BlendRowOpacityFn b, BlendRowOpacityFn bk) {
        return pick(keep ? ak : a, keep ? bk : b);
    };
    switch (static_cast<BlendMode>(code)) {
    // BlendBlt sends the full-opacity Copy without keep-alpha to CopyRows first, so this full
    // entry is only reached with keep set. Its colour-only row copy keeps the destination alpha.
    case BlendMode::Copy: return pick(f.copyColorRow, keep ? p.copyOpacityKeepAlpha : p.copyOpacity);
    // CopyOpaque, Over, PremulOver and StraightOverPremul have no keep-alpha kernels, so the flag
    // is ignored for them.
    case BlendMode::CopyOpaque: return pick(p.copyOpaque, p.copyOpaqueOpacity);
    case BlendMode::Blend: return pick4(p.blend, p.blendKeepAlpha, p.blendOpacity, p.blendOpacityKeepAlpha);
    case BlendMode::Over: return pick(p.over, p.overOpacity);
    case BlendMode::AddSaturate:
        return pick4(p.addSaturate, p.addSaturateKeepAlpha, p.addSaturateOpacity, p.addSaturateOpacityKeepAlpha);
    case BlendMode::SumMinusMax:
        return pick4(p.sumMinusMax, p.sumMinusMaxKeepAlpha, p.sumMinusMaxOpacity, p.sumMinusMaxOpacityKeepAlpha);
    case BlendMode::MultiplyPlain: return pick4(p.multiply, p.multiplyKeepAlpha, p.multiplyOpacity, p.multiplyOpacityKeepAlpha);
    case BlendMode::DodgePlain: return pick4(p.dodge, p.dodgeKeepAlpha, p.dodgeOpacity, p.dodgeOpacityKeepAlpha);
    case BlendMode::DarkenPlain: return pick4(p.darken, p.darkenKeepAlpha, p.darkenOpacity, p.darkenOpacityKeepAlpha);
    case BlendMode::LightenPlain: return pick4(p.lighten, p.lightenKeepAlpha, p.lightenOpacity, p.lightenOpacityKeepAlpha);
    case BlendMode::ScreenPlain: return pick4(p.screen, p.screenKeepAlpha, p.screenOpacity, p.screenOpacityKeepAlpha);
    case BlendMode::PremulOverColor:
        return pick4(p.premulOverColor, p.premulOverColorKeepAlpha, p.premulOverColorOpacity,
                     p.premulOverColorOpacityKeepAlpha);
    case BlendMode::PremulOver: return pick(p.premulOver, p.premulOverOpacity);
    case BlendMode::StraightOverPremul: return pick(p.straightOverPremul, p.straightOverPremulOpacity);
    // At full opacity this code uses the same kernel as CopyOpaque.
    case BlendMode::PremulOverOpacity: return pick(p.copyOpaque, p.premulOverOpacityAlpha);
    default:
        // Codes 16 to 31 index the layer table by code - 16; for example, Overlay (21) reads
        // mode[5]. Code 13, negative codes and codes above 31 return an empty kernel.
        if (code >= int32_t(BlendMode::Normal) && code <= int32_t(BlendMode::Exclusion)) {
            const LayerRowSet& l = BlendFunctionTable.layer.mode[code - int32_t(BlendMode::Normal)];
            return pick4(l.full, l.fullKeepAlpha, l.opacity, l.opacityKeepAlpha);
        }
        return {};
    }
}

// Row(y) gives the row start, and x is counted in 32-bit pixels, not bytes.
inline uint32_t* PixelAt(const PixelBufferView& v, int32_t x, int32_t y) { return v.Row(y) + x; }

}  // namespace

// Clipping runs against the source first, then the destination. Example: dst width 100, x = -10,
// srcRect 0..50 and source width 64 give R = 50. X < 0 moves L to 10 and dstX to 0, so count is 40
// and srcX is 10.
bool ClipRowPlacement(const PixelBufferView& dst, int32_t x, int32_t y, const PixelBufferView& source,
                      const RECT& srcRect, RowPlacement& out) {
    // In 64 bits: far positions and wide rectangles must not wrap.
    int64_t X = x, Y = y, L = srcRect.left, T = srcRect.top, R = srcRect.right, B = srcRect.bottom;
    // A negative source edge moves the destination by the same amount, so every remaining pixel
    // keeps its target position.
    if (L < 0) {
        X -= L;
        L = 0;
    }
    R = std::min<int64_t>(R, source.width);
    if (L >= R) return false;
    if (T < 0) {
        Y -= T;
        T = 0;
    }
    B = std::min<int64_t>(B, source.height);
    if (T >= B) return false;
    // Cuts the run at the destination's right edge. If X lies past that edge, R falls below L and
    // the test after it returns false.
    if (R - L + X > dst.width) R = L + dst.width - X;
    int64_t dx = X;
    if (X < 0) {
        L -= X;
        dx = 0;
    }
    if (L >= R) return false;
    if (B - T + Y > dst.height) B = T + dst.height - Y;
    int64_t dy = Y;
    if (Y < 0) {
        T -= Y;
        dy = 0;
    }
    if (T >= B) return false;
    out.srcX = int32_t(L);
    out.srcY = int32_t(T);
    out.dstX = int32_t(dx);
    out.dstY = int32_t(dy);
    out.count = int32_t(R - L);
    out.rows = int32_t(B - T);
    return true;
}

bool CopyRows(const PixelBufferView& dst, int32_t x, int32_t y, const PixelBufferView& source, RECT srcRect,
              int32_t mode) {
    RowPlacement p;
    if (!ClipRowPlacement(dst, x, y, source, srcRect, p)) return false;
    if (mode != CopyModeColor && mode != CopyModeAlpha && mode != CopyModeAll) return true;
    uint32_t* d = PixelAt(dst, p.dstX, p.dstY);
    const uint32_t* s = PixelAt(source, p.srcX, p.srcY);
    int32_t dstPitch = dst.pitch, srcPitch = source.pitch;
    // Rows that share memory are copied from the end that is written last
    // in address order: when the destination lies after the source, start
    // with the row at the highest address.
    const bool destinationAfter = reinterpret_cast<uintptr_t>(d) > reinterpret_cast<uintptr_t>(s);
    // Only the first rows' addresses are compared, and the pitch sign decides whether later rows
    // lie higher in memory. With a positive pitch and the destination after the source, the copy
    // starts at the bottom row. With a negative pitch, the reversal happens when the destination
    // lies before the source instead.
    if (p.rows > 1 && destinationAfter == (dstPitch > 0)) {
        d = PixelAt(dst, p.dstX, p.dstY + p.rows - 1);
        s = PixelAt(source, p.srcX, p.srcY + p.rows - 1);
        dstPitch = -dstPitch;
        srcPitch = -srcPitch;
    }
    // CopyModeAll has no kernel; memmove copies whole rows and also copes with overlap inside one
    // row.
    const ChannelCopyRowFn kernel = mode == CopyModeColor   ? BlendFunctionTable.fill.copyColorRow
                                    : mode == CopyModeAlpha ? BlendFunctionTable.fill.copyAlphaRow
                                                            : nullptr;
    for (int32_t r = 0; r < p.rows; ++r) {
        if (kernel) kernel(d, s, p.count);
        else std::memmove(d, s, size_t(p.count) * 4);
        // Pitch is in bytes and may be negative, so the pointers are stepped as byte pointers.
        d = reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(d) + dstPitch);
        s = reinterpret_cast<const uint32_t*>(reinterpret_cast<const uint8_t*>(s) + srcPitch);
    }
    return true;
}

bool BlendBlt(const PixelBufferView& dst, int32_t x, int32_t y, const PixelBufferView& source, RECT srcRect,
              int32_t code, int32_t opacity, uint8_t keepAlpha) {
    // Opacity 0 returns false before any clipping is done.
    if (opacity == 0) return false;
    const bool full = opacity == 255;
    // The plain copy takes CopyRows, which can handle overlapping memory; every other code runs
    // rows top to bottom.
    if (full && code == int32_t(BlendMode::Copy) && keepAlpha == 0) return CopyRows(dst, x, y, source, srcRect, CopyModeAll);
    RowPlacement p;
    if (!ClipRowPlacement(dst, x, y, source, srcRect, p)) return false;
    const RowKernel k = KernelFor(code, full, keepAlpha != 0);
    // Clipping has already succeeded at this point, so a code without a kernel returns true while
    // a clipped-out blit returns false.
    if (!k.full && !k.partial) return true;
    uint32_t* d = PixelAt(dst, p.dstX, p.dstY);
    const uint32_t* s = PixelAt(source, p.srcX, p.srcY);
    for (int32_t r = 0; r < p.rows; ++r) {
        if (k.full) k.full(d, s, p.count);
        else k.partial(d, s, p.count, uint32_t(opacity));
        d = reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(d) + dst.pitch);
        s = reinterpret_cast<const uint32_t*>(reinterpret_cast<const uint8_t*>(s) + source.pitch);
    }
    return true;
}
