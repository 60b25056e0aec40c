// VeskBg: the software image (IGBg). Its storage operations are in
// VeskBg.cpp, its drawing operations, which hand stack-built views to the
// pixel pipeline's drivers, in VeskBgDraw.cpp.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "graphics/IGBg.h"
#include "kernel/ref_ptr.h"
#include "pixel/SurfaceDrivers.h"

// The scratch record of the clipped blits (additive blits, FillAlpha).
using BlitClipState = BlitClip;

class VeskBg final : public VeskCountWord<VeskBg, IGBg> {
public:
    VeskBg();
    ~VeskBg() override;

    HRESULT Create(int32_t width, int32_t height, bool hasAlpha, bool useDIB) override;
    HRESULT Resize(int32_t width, int32_t height) override;
    HRESULT SetAlpha(bool hasAlpha) override;
    void SetTag(int32_t tag) override { m_tag = tag; }
    int32_t GetTag() override { return m_tag; }
    HRESULT Fill(uint32_t colour, const RECT* rect) override;
    HRESULT CopyFrom(IGBg* source) override;
    void Free() override;
    const SIZE* GetSize() override { return &m_size; }
    HRESULT GetSize(int32_t* width, int32_t* height) override;
    const RECT* GetRect() override { return &m_rect; }
    uint32_t* GetBits() override { return m_pixels; }
    bool HasAlpha() override { return m_hasAlpha != 0; }
    int32_t GetPitch() override { return m_pitch; }
    uint32_t* const* GetRowTable() override { return m_rows.data(); }
    IGCDBNode* GetInfo() override { return m_info.Get(); }
    HRESULT GetNamedBufferAt(int32_t index, IGBuffer** name, IGBuffer** data) override;
    HRESULT GetNamedBuffer(const char* name, IGBuffer** out) override;
    HRESULT SetNamedBuffer(const char* name, IGBuffer* buffer) override;
    HRESULT ClearNamedBuffers() override;
    HRESULT GetNamedBufferCount(int32_t* out) override;
    HDC GetDC() override { return nullptr; }

    HRESULT Blt(IGBg* source, int32_t x, int32_t y, uint32_t opacity, const RECT* srcRect, const SIZE* dstSize,
                const RECT* clipRect, int32_t type) override;
    HRESULT BltQuad(IGBg* source, const POINT srcQuad[4], const POINT dstQuad[4], uint32_t opacity,
                    const RECT* clipRect, bool exclusiveSpanEnd, int32_t type) override;
    HRESULT BltRectToQuad(IGBg* source, const RECT* srcRect, const POINT dst[3], uint32_t opacity,
                          const RECT* clipRect, int32_t type) override;
    HRESULT FillRect(uint32_t colour, uint32_t opacity, const RECT* rect, const RECT* clipRect,
                     int32_t type) override;
    HRESULT FillQuad(const POINT points[4], uint32_t colour, uint32_t opacity, const RECT* clipRect,
                     int32_t type) override;
    HRESULT FillAlpha(IGBg* mask, int32_t x, int32_t y, uint32_t colour, uint32_t opacity, const RECT* srcRect,
                      const SIZE* dstSize, const RECT* clipRect) override;
    HRESULT Blur(int32_t left, int32_t top, int32_t right, int32_t bottom, const RECT* rect) override;

    // The clip of the additive blits and the mask fill: the nearest-neighbour
    // clip of the pixel pipeline into state. 0, or 0x80004005 when nothing
    // is left to draw.
    HRESULT ClipBlit(BlitClipState* state, IGBg* source, int32_t x, int32_t y, const RECT* srcRect,
                     const SIZE* dstSize, const RECT* clipRect);
    // Additive blits: clip into this image's own clip state, then add.
    HRESULT BltAddXRGB(IGBg* source, int32_t x, int32_t y, uint32_t dstColour, uint32_t srcColour,
                       const RECT* srcRect, const SIZE* dstSize, const RECT* clipRect);
    HRESULT BltAddARGB(IGBg* source, int32_t x, int32_t y, uint32_t dstColour, uint32_t srcColour,
                       const RECT* srcRect, const SIZE* dstSize, const RECT* clipRect);
    // Paints the colour through the mask's alpha times the opacity.
    HRESULT FillAlphaRect(IGBg* mask, int32_t x, int32_t y, uint32_t colour, uint32_t opacity,
                          const RECT* srcRect, const SIZE* dstSize, const RECT* clipRect);

    const BlitClipState& GetClipStateForTesting() const { return m_clip; }

private:
    uint8_t m_useDIB = 0;
    uint8_t m_hasAlpha = 0;
    uint32_t* m_pixels = nullptr;
    std::unique_ptr<uint8_t[]> m_block;
    size_t m_blockBytes = 0;
    RECT m_rect{0, 0, 0, 0};
    SIZE m_size{0, 0};
    int32_t m_pitch = 0;
    std::vector<uint32_t*> m_rows;
    int32_t m_tag = -1;
    BlitClipState m_clip;
    std::map<std::string, ref_ptr<IGBuffer>> m_named;
    ref_ptr<IGCDBNode> m_info;
};

// A view of any image for the pixel pipeline.
template <class P>
Surface<P> ViewOf(IGBg* image) {
    int32_t w = 0, h = 0;
    image->GetSize(&w, &h);
    if (!image->GetBits()) w = h = 0;
    return Surface<P>(image->GetBits(), w, h, image->GetPitch(), w > 0 ? image->GetRowTable() : nullptr);
}

// Area-average shrink for thumbnails: each destination pixel (alpha 0) is the
// weighted mean of the source pixels its box covers; the factor is source
// width / destination width on both axes. Nothing happens unless the
// destination is narrower than the source.
void ShrinkAreaAverage(IGBg* source, IGBg* destination);

// The image's rows of the engine factory table: VeskBg and the building of
// the surface drivers' multiply tables; with them the display's rows
// (AddDisplayFactoryRows).
void AddGraphicsFactoryRows();
