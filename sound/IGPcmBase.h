// IGPcmBase: what memory sounds (IGPcmMem) and streamed sounds
// (IGPcmStream) have in common. Only the sound device makes sounds; without
// a sound device it hands out null sounds that accept every call and play
// nothing. Levels are in hundredths of a decibel: 0 full, -10000 silence.
#pragma once

#include <cstdint>

#include "kernel/IUnknown.h"

// The record of IGPcmBase::GetLevel. The caller sets flags: bit 0
// position, bit 1 channel count, bit 2 current samples, bit 3 mean
// magnitudes, bit 4 peak magnitudes; only those parts are written.
struct PcmLevelInfo {
    uint32_t flags = 0;
    int32_t position = 0; // milliseconds
    uint16_t channels = 0;
    int32_t current[8] = {};
    int32_t mean10[8] = {};
    int32_t mean50[8] = {};
    int32_t mean100[8] = {};
    int32_t peak10[8] = {};
    int32_t peak50[8] = {};
    int32_t peak100[8] = {};
};

enum : uint32_t {
    PcmLevelPosition = 0x1,
    PcmLevelChannels = 0x2,
    PcmLevelCurrent = 0x4,
    PcmLevelMean = 0x8,
    PcmLevelPeak = 0x10,
};

struct IGPcmBase : IUnknown {
    // Starts from the beginning (memory sounds) or from where the decoder
    // stands (streams).
    virtual HRESULT Play(bool loop) = 0;
    virtual HRESULT Stop() = 0;
    // The sound's own level; the device's master level is combined in.
    virtual HRESULT SetVolume(int32_t volume) = 0;
    virtual HRESULT SetFrequency(uint32_t hertz) = 0;
    virtual HRESULT SetPan(int32_t pan) = 0;
    virtual int32_t GetVolume() = 0;
    virtual bool IsPlaying() = 0;
    virtual uint32_t GetFrequency() = 0;
    virtual int32_t GetPan() = 0;
    virtual HRESULT GetLevel(PcmLevelInfo* info) = 0;
};

// Two levels merged: (a + 10000) x (b + 10000) / 10000 - 10000, truncated
// toward zero, kept within [-10000, 0].
int32_t VolumeCombine(int32_t a, int32_t b);
