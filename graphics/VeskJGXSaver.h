// VeskJGXSaver: writes a JGX file: a JPEG preview at half width and height
// whose APP3 segments carry the whole image as PGX. Options: "jgx"
// (quality) and "jpeg" (quality, baseline, method; its quality wins). No
// comment and no EXIF block.
#pragma once

#include "graphics/VeskJPEGSaver.h"

class VeskJGXSaver final : public VeskJPEGSaver {
public:
    static constexpr size_t kSegmentPayload = 65533;

    HRESULT Save(IGStream* stream, IGBg* image) override;
};
