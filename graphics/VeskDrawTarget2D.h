// VeskDrawTarget2D: the 2-D draw target, an image without alpha (drawable
// with GDI) with its dirty-cell grid (16 x 32 cells) and back colour. The
// root job makes its frame target of this class; sprite effectors keep
// private ones.
#pragma once

#include "graphics/IGDrawTarget.h"
#include "graphics/VeskMultiRects.h"
#include "kernel/ref_ptr.h"

class VeskDrawTarget2D final : public VeskCountWord<VeskDrawTarget2D, IGDrawTarget> {
public:
    VeskDrawTarget2D();
    ~VeskDrawTarget2D();

    bool IsReady() override { return true; }
    // 0; the image's failure when no image can be made.
    HRESULT Init(const SIZE* size) override;
    const SIZE* GetSize() override { return &m_size; }
    HRESULT SetBackColor(uint32_t color) override
    {
        m_backColor = color;
        return S_OK;
    }
    HRESULT ClearRect(const RECT* rect) override;
    IGMultiRects* GetMultiRects() override { return m_rects.Get(); }
    IGBg* GetImage() override;

    uint32_t GetBackColorForTesting() const { return m_backColor; }

private:
    SIZE m_size = {0, 0};
    uint32_t m_backColor = 0xFF000000u;
    ref_ptr<VeskMultiRects> m_rects;
    ref_ptr<IGBg> m_image;
};
