// Drivers behind the software image's blit, quad, fill and mask-fill
// operations. Each takes stack-built views of the two images, clips, and
// walks the pixels with one per-pixel operation; all return 0, and a call
// that clips away draws nothing.
//
// Rectangles from callers are not trusted: a clip rectangle is cut to the
// destination, an unscaled source rectangle to the source image, and a scaled
// source rectangle that reaches outside its image is refused.
#pragma once

#include <cstdint>

#include "pixel/SurfaceView.h"

using ARGBView = Surface<PixelARGB>;
using XRGBView = Surface<PixelXRGB>;

// Clip of the nearest-neighbour blits. false = nothing to draw.
bool ClipBlitView(BlitClip& out, const SurfaceBase& dst, const SurfaceBase& src, int32_t x, int32_t y,
                  const RECT* srcRect, const SIZE* dstSize, const RECT* clipRect);
// Clip of the bilinear blits (16.16 stepping).
bool ClipBlitViewSmooth(BlitClip& out, const SurfaceBase& dst, const SurfaceBase& src, int32_t x,
                        int32_t y, const RECT* srcRect, const SIZE* dstSize, const RECT* clipRect);

// Nearest-neighbour rectangle drivers.
int BltOverARGB(const ARGBView& dst, const ARGBView& src, int32_t x, int32_t y, uint8_t opacity,
                const RECT* srcRect, const SIZE* dstSize, const RECT* clipRect);
int BltOverARGBOpacity(const ARGBView& dst, const ARGBView& src, int32_t x, int32_t y, uint8_t opacity,
                       const RECT* srcRect, const SIZE* dstSize, const RECT* clipRect);
int BltOpaqueOverARGB(const ARGBView& dst, const XRGBView& src, int32_t x, int32_t y, uint8_t opacity,
                      const RECT* srcRect, const SIZE* dstSize, const RECT* clipRect);
int BltOpaqueOverARGBOpacity(const ARGBView& dst, const XRGBView& src, int32_t x, int32_t y,
                             uint8_t opacity, const RECT* srcRect, const SIZE* dstSize,
                             const RECT* clipRect);
int BltCopyXRGB(const XRGBView& dst, const XRGBView& src, int32_t x, int32_t y, uint8_t opacity,
                const RECT* srcRect, const SIZE* dstSize, const RECT* clipRect);
int BltCopyXRGBOpacity(const XRGBView& dst, const XRGBView& src, int32_t x, int32_t y, uint8_t opacity,
                       const RECT* srcRect, const SIZE* dstSize, const RECT* clipRect);
int BltBlendXRGB(const XRGBView& dst, const ARGBView& src, int32_t x, int32_t y, uint8_t opacity,
                 const RECT* srcRect, const SIZE* dstSize, const RECT* clipRect);
int BltBlendXRGBOpacity(const XRGBView& dst, const ARGBView& src, int32_t x, int32_t y, uint8_t opacity,
                        const RECT* srcRect, const SIZE* dstSize, const RECT* clipRect);
// The additive drivers draw after the image has clipped into its own clip
// record; dstColour and srcColour are per-channel weight bytes (the image
// passes 0xFFFFFF and opacity * 0x010101).
int BltAddXRGB(const XRGBView& dst, const XRGBView& src, const BlitClip& clip, uint32_t dstColour,
               uint32_t srcColour);
int BltAddARGB(const XRGBView& dst, const ARGBView& src, const BlitClip& clip, uint32_t dstColour,
               uint32_t srcColour);

// Number of times the weight caches were rebuilt (for tests).
uint32_t BlendOpacityCacheBuilds();
uint32_t AddCacheBuilds();

// Bilinear drivers of the smooth blit type (destination without alpha).
int BltSmoothBlendXRGB(const XRGBView& dst, const ARGBView& src, int32_t x, int32_t y, uint8_t opacity,
                       const RECT* srcRect, const SIZE* dstSize, const RECT* clipRect);
int BltSmoothBlendXRGBOpacity(const XRGBView& dst, const ARGBView& src, int32_t x, int32_t y,
                              uint8_t opacity, const RECT* srcRect, const SIZE* dstSize,
                              const RECT* clipRect);
int BltSmoothCopyXRGB(const XRGBView& dst, const XRGBView& src, int32_t x, int32_t y, uint8_t opacity,
                      const RECT* srcRect, const SIZE* dstSize, const RECT* clipRect);
int BltSmoothCopyXRGBOpacity(const XRGBView& dst, const XRGBView& src, int32_t x, int32_t y,
                             uint8_t opacity, const RECT* srcRect, const SIZE* dstSize,
                             const RECT* clipRect);

