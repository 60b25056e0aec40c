// IGMusicMng: the music manager (VeskMusicMng), published by the
// application shell and stepped once per frame after the SE manager.
#pragma once

#include <cstdint>

#include "kernel/IUnknown.h"

struct IGPcmDevice;
struct IGStream;
struct PcmLevelInfo;

struct IGMusicMng : IUnknown {
    virtual HRESULT Init(IGPcmDevice* device) = 0;
    virtual HRESULT Uninit() = 0;
    virtual HRESULT GetDevice(IGPcmDevice** out) = 0;
    // path null removes the name.
    virtual HRESULT Register(const char* name, const char* path) = 0;
    virtual HRESULT Play(const char* name, bool loop, int32_t fadeInMs, int32_t fadeOutMs, int32_t startSample) = 0;
    virtual HRESULT PlayStream(IGStream* source, bool loop, int32_t fadeInMs, int32_t fadeOutMs,
                               int32_t startSample) = 0;
    virtual HRESULT PlayFile(const char* path, bool loop, int32_t fadeInMs, int32_t fadeOutMs,
                             int32_t startSample) = 0;
    virtual HRESULT Stop(int32_t fadeOutMs) = 0;
    virtual bool IsPlaying() = 0;
    virtual HRESULT SetEnable(bool enable) = 0;
    virtual HRESULT SetVolume(int32_t volume) = 0;
    virtual HRESULT SetSubVolume(int32_t volume) = 0;
    virtual bool GetEnable() = 0;
    virtual int32_t GetVolume() = 0;
    virtual int32_t GetSubVolume() = 0;
    // Once per frame.
    virtual HRESULT Update() = 0;
    virtual int32_t GetPosition() = 0;
    virtual HRESULT GetLevel(PcmLevelInfo* info) = 0;
    virtual int32_t GetLength() = 0;
    virtual ~IGMusicMng() = default;
};
