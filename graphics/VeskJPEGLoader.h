// VeskJPEGLoader: JPEG files through libjpeg (platform/JpegCodec.h). Every
// file is first offered to the JGX loader; named buffers come back from
// APP15 segments. Pixels get alpha byte 0; grey files load as grey colour.
// Option: "<jgx force=jpeg>" skips the JGX attempt. Chosen by the front end
// for ".jpg".
#pragma once

#include "graphics/ImageCodecCommon.h"

class VeskJPEGLoader final : public VeskCodecBase<VeskJPEGLoader, IGBgLoader> {
public:
    HRESULT CanLoad(IGStream* stream) override;
    HRESULT GetInfo(IGStream* stream, ImageInfo* out) override;
    // Always leaves the stream where it found it, also after success.
    HRESULT Load(IGStream* stream, IGBg** out, int32_t dibSection) override;

private:
    bool ForcesJpeg() const;
};
