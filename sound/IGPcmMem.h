// IGPcmMem: a sound decoded whole into one buffer (VeskPcmMem).
#pragma once

#include "sound/IGPcmBase.h"

struct IGStream;
struct IGPcmDecoder;

struct IGPcmMem : IGPcmBase {
    // decoder may be null (a new one is made).
    virtual HRESULT CreateSoundBuffer(IGStream* source, IGPcmDecoder* decoder) = 0;
    virtual HRESULT CreateSoundBufferFromFile(const char* path, IGPcmDecoder* decoder) = 0;
    virtual HRESULT ReleaseSoundBuffer() = 0;
    virtual uint32_t GetBufferSize() = 0;
    // A new sound with its own copy of the buffer, counted for the caller.
    virtual HRESULT Duplicate(IGPcmMem** out) = 0;
    virtual ~IGPcmMem() = default;
};
