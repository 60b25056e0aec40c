// VeskPGXSaver: writes an image as PGX (see VeskPGXLoader.h). Made by
// class GUID; the JGX saver uses one to build the file it embeds. Reads no
// options.
#pragma once

#include "graphics/ImageCodecCommon.h"

class VeskPGXSaver final : public VeskCodecBase<VeskPGXSaver, IGBgSaver> {
public:
    VeskPGXSaver() { m_options = GetDefaultOptions(); }

    HRESULT Save(IGStream* stream, IGBg* image) override;
    std::string GetDefaultOptions() override { return std::string(); }
    std::string GetOptions() override { return m_options; }

    // Writes the image's named buffers as one sealed block; 0x80004005 when
    // the stream took less than the whole block.
    static HRESULT WriteNamedBuffers(IGStream* stream, IGBg* image);
};
