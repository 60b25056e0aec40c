// IGAlphaMap: an 8-bit single-channel image (one byte per pixel, pitch =
// width), the rule and mask images of the scene transitions. Made from an
// ARGB image by luminance, or read from and written to an "AMAP" file.
#pragma once

#include <cstdint>

#include "graphics/IGBg.h"
#include "storage/IGStream.h"

struct IGAlphaMap : IUnknown {
    // Free, then width x height bytes of 0. 0.
    virtual HRESULT Create(int32_t width, int32_t height) = 0;
    // The luminance of every pixel of the image. 0.
    virtual HRESULT CreateFromImage(IGBg* image) = 0;
    virtual HRESULT Free() = 0;
    virtual HRESULT Clear() = 0;
    virtual const SIZE* GetSize() = 0;
    virtual uint8_t* GetBits() = 0;
    virtual int32_t GetPitch() = 0;
    // Writes the "AMAP" file at the stream's position: 0 or 0x80004005.
    virtual HRESULT Save(IGStream* stream) = 0;
    // Reads an "AMAP" file: 0 or 0x80004005.
    virtual HRESULT Load(IGStream* stream) = 0;
    // True when the stream holds an "AMAP" header; position kept.
    virtual bool CanLoad(IGStream* stream) = 0;
    virtual ~IGAlphaMap() = default;
};
