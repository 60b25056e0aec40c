// IGPcmDevice: the program's one sound device (VeskPcmDevice), published by
// the application shell. It makes the sounds and feeds the streams.
#pragma once

#include <cstdint>

#include "kernel/IUnknown.h"
#include "platform/DirectSound.h"

struct IGWindow;
struct IGPcmMem;
struct IGPcmStream;
class VeskRootJob;

struct IGPcmDevice : IUnknown {
    // 0, or 0x80004005 when no output could be set up (sounds are then
    // null sounds).
    virtual HRESULT Init(IGWindow* window) = 0;
    virtual HRESULT Uninit() = 0;
    virtual HRESULT SetPrimaryFormat(int32_t bits, int32_t rate, int32_t channels) = 0;
    // The master level, combined into every sound's own.
    virtual HRESULT SetVolume(int32_t volume) = 0;
    virtual int32_t GetVolume() = 0;
    // A new sound counted for the caller.
    virtual HRESULT CreatePcmMem(IGPcmMem** out) = 0;
    virtual HRESULT CreatePcmStream(IGPcmStream** out) = 0;
    // Every buffer in software memory: STATIC becomes LOCSOFTWARE in desc.
    virtual HRESULT CreateSoundBuffer(DSBUFFERDESC* desc, IDirectSoundBuffer** out) = 0;
    // The private root job that feeds the streams (not counted); null
    // before Init and after Uninit.
    virtual VeskRootJob* GetRootJob() = 0;
    virtual ~IGPcmDevice() = default;
};
