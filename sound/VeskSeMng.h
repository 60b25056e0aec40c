// VeskSeMng: the sound-effect manager. Effects used again and again are
// registered once under an id, decoded into a memory sound and duplicated
// into a number of slots, so that one effect can sound several times at
// once (the oldest slot is taken over when all are busy). Effects can also
// be played by path, each as a new streamed sound. Every start gets a play
// id; at most kMaxVoices sound at once. Created by the application shell,
// stepped once per frame.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "kernel/VeskObject.h"
#include "kernel/ref_ptr.h"
#include "sound/IGPcmBase.h"
#include "sound/IGPcmDevice.h"
#include "sound/IGSeMng.h"

class VeskSeMng : public VeskCountWord<VeskSeMng, IGSeMng> {
public:
    // One start of an effect: a registered slot or a play by path.
    struct PlayingInfo : VeskObject {
        ref_ptr<IGPcmBase> sound;
        bool loop = false;
        bool inUse = false;
        int32_t startFrame = 0;
        int32_t playId = -1;
        int32_t volume = 0;
    };

    // Sounds the manager plays at once, registered slots and plays by path
    // together. Every voice is mixed (and for most effects resampled) into
    // the output all the time, quiet or not, so the mixer's work grows with
    // each one; a start beyond this many is refused (0x80004005, no play
    // id), except a registered effect taking over its own oldest slot.
    static constexpr int32_t kMaxVoices = 32;

    VeskSeMng();
    ~VeskSeMng() override;

    HRESULT Init(IGPcmDevice* device) override;
    HRESULT Uninit() override;
    HRESULT GetDevice(IGPcmDevice** out) override;
    HRESULT Register(int32_t id, const char* path, int32_t count) override;
    HRESULT Update() override;
    HRESULT PlayFile(const char* path, bool loop, int32_t* playId) override;
    HRESULT Play(int32_t id, bool loop, int32_t* playId) override;
    HRESULT Stop(int32_t playId) override;
    bool IsPlaying(int32_t playId) override;
    HRESULT StopRegistered(int32_t id) override;
    bool IsRegisteredPlaying(int32_t id) override;
    HRESULT StopAll() override;
    HRESULT SetEnable(bool enable) override
    {
        m_enabled = enable;
        return S_OK;
    }
    HRESULT SetVolume(int32_t volume) override;
    HRESULT SetDefaultVolume(int32_t volume) override
    {
        m_defaultVolume = volume;
        return S_OK;
    }
    bool GetEnable() override { return m_enabled; }
    int32_t GetVolume() override { return m_volume; }
    int32_t GetDefaultVolume() override { return m_defaultVolume; }
    HRESULT SetPlayVolume(int32_t playId, int32_t volume) override;
    int32_t GetPlayVolume(int32_t playId) override;
    HRESULT SetPlayPan(int32_t playId, int32_t pan) override;
    HRESULT Reserved(int32_t) override { return S_OK; }

    // For tests.
    size_t PlayingCountForTesting() const { return m_playing.size(); }
    size_t SlotCountForTesting(int32_t id) const;
    IGPcmBase* SlotSoundForTesting(int32_t id, size_t slot) const;

private:
    struct Entry {
        std::string path;
        std::vector<ref_ptr<PlayingInfo>> slots;
        bool startedThisFrame = false;
    };

    bool HasFreeVoice() const { return m_playing.size() < size_t(kMaxVoices); }
    HRESULT StartSlot(const ref_ptr<PlayingInfo>& info, int32_t* playId);
    void StopSlot(const ref_ptr<PlayingInfo>& info);

    ref_ptr<IGPcmDevice> m_device;
    std::map<int32_t, Entry> m_registered;
    std::map<int32_t, ref_ptr<PlayingInfo>> m_playing;
    int32_t m_volume = 0;
    int32_t m_defaultVolume = 0;
    bool m_enabled = true;
    int32_t m_frame = 1;
    int32_t m_nextPlayId = 0;
};
