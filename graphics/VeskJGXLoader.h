// VeskJGXLoader: a JGX file is a JPEG whose APP3 segments carry a whole PGX
// file of the full image; this loader reads that PGX through a JPEGStream
// and ignores the JPEG picture. Built only by the JPEG loader, which offers
// every file to it first. Reads no options.
#pragma once

#include "graphics/ImageCodecCommon.h"

class VeskJGXLoader final : public VeskCodecBase<VeskJGXLoader, IGBgLoader> {
public:
    static constexpr uint8_t kMarkerByte = 0xE3;

    HRESULT CanLoad(IGStream* stream) override;
    HRESULT GetInfo(IGStream* stream, ImageInfo* out) override;
    HRESULT Load(IGStream* stream, IGBg** out, int32_t dibSection) override;
};
