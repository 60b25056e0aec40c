// SfBlockFade: a scene transition in which the old screen breaks into
// square blocks that fly off (a directed move plus a random drift, spinning
// when asked) while fading out over the new screen. The page's "block"
// transition. Random numbers come from CrtRand, five per block in a fixed
// order, drawn when the fade sees both pictures.
#pragma once

#include <cstdint>
#include <vector>

#include "graphics/IGSceneFader.h"
#include "kernel/ref_ptr.h"

class SfBlockFade final : public VeskCountWord<SfBlockFade, IGFaderPlugin> {
public:
    struct Block {
        int32_t left = 0;
        int32_t top = 0;
        int32_t duration = 0;
        int32_t start = 0;
        POINT cell[4]{};
        float driftAngle = 0;
        int32_t driftDistance = 0;
        float spin = 0;
        POINT corners[4]{};
        uint8_t alpha = 255;
    };

    // size: block edge (below 1: 1); move: directed move; drift: random
    // drift; timeRatio: share of the fade one block takes (0..1); dir: "up",
    // "down", "left", "right" (any case), else no direction.
    SfBlockFade(int32_t size, int32_t move, int32_t drift, float timeRatio, bool rotate, const char* dir);

    int32_t GetCaps() override { return 0x3001; }
    HRESULT Begin(int32_t ms, IGBg* oldPicture) override;
    HRESULT BeginEx(int32_t ms, IGBg* oldPicture, IGBg* newPicture) override;
    HRESULT Update(int32_t total, int32_t elapsed, IGBg* newPicture) override;
    HRESULT End() override;
    HRESULT Draw(IGBg* target, const RECT* clip, IGBg* newPicture) override;

    // For tests.
    int32_t GetBlockTime() const { return m_blockTime; }
    int32_t GetDirection() const { return m_direction; }
    int32_t GetColumns() const { return m_columns; }
    int32_t GetRows() const { return m_rows; }
    const std::vector<Block>& GetBlocks() const { return m_blocks; }

private:
    ref_ptr<IGBg> m_old;
    int32_t m_blockWidth;
    int32_t m_blockHeight;
    int32_t m_move;
    int32_t m_drift;
    int32_t m_blockTime = 0;
    bool m_rotate;
    float m_timeRatio;
    int32_t m_direction;
    int32_t m_columns = 0;
    int32_t m_rows = 0;
    std::vector<Block> m_blocks;
};
