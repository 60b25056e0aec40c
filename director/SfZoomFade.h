// SfZoomFade: a camera move between the previous page's event or background
// picture and the current one. Both pictures share one position and size
// that move from the old placement to the new while the new picture fades
// in over the old; nothing else of the screen is drawn. The page's "zoom"
// transition; the director fills the two placements from the pages.
#pragma once

#include <cstdint>

#include "graphics/IGSceneFader.h"
#include "kernel/ref_ptr.h"

// One placement: the picture's offset from the screen's middle, its zoom
// (1 = natural size) and the picture (may be empty).
struct ZoomPlane {
    int32_t x = 0;
    int32_t y = 0;
    float zoomX = 1.0f;
    float zoomY = 1.0f;
    ref_ptr<IGBg> picture;
};

class SfZoomFade final : public VeskCountWord<SfZoomFade, IGFaderPlugin> {
public:
    SfZoomFade(const ZoomPlane& from, const ZoomPlane& to);

    int32_t GetCaps() override { return 0x3001; }
    HRESULT Begin(int32_t, IGBg*) override { return S_OK; }
    HRESULT BeginEx(int32_t, IGBg*, IGBg*) override { return S_OK; }
    HRESULT Update(int32_t total, int32_t elapsed, IGBg* newPicture) override;
    HRESULT End() override { return S_OK; }
    HRESULT Draw(IGBg* target, const RECT* clip, IGBg* newPicture) override;

    // For tests.
    float GetProgress() const { return m_progress; }
    const ZoomPlane& GetFrom() const { return m_from; }
    const ZoomPlane& GetTo() const { return m_to; }

private:
    float m_progress = 0;
    ZoomPlane m_from;
    ZoomPlane m_to;
};
