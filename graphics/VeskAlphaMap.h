// VeskAlphaMap: the alpha map (IGAlphaMap). File "AMAP": a 20-byte header
// (magic, width and height as u16, 8, reserved, compressed size, pixel
// bytes) and the VeskLZSS form of the pixels.
#pragma once

#include <memory>

#include "graphics/IGAlphaMap.h"
#include "kernel/ref_ptr.h"

class VeskAlphaMap final : public VeskCountWord<VeskAlphaMap, IGAlphaMap> {
public:
    static constexpr uint32_t kHeaderSize = 20;

    HRESULT Create(int32_t width, int32_t height) override;
    HRESULT CreateFromImage(IGBg* image) override;
    HRESULT Free() override;
    HRESULT Clear() override;
    const SIZE* GetSize() override { return &m_size; }
    uint8_t* GetBits() override { return m_bits.get(); }
    int32_t GetPitch() override { return m_pitch; }
    HRESULT Save(IGStream* stream) override;
    HRESULT Load(IGStream* stream) override;
    bool CanLoad(IGStream* stream) override;

private:
    std::unique_ptr<uint8_t[]> m_bits;
    SIZE m_size{0, 0};
    int32_t m_pitch = 0;
};
