// SfWipe: a scene transition that reveals the new screen strip by strip
// (rows or columns), each strip fading in over a soft edge, in one of eight
// directions and optionally in slats; an unknown direction is a plain
// linear cross fade of the whole screen. The page's "wipe" transition.
#pragma once

#include <cstdint>
#include <vector>

#include "graphics/IGSceneFader.h"
#include "kernel/ref_ptr.h"

class SfWipe final : public VeskCountWord<SfWipe, IGFaderPlugin> {
public:
    // One strip of the new picture and when it fades in.
    struct Strip {
        int32_t start = 0;
        int32_t end = 0;
        RECT rect{0, 0, 0, 0};
        int32_t x = 0;
        int32_t y = 0;
        uint8_t from = 0;
        uint8_t to = 255;
        uint8_t alpha = 0;
    };

    // width: the soft edge in strips (below 1: 1); dir: "up", "left",
    // "right", "down", "both_h", "both_v", "both_h2", "both_v2" (any case);
    // slat: slat width, 0 for none.
    SfWipe(int32_t width, const char* dir, int32_t slat);

    int32_t GetCaps() override { return 0x3001; }
    HRESULT Begin(int32_t ms, IGBg* oldPicture) override;
    HRESULT BeginEx(int32_t ms, IGBg* oldPicture, IGBg* newPicture) override;
    HRESULT Update(int32_t total, int32_t elapsed, IGBg* newPicture) override;
    HRESULT End() override;
    HRESULT Draw(IGBg* target, const RECT* clip, IGBg* newPicture) override;

    // The direction code of a text: 1 up .. 8 both_v2, 0 for any other.
    static int32_t DirectionCode(const char* dir);

    // For tests.
    int32_t GetDirection() const { return m_direction; }
    const std::vector<Strip>& GetStrips() const { return m_strips; }

private:
    void AddStrip(int32_t index, bool rows, int32_t start, int32_t end, int32_t w, int32_t h);

    ref_ptr<IGBg> m_old;
    int32_t m_width;
    int32_t m_slat;
    int32_t m_direction;
    std::vector<Strip> m_strips;
    std::vector<uint8_t> m_alphaAt;  // per row or column, for drawing
};
