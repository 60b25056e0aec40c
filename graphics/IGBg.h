// IGBg: the engine's software image, a surface of 32-bit pixels (blue in the
// lowest byte, alpha or an ignored byte in the top byte; rows top-down with a
// pitch of width x 4). Every picture, glyph, sprite image, frame buffer and
// thumbnail is one. Made through the interface manager by CLSID_VeskBg;
// VeskBg is the only implementation.
#pragma once

#include <cstdint>

#include "kernel/IGBuffer.h"
#include "kernel/IUnknown.h"
#include "platform/Win32Types.h"
#include "storage/IGCDBNode.h"

// The type argument of the drawing operations.
enum VeskBgBlitType : int32_t {
    BltNormal = 0,   // alpha blend (source with alpha) or copy
    BltAdd = 1,      // additive, on an image without alpha
    BltSmooth = 2,   // as BltNormal, bilinear when scaled
    BltOverlay = 14, // overlay blend (Blt only)
};

struct IGBg : IUnknown {
    // Builds a store of width x height pixels cleared to 0; 0x80010001 for a
    // width or height below 1 (the image is then left without a store).
    virtual HRESULT Create(int32_t width, int32_t height, bool hasAlpha, bool useDIB) = 0;
    // 0 at once for the current size; otherwise Create with the current
    // flags (contents cleared).
    virtual HRESULT Resize(int32_t width, int32_t height) = 0;
    // Switching alpha off zeroes every alpha byte; switching it on makes
    // every pixel opaque. 0.
    virtual HRESULT SetAlpha(bool hasAlpha) = 0;
    virtual void SetTag(int32_t tag) = 0;
    virtual int32_t GetTag() = 0;  // -1 unless set
    // Writes the colour into the rectangle (cut to the image) or the whole
    // image; 0x80004005 without a store.
    virtual HRESULT Fill(uint32_t colour, const RECT* rect) = 0;
    // Copies the source's pixels (re-created at its size, memory store
    // without alpha, when the sizes differ) and takes its alpha flag. 0.
    virtual HRESULT CopyFrom(IGBg* source) = 0;
    virtual void Free() = 0;
    virtual const SIZE* GetSize() = 0;
    // Width and height, 0 and 0 without a store. 0.
    virtual HRESULT GetSize(int32_t* width, int32_t* height) = 0;
    virtual const RECT* GetRect() = 0;  // {0, 0, width, height}
    virtual uint32_t* GetBits() = 0;    // first pixel of row 0, null without a store
    virtual bool HasAlpha() = 0;
    virtual int32_t GetPitch() = 0;     // bytes per row
    virtual uint32_t* const* GetRowTable() = 0;
    // The CDB tree read from the named buffer "info", or null; not counted.
    virtual IGCDBNode* GetInfo() = 0;
    // The index-th named buffer in name order: a new buffer holding the name
    // and its zero byte, and a copy of the data, both counted for the
    // caller; 0x80004005 outside 0 .. count - 1.
    virtual HRESULT GetNamedBufferAt(int32_t index, IGBuffer** name, IGBuffer** data) = 0;
    // A counted copy of the named buffer; 0x80004005 for an unknown name.
    virtual HRESULT GetNamedBuffer(const char* name, IGBuffer** out) = 0;
    // Holds the buffer (shared, not copied) under the name; the name "info"
    // also replaces the info node, read from the buffer. 0.
    virtual HRESULT SetNamedBuffer(const char* name, IGBuffer* buffer) = 0;
    virtual HRESULT ClearNamedBuffers() = 0;  // the info node stays
    virtual HRESULT GetNamedBufferCount(int32_t* out) = 0;
    virtual HDC GetDC() = 0;  // null: the store is plain memory

    // Drawing. Opacity counts by its low byte only: 0 draws nothing, 255 is
    // opaque. Rectangles and sizes may be null (whole source, unscaled,
    // whole destination).
    virtual HRESULT Blt(IGBg* source, int32_t x, int32_t y, uint32_t opacity, const RECT* srcRect,
                        const SIZE* dstSize, const RECT* clipRect, int32_t type) = 0;
    virtual HRESULT BltQuad(IGBg* source, const POINT srcQuad[4], const POINT dstQuad[4], uint32_t opacity,
                            const RECT* clipRect, bool exclusiveSpanEnd, int32_t type) = 0;
    virtual HRESULT BltRectToQuad(IGBg* source, const RECT* srcRect, const POINT dst[3], uint32_t opacity,
                                  const RECT* clipRect, int32_t type) = 0;
    virtual HRESULT FillRect(uint32_t colour, uint32_t opacity, const RECT* rect, const RECT* clipRect,
                             int32_t type) = 0;
    virtual HRESULT FillQuad(const POINT points[4], uint32_t colour, uint32_t opacity, const RECT* clipRect,
                             int32_t type) = 0;
    virtual HRESULT FillAlpha(IGBg* mask, int32_t x, int32_t y, uint32_t colour, uint32_t opacity,
                              const RECT* srcRect, const SIZE* dstSize, const RECT* clipRect) = 0;
    // Box blur over the rectangle (null: whole image) with the window from
    // x - left to x + right and y - top to y + bottom. 0.
    virtual HRESULT Blur(int32_t left, int32_t top, int32_t right, int32_t bottom, const RECT* rect) = 0;

    virtual ~IGBg() = default;
};
