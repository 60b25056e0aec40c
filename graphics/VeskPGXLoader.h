// VeskPGXLoader: the engine's own lossless format. A 32-byte header ("PGX"
// and a zero byte, the first four bytes of the pixel stream, width, height,
// flags, stream length), an optional sealed named-buffer block, then the
// VeskLZSS form of the 32-bit pixels with its first four bytes replaced by
// random ones (the header keeps the real ones). Made by the front end by
// class GUID; the JGX loader runs one over the JPEG file's APP3 payloads.
#pragma once

#include "graphics/ImageCodecCommon.h"

class VeskSealStream;

class VeskPGXLoader final : public VeskCodecBase<VeskPGXLoader, IGBgLoader> {
public:
    static constexpr uint32_t kHeaderSize = 32;
    static constexpr uint32_t kFlagAlpha = 1;
    static constexpr uint32_t kFlagNamedBuffers = 0x10000000;
    // The largest named-buffer block read (its unsealed bytes): the names
    // and small records a picture carries take kilobytes. A block claiming
    // more is damage, refused before its bytes are read.
    static constexpr uint32_t kMaxNamedBufferBytes = uint32_t(16) << 20;

    HRESULT CanLoad(IGStream* stream) override;
    HRESULT GetInfo(IGStream* stream, ImageInfo* out) override;
    HRESULT Load(IGStream* stream, IGBg** out, int32_t dibSection) override;

    // Replaces the image's named buffers by those of the block at the
    // stream's position (also used for JPEG APP15 segments). 0x80004005
    // when the block does not load or an entry does not fit in it; the
    // image then has no named buffers.
    static HRESULT ReadNamedBuffers(IGBg* image, IGStream* stream);

private:
    // Load without its guard against running out of memory; pos is where
    // the stream started, restored on failure.
    HRESULT LoadAt(IGStream* stream, uint32_t pos, IGBg** out, int32_t dibSection);
    // Replaces the image's named buffers by the entries of a block already
    // unsealed; 0x80004005 (no named buffers) when an entry does not fit.
    static HRESULT ApplyNamedBuffers(IGBg* image, VeskSealStream* block);
    // Reads the header at the stream's position; true when it is a PGX.
    static bool ReadHeader(IGStream* stream, uint8_t header[kHeaderSize]);
};
