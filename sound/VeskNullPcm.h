// The null sounds that the sound device hands out when it has no output:
// they accept every call, play nothing and report not playing.
#pragma once

#include "sound/IGPcmMem.h"
#include "sound/IGPcmStream.h"

// Every call succeeds and has no effect, except Duplicate, which makes a new null sound.
class VeskNullPcmMem : public VeskCountWord<VeskNullPcmMem, IGPcmMem> {
public:
    HRESULT Play(bool) override { return S_OK; }
    HRESULT Stop() override { return S_OK; }
    HRESULT SetVolume(int32_t) override { return S_OK; }
    HRESULT SetFrequency(uint32_t) override { return S_OK; }
    HRESULT SetPan(int32_t) override { return S_OK; }
    // This reports silence, while the null stream below reports 0, full level.
    int32_t GetVolume() override { return -10000; }
    bool IsPlaying() override { return false; }
    uint32_t GetFrequency() override { return 0; }
    int32_t GetPan() override { return 0; }
    // The caller's record is left untouched, even for the fields its flags request.
    HRESULT GetLevel(PcmLevelInfo*) override { return S_OK; }
    HRESULT CreateSoundBuffer(IGStream*, IGPcmDecoder*) override { return S_OK; }
    HRESULT CreateSoundBufferFromFile(const char*, IGPcmDecoder*) override { return S_OK; }
    HRESULT ReleaseSoundBuffer() override { return S_OK; }
    uint32_t GetBufferSize() override { return 0; }
    HRESULT Duplicate(IGPcmMem** out) override
    {
        // A null out returns S_OK and makes nothing; otherwise the caller gets a new null sound
        // with a count added for it.
        if (out) {
            *out = new VeskNullPcmMem;
            (*out)->AddRef();
        }
        return S_OK;
    }
};

// A null stream never plays, so a VeskMusicMng channel holding one fails IsPlaying and its next
// Update removes the channel.
class VeskNullPcmStream : public VeskCountWord<VeskNullPcmStream, IGPcmStream> {
public:
    HRESULT Play(bool) override { return S_OK; }
    HRESULT Stop() override { return S_OK; }
    HRESULT SetVolume(int32_t) override { return S_OK; }
    HRESULT SetFrequency(uint32_t) override { return S_OK; }
    HRESULT SetPan(int32_t) override { return S_OK; }
    int32_t GetVolume() override { return 0; }
    bool IsPlaying() override { return false; }
    uint32_t GetFrequency() override { return 0; }
    int32_t GetPan() override { return 0; }
    HRESULT GetLevel(PcmLevelInfo*) override { return S_OK; }
    // Opening succeeds without reading the source or the path.
    HRESULT Open(IGStream*, IGPcmDecoder*) override { return S_OK; }
    HRESULT OpenFile(const char*, IGPcmDecoder*) override { return S_OK; }
    HRESULT SetPosition(uint32_t) override { return S_OK; }
    HRESULT PlayEx(bool, int32_t) override { return S_OK; }
    HRESULT Close() override { return S_OK; }
    HRESULT SetFadeTime(uint32_t, uint32_t) override { return S_OK; }
    HRESULT SetFadeInTime(uint32_t) override { return S_OK; }
    HRESULT SetFadeOutTime(uint32_t) override { return S_OK; }
    // The length is 0, so VeskMusicMng::GetLength reports 0 for a channel holding this stream.
    int32_t GetLength() override { return 0; }
};
