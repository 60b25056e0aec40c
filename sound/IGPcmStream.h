// IGPcmStream: a sound of any length fed into a looping buffer while it
// plays (VeskPcmStream).
#pragma once

#include "sound/IGPcmBase.h"

struct IGStream;
struct IGPcmDecoder;

struct IGPcmStream : IGPcmBase {
    virtual HRESULT Open(IGStream* source, IGPcmDecoder* decoder) = 0;
    virtual HRESULT OpenFile(const char* path, IGPcmDecoder* decoder) = 0;
    // Where the next decoded bytes start (a sample frame); set before PlayEx.
    virtual HRESULT SetPosition(uint32_t sample) = 0;
    // loopPoint -1: the file's "loop" cue or the start.
    virtual HRESULT PlayEx(bool loop, int32_t loopPoint) = 0;
    virtual HRESULT Close() = 0;
    virtual HRESULT SetFadeTime(uint32_t fadeInMs, uint32_t fadeOutMs) = 0;
    virtual HRESULT SetFadeInTime(uint32_t ms) = 0;
    virtual HRESULT SetFadeOutTime(uint32_t ms) = 0;
    virtual int32_t GetLength() = 0;
    virtual ~IGPcmStream() = default;
};
