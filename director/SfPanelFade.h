// SfPanelFade: a scene transition that cuts the old screen into a grid of
// at most 8 x 6 square panels; in the order of one of eight patterns each
// panel grows, turns and fades out over the new screen. The page's "panel"
// transition.
#pragma once

#include <cstdint>
#include <vector>

#include "graphics/IGSceneFader.h"
#include "kernel/ref_ptr.h"

class SfPanelFade final : public VeskCountWord<SfPanelFade, IGFaderPlugin> {
public:
    struct Panel {
        int32_t centreX = 0;
        int32_t centreY = 0;
        int32_t start = 0;
        uint8_t alpha = 255;
        POINT source[4]{};
        POINT corners[4]{};
    };

    // pattern: 0 .. 7; any other number is pattern 0.
    explicit SfPanelFade(int32_t pattern);

    int32_t GetCaps() override { return 0x3001; }
    HRESULT Begin(int32_t ms, IGBg* oldPicture) override;
    HRESULT BeginEx(int32_t, IGBg*, IGBg*) override { return S_OK; }
    HRESULT Update(int32_t total, int32_t elapsed, IGBg* newPicture) override;
    HRESULT End() override { return S_OK; }
    HRESULT Draw(IGBg* target, const RECT* clip, IGBg* newPicture) override;

    // The order number of a pattern's cell (row 0 .. 5, column 0 .. 7).
    static uint8_t OrderOf(int32_t pattern, int32_t row, int32_t column);

    // For tests: panels in drawing order (latest start first).
    int32_t GetPanelSize() const { return m_size; }
    int32_t GetPanelTime() const { return m_panelTime; }
    int32_t GetSpread() const { return m_spread; }
    IGBg* GetPadded() { return m_padded.Get(); }
    const std::vector<Panel>& GetPanels() const { return m_panels; }

private:
    int32_t m_size = 0;
    int32_t m_panelTime = 0;
    int32_t m_spread = 0;
    ref_ptr<IGBg> m_padded;
    std::vector<Panel> m_panels;
    int32_t m_pattern;
};
