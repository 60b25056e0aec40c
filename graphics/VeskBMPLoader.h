// VeskBMPLoader: uncompressed Windows bitmaps of 16 (5-5-5), 24 and 32 bits
// per pixel, bottom-up or top-down. The image never gets the alpha flag;
// 16- and 24-bit pixels get alpha byte 0, 32-bit ones keep their fourth
// byte. Chosen by the front end for ".bmp".
#pragma once

#include "graphics/ImageCodecCommon.h"

class VeskBMPLoader final : public VeskCodecBase<VeskBMPLoader, IGBgLoader> {
public:
    static constexpr uint32_t kFileHeaderSize = 14;
    static constexpr uint32_t kInfoHeaderSize = 40;

    HRESULT CanLoad(IGStream* stream) override;
    HRESULT GetInfo(IGStream* stream, ImageInfo* out) override;
    HRESULT Load(IGStream* stream, IGBg** out, int32_t dibSection) override;

private:
    // Load without its guard against running out of memory; pos is where
    // the stream started, restored on failure.
    HRESULT LoadAt(IGStream* stream, uint32_t pos, IGBg** out, int32_t dibSection);
};
