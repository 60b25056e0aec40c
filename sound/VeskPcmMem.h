// VeskPcmMem: a sound decoded whole at load time into one buffer, for
// short sounds played often (the SE manager's registered effects, which it
// duplicates so that one effect can sound several times at once). Made only
// by the sound device. The buffer has no pan or frequency control.
#pragma once

#include <cstdint>

#include "kernel/ref_ptr.h"
#include "sound/DsRef.h"
#include "sound/IGPcmDevice.h"
#include "sound/IGPcmMem.h"

class VeskPcmDevice;

class VeskPcmMem : public VeskCountWord<VeskPcmMem, IGPcmMem> {
public:
    // The decoded bytes a memory sound may hold (the largest buffer).
    static constexpr uint32_t kMaxBytes = 0x0FFFFFFF;

    // device: the sound device that made it (its live sounds are kept by
    // VeskPcmDevice; any other device keeps none).
    explicit VeskPcmMem(IGPcmDevice* device);
    ~VeskPcmMem() override;

    HRESULT Play(bool loop) override;
    HRESULT Stop() override;
    HRESULT SetVolume(int32_t volume) override;
    HRESULT SetFrequency(uint32_t hertz) override;
    HRESULT SetPan(int32_t pan) override;
    int32_t GetVolume() override { return m_volume; }
    bool IsPlaying() override;
    uint32_t GetFrequency() override;
    int32_t GetPan() override { return m_pan; }
    HRESULT GetLevel(PcmLevelInfo*) override { return S_OK; }
    HRESULT CreateSoundBuffer(IGStream* source, IGPcmDecoder* decoder) override;
    HRESULT CreateSoundBufferFromFile(const char* path, IGPcmDecoder* decoder) override;
    HRESULT ReleaseSoundBuffer() override;
    uint32_t GetBufferSize() override { return m_bufferSize; }
    HRESULT Duplicate(IGPcmMem** out) override;

    IDirectSoundBuffer* GetBufferForTesting() const { return m_buffer.Get(); }

private:
    HRESULT CopySoundBuffer(VeskPcmMem* source);

    ref_ptr<IGPcmDevice> m_device;
    DsRef<IDirectSoundBuffer> m_buffer;
    uint32_t m_bufferSize = 0;
    int32_t m_volume = 0;
    int32_t m_pan = 0;
};
