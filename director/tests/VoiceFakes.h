// A sound device whose streams record what they are asked (opened name,
// level, play, fade and stop) into one shared log, and open only the names
// the test lists. For the voice manager's and the sound jobs' tests.
#pragma once

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "sound/IGPcmDevice.h"
#include "sound/IGPcmStream.h"

// Shared by the device and every stream it creates, so one log holds calls from all streams.
struct VoiceLog {
    // OpenFile succeeds only for names in this set.
    std::set<std::string> files;  // names that open
    // Each entry is one call in order, such as "open x", "play x loop", "volume x -2000", "fade x
    // 500" or "stop x".
    std::vector<std::string> calls;
};

// Only Play, Stop, SetVolume, OpenFile and SetFadeOutTime write to the log, along with PlayEx and
// SetFadeTime, which forward to them. Every other member returns a fixed value.
class RecordingStream final : public VeskCountWord<RecordingStream, IGPcmStream> {
public:
    explicit RecordingStream(std::shared_ptr<VoiceLog> log) : m_log(std::move(log)) {}
    HRESULT Play(bool loop) override
    {
        playing = true;
        // name is empty until an OpenFile succeeds, so a stream whose open failed logs entries
        // like "play ".
        m_log->calls.push_back("play " + name + (loop ? " loop" : ""));
        return S_OK;
    }
    HRESULT Stop() override
    {
        playing = false;
        m_log->calls.push_back("stop " + name);
        return S_OK;
    }
    HRESULT SetVolume(int32_t v) override
    {
        volume = v;
        m_log->calls.push_back("volume " + name + " " + std::to_string(v));
        return S_OK;
    }
    HRESULT SetFrequency(uint32_t) override { return S_OK; }
    HRESULT SetPan(int32_t) override { return S_OK; }
    int32_t GetVolume() override { return volume; }
    bool IsPlaying() override { return playing; }
    uint32_t GetFrequency() override { return 0; }
    int32_t GetPan() override { return 0; }
    HRESULT GetLevel(PcmLevelInfo*) override { return S_OK; }
    // Opening from a stream always fails; only OpenFile can succeed.
    HRESULT Open(IGStream*, IGPcmDecoder*) override { return E_FAIL; }
    // The attempt is logged before the name check, so failed opens appear in calls too, and name
    // keeps its earlier value.
    HRESULT OpenFile(const char* path, IGPcmDecoder*) override
    {
        m_log->calls.push_back("open " + std::string(path));
        if (m_log->files.count(path) == 0)
            return E_FAIL;
        name = path;
        return S_OK;
    }
    HRESULT SetPosition(uint32_t) override { return S_OK; }
    // The second argument is ignored; PlayEx logs exactly as Play does.
    HRESULT PlayEx(bool loop, int32_t) override { return Play(loop); }
    HRESULT Close() override { return S_OK; }
    // Only the fade-out time is logged, as a "fade" entry.
    HRESULT SetFadeTime(uint32_t, uint32_t out) override { return SetFadeOutTime(out); }
    HRESULT SetFadeInTime(uint32_t) override { return S_OK; }
    HRESULT SetFadeOutTime(uint32_t ms) override
    {
        m_log->calls.push_back("fade " + name + " " + std::to_string(ms));
        return S_OK;
    }
    int32_t GetLength() override { return 0; }

    std::string name;
    int32_t volume = 0;
    bool playing = false;

private:
    std::shared_ptr<VoiceLog> m_log;
};

class RecordingDevice final : public VeskCountWord<RecordingDevice, IGPcmDevice> {
public:
    explicit RecordingDevice(std::shared_ptr<VoiceLog> log) : log(std::move(log)) {}
    HRESULT Init(IGWindow*) override { return S_OK; }
    HRESULT Uninit() override { return S_OK; }
    HRESULT SetPrimaryFormat(int32_t, int32_t, int32_t) override { return S_OK; }
    HRESULT SetVolume(int32_t) override { return S_OK; }
    int32_t GetVolume() override { return 0; }
    HRESULT CreatePcmMem(IGPcmMem**) override { return E_FAIL; }
    HRESULT CreatePcmStream(IGPcmStream** out) override
    {
        RecordingStream* stream = new RecordingStream(log);
        // The explicit AddRef accounts for the pointer handed back through out, which the caller
        // owns by COM convention.
        stream->AddRef();
        streams.push_back(ref_ptr<RecordingStream>(stream));
        *out = stream;
        return S_OK;
    }
    HRESULT CreateSoundBuffer(DSBUFFERDESC*, IDirectSoundBuffer**) override { return E_FAIL; }
    VeskRootJob* GetRootJob() override { return nullptr; }

    std::shared_ptr<VoiceLog> log;
    // Every stream created, in creation order, so tests can inspect each stream's name, volume and
    // playing state after use.
    std::vector<ref_ptr<RecordingStream>> streams;
};
