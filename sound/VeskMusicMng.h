// VeskMusicMng: background music. One current track at a time, streamed,
// fading in while the previous one fades out; up to two older channels may
// still be fading. Tracks come by path, by stream, or by a registered name.
// A volume and a sub-volume multiply into the current track's level; an
// enable switch fades the music out and back in. Created by the application
// shell, stepped once per frame after the SE manager.
#pragma once

#include <cstdint>
#include <list>
#include <map>
#include <string>

#include "kernel/ref_ptr.h"
#include "sound/IGMusicMng.h"
#include "sound/IGPcmDevice.h"
#include "sound/IGPcmStream.h"
#include "storage/IGStream.h"

struct MusicChannel {
    bool active = true;
    bool loop = false;
    int32_t startSample = 0;
    ref_ptr<IGStream> source;
    std::string path;
    ref_ptr<IGPcmStream> stream;
};

class VeskMusicMng : public VeskCountWord<VeskMusicMng, IGMusicMng> {
public:
    VeskMusicMng();
    ~VeskMusicMng() override;

    HRESULT Init(IGPcmDevice* device) override;
    HRESULT Uninit() override;
    HRESULT GetDevice(IGPcmDevice** out) override;
    HRESULT Register(const char* name, const char* path) override;
    HRESULT Play(const char* name, bool loop, int32_t fadeInMs, int32_t fadeOutMs, int32_t startSample) override;
    HRESULT PlayStream(IGStream* source, bool loop, int32_t fadeInMs, int32_t fadeOutMs,
                       int32_t startSample) override;
    HRESULT PlayFile(const char* path, bool loop, int32_t fadeInMs, int32_t fadeOutMs, int32_t startSample) override;
    HRESULT Stop(int32_t fadeOutMs) override;
    bool IsPlaying() override;
    HRESULT SetEnable(bool enable) override;
    HRESULT SetVolume(int32_t volume) override;
    HRESULT SetSubVolume(int32_t volume) override;
    bool GetEnable() override { return m_enabled; }
    int32_t GetVolume() override { return m_volume; }
    int32_t GetSubVolume() override { return m_subVolume; }
    HRESULT Update() override;
    int32_t GetPosition() override;
    HRESULT GetLevel(PcmLevelInfo* info) override;
    int32_t GetLength() override;

    // For tests.
    size_t ChannelCountForTesting() const { return m_channels.size(); }
    IGPcmStream* CurrentStreamForTesting() const
    {
        return m_channels.empty() ? nullptr : m_channels.front().stream.Get();
    }

private:
    HRESULT ChangeVolume(int32_t& slot, int32_t volume);
    HRESULT StartCurrent(int32_t fadeInMs);
    void FadeOutCurrent(int32_t fadeOutMs);
    void DropOldChannels();

    ref_ptr<IGPcmDevice> m_device;
    std::map<std::string, std::string> m_names;
    std::list<MusicChannel> m_channels;
    int32_t m_volume = 0;
    int32_t m_subVolume = 0;
    bool m_enabled = true;
};
