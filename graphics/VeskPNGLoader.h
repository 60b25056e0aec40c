// VeskPNGLoader: PNG files through libpng (platform/PngCodec.h). Private
// ancillary chunks before the image data become the image's named buffers.
// Option: "<png alpha=enable|disable>" overrides whether the image gets the
// alpha flag. Chosen by the front end for ".png".
#pragma once

#include "graphics/ImageCodecCommon.h"

class VeskPNGLoader final : public VeskCodecBase<VeskPNGLoader, IGBgLoader> {
public:
    HRESULT CanLoad(IGStream* stream) override;
    HRESULT GetInfo(IGStream* stream, ImageInfo* out) override;
    HRESULT Load(IGStream* stream, IGBg** out, int32_t dibSection) override;

    // Reads 8 bytes; true when they are a PNG signature. Moves the stream.
    static bool CheckSignature(IGStream* stream);
};
