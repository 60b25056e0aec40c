// IGPcmDecoder: a RIFF WAVE file turned into PCM bytes (VeskPcmDecorder).
// Each sound owns one.
#pragma once

#include <cstdint>

#include "kernel/IUnknown.h"
#include "platform/DirectSound.h"

struct IGStream;

struct IGPcmDecoder : IUnknown {
    // 0 for a PCM source, 1 for a converted one, 0x80004005 on failure.
    virtual HRESULT Open(IGStream* stream) = 0;
    virtual HRESULT OpenFile(const char* path) = 0;
    virtual HRESULT Close() = 0;
    // Loops from the file's "loop" cue (the start without one).
    virtual HRESULT SetLoop(bool loop) = 0;
    // Loops from a sample frame of the source.
    virtual HRESULT SetLoopPoint(bool loop, uint32_t sample) = 0;
    virtual HRESULT Seek(uint32_t sample) = 0;
    // Bytes delivered: fewer than asked at the end, 0 after it.
    virtual uint32_t Read(void* buffer, uint32_t bytes) = 0;
    // The output format (PCM), valid while the decoder lives.
    virtual const WAVEFORMATEX* GetFormat() = 0;
    // Milliseconds of the data; 0 when unknown.
    virtual int32_t GetLength() = 0;
    // Bytes of output that seconds of sound take; 0 on failure.
    virtual uint32_t GetBufferSize(int32_t seconds) = 0;
    virtual ~IGPcmDecoder() = default;
};