// Sample operations of the bilinear drivers.
void LerpPixel(uint32_t& a, uint32_t b, uint32_t fraction);
void BilinearFadePixel(uint32_t& dst, uint32_t tl, uint32_t tr, uint32_t bl, uint32_t br, uint32_t fx,
                       uint32_t fy, uint32_t opacity);
uint32_t BilinearCopyPixel(uint32_t tl, uint32_t tr, uint32_t bl, uint32_t br, uint32_t fx, uint32_t fy);
// The SSE2 version (the plain one where SSE2 is not built); same results.
uint32_t BilinearCopyPixelSSE2(uint32_t tl, uint32_t tr, uint32_t bl, uint32_t br, uint32_t fx, uint32_t fy);
void BilinearBlendPixel(uint32_t& dst, uint32_t tl, uint32_t tr, uint32_t bl, uint32_t br, uint32_t fx,
                        uint32_t fy);
void BilinearBlendPixelOpacity(uint32_t& dst, uint32_t tl, uint32_t tr, uint32_t bl, uint32_t br,
                               uint32_t fx, uint32_t fy, uint32_t opacity);

// Quad mapping drivers. Points are in the corner order top-left, top-right,
// bottom-left, bottom-right; coordinates outside -4096..4095 are refused
// (nothing drawn).
#define VESK_QUAD_DRIVER(name, DstView, SrcView)                                                   \
    int name(const DstView& dst, const SrcView& src, const POINT srcPts[4], const POINT dstPts[4], \
             uint8_t opacity, const RECT* clipRect, bool exclusiveSpanEnd)
VESK_QUAD_DRIVER(QuadBltOverARGB, ARGBView, ARGBView);
VESK_QUAD_DRIVER(QuadBltOverARGBOpacity, ARGBView, ARGBView);
VESK_QUAD_DRIVER(QuadBltOpaqueOverARGB, ARGBView, XRGBView);
VESK_QUAD_DRIVER(QuadBltOpaqueOverARGBOpacity, ARGBView, XRGBView);
VESK_QUAD_DRIVER(QuadBltCopyXRGB, XRGBView, XRGBView);
VESK_QUAD_DRIVER(QuadBltCopyXRGBOpacity, XRGBView, XRGBView);
VESK_QUAD_DRIVER(QuadBltBlendXRGB, XRGBView, ARGBView);
VESK_QUAD_DRIVER(QuadBltBlendXRGBOpacity, XRGBView, ARGBView);
VESK_QUAD_DRIVER(QuadBltAddARGB, XRGBView, ARGBView);
VESK_QUAD_DRIVER(QuadBltAddXRGB, XRGBView, XRGBView);
#undef VESK_QUAD_DRIVER

// Rectangle and quad fills.
int FillRectARGB(const ARGBView& dst, uint32_t colour, uint8_t opacity, const RECT* rect, const RECT* clipRect);
int FillRectARGBOpacity(const ARGBView& dst, uint32_t colour, uint8_t opacity, const RECT* rect, const RECT* clipRect);
int FillRectXRGB(const XRGBView& dst, uint32_t colour, uint8_t opacity, const RECT* rect, const RECT* clipRect);
int FillRectXRGBOpacity(const XRGBView& dst, uint32_t colour, uint8_t opacity, const RECT* rect, const RECT* clipRect);
int FillRectAdd(const XRGBView& dst, uint32_t colour, uint8_t opacity, const RECT* rect, const RECT* clipRect);
int FillRectAddOpacity(const XRGBView& dst, uint32_t colour, uint8_t opacity, const RECT* rect, const RECT* clipRect);
int FillQuadARGB(const ARGBView& dst, const POINT pts[4], uint32_t colour, uint8_t opacity, const RECT* clipRect);
int FillQuadXRGB(const XRGBView& dst, const POINT pts[4], uint32_t colour, uint8_t opacity, const RECT* clipRect);
int FillQuadAdd(const XRGBView& dst, const POINT pts[4], uint32_t colour, uint8_t opacity, const RECT* clipRect);
int FillQuadAddOpacity(const XRGBView& dst, const POINT pts[4], uint32_t colour, uint8_t opacity, const RECT* clipRect);

// The alpha-mask fill after the image has clipped into its own clip record:
// the colour painted through the mask's alpha times the opacity.
int FillAlphaRect(const SurfaceBase& dst, const SurfaceBase& mask, const BlitClip& clip, uint32_t colour,
                  uint8_t opacity);

// {largest left, largest top, smallest right, smallest bottom}; true when
// not empty, else out is all zeros. out may be a or b.
bool IntersectRects(RECT* out, const RECT* a, const RECT* b);
