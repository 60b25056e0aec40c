// IGSeMng: the sound-effect manager (VeskSeMng), published by the
// application shell and stepped once per frame.
#pragma once

#include <cstdint>

#include "kernel/IUnknown.h"

struct IGPcmDevice;

struct IGSeMng : IUnknown {
    virtual HRESULT Init(IGPcmDevice* device) = 0;
    virtual HRESULT Uninit() = 0;
    virtual HRESULT GetDevice(IGPcmDevice** out) = 0;
    // Decodes path once into count slots (at least 1) under id.
    virtual HRESULT Register(int32_t id, const char* path, int32_t count) = 0;
    // Once per frame.
    virtual HRESULT Update() = 0;
    // playId may be null; it receives -1 when nothing started.
    virtual HRESULT PlayFile(const char* path, bool loop, int32_t* playId) = 0;
    virtual HRESULT Play(int32_t id, bool loop, int32_t* playId) = 0;
    virtual HRESULT Stop(int32_t playId) = 0;
    virtual bool IsPlaying(int32_t playId) = 0;
    virtual HRESULT StopRegistered(int32_t id) = 0;
    virtual bool IsRegisteredPlaying(int32_t id) = 0;
    virtual HRESULT StopAll() = 0;
    virtual HRESULT SetEnable(bool enable) = 0;
    virtual HRESULT SetVolume(int32_t volume) = 0;
    virtual HRESULT SetDefaultVolume(int32_t volume) = 0;
    virtual bool GetEnable() = 0;
    virtual int32_t GetVolume() = 0;
    virtual int32_t GetDefaultVolume() = 0;
    virtual HRESULT SetPlayVolume(int32_t playId, int32_t volume) = 0;
    virtual int32_t GetPlayVolume(int32_t playId) = 0;
    virtual HRESULT SetPlayPan(int32_t playId, int32_t pan) = 0;
    virtual HRESULT Reserved(int32_t value) = 0;
    virtual ~IGSeMng() = default;
};
