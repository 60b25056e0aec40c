// VeskPcmStream: a sound of any length played from a four-second looping
// buffer that is refilled while it plays (music, effects played by path,
// voices). It adds a volume envelope (fade-in at the start, fade-out on
// Stop), a loop point, a start position, and position and level
// measurement. Made only by the sound device.
//
// VeskPcmStreamJob feeds it: PlayEx attaches one to the device's private
// root job, whose 50 ms timer pass runs it; the job begins the stream when
// it joins the tree and services it every pass until the stream is done.
// Everything runs on the main thread.
#pragma once

#include <cstdint>

#include "kernel/VeskJob.h"
#include "kernel/ref_ptr.h"
#include "sound/DsRef.h"
#include "sound/IGPcmDecoder.h"
#include "sound/IGPcmDevice.h"
#include "sound/IGPcmStream.h"

class VeskPcmDevice;
class VeskPcmStream;

class VeskPcmStreamJob : public VeskJob {
public:
    void SetStream(VeskPcmStream* stream) { m_stream = stream; }
    VeskPcmStream* GetStream() const { return m_stream; }
    // The stream goes away or stops being fed by this job.
    void ForgetStream() { m_stream = nullptr; }

    void OnAttach() override;
    void Run() override;
    void OnDetach() override;

private:
    VeskPcmStream* m_stream = nullptr; // the stream holds the job
};

class VeskPcmStream : public VeskCountWord<VeskPcmStream, IGPcmStream> {
public:
    explicit VeskPcmStream(IGPcmDevice* device);
    ~VeskPcmStream() override;

    HRESULT Play(bool loop) override { return PlayEx(loop, -1); }
    HRESULT Stop() override;
    HRESULT SetVolume(int32_t volume) override;
    HRESULT SetFrequency(uint32_t hertz) override;
    HRESULT SetPan(int32_t pan) override;
    int32_t GetVolume() override { return m_volume; }
    bool IsPlaying() override { return m_playing; }
    uint32_t GetFrequency() override;
    int32_t GetPan() override { return m_pan; }
    HRESULT GetLevel(PcmLevelInfo* info) override;
    HRESULT Open(IGStream* source, IGPcmDecoder* decoder) override;
    HRESULT OpenFile(const char* path, IGPcmDecoder* decoder) override;
    HRESULT SetPosition(uint32_t sample) override;
    HRESULT PlayEx(bool loop, int32_t loopPoint) override;
    HRESULT Close() override;
    HRESULT SetFadeTime(uint32_t fadeInMs, uint32_t fadeOutMs) override;
    HRESULT SetFadeInTime(uint32_t ms) override;
    HRESULT SetFadeOutTime(uint32_t ms) override;
    int32_t GetLength() override;

    uint32_t GetWritePosition() const { return m_writeCursor; }

    // The feeding job's calls.
    bool Begin();
    // One pass: envelope, feeding, stop request. False when done.
    bool Service();
    // Stops and releases the buffer; not playing any more.
    void Halt();

    // For tests.
    IDirectSoundBuffer* GetBufferForTesting() const { return m_buffer.Get(); }
    uint32_t GetBufferSizeForTesting() const { return m_bufferSize; }
    uint64_t GetBytesWrittenForTesting() const { return m_written; }
    uint64_t GetBytesPlayedForTesting() const { return m_played; }
    VeskPcmStreamJob* GetJobForTesting() const { return m_job.Get(); }

private:
    bool CreateSoundBuffer(int32_t seconds);
    void Prefill();
    bool WriteData(uint32_t n);
    bool Feed();
    void ClearBuffer(uint32_t from, uint32_t bytes);
    void ApplyVolume(int32_t level);
    uint8_t SilenceByte() const;
    // Makes the job let go of this stream and leave the tree.
    void DropJob();

    ref_ptr<IGPcmDecoder> m_decoder;
    bool m_stopRequest = false;
    int32_t m_envelope = 0;
    uint32_t m_envelopeStart = 0;
    bool m_opened = false;
    bool m_loop = true;
    int32_t m_volume = 0;
    uint32_t m_fadeIn = 0;
    uint32_t m_fadeOut = 0;
    bool m_playing = false;
    int32_t m_pan = 0;
    uint64_t m_written = 0;
    uint64_t m_played = 0;
    uint32_t m_lastPlayCursor = 0;
    int32_t m_bufferSeconds = 4;
    uint32_t m_pending = 0;
    uint32_t m_writeCursor = 0;
    uint32_t m_bufferSize = 0;
    ref_ptr<VeskPcmStreamJob> m_job;
    ref_ptr<IGPcmDevice> m_device;
    DsRef<IDirectSoundBuffer> m_buffer;
    uint32_t m_lastUpdate = 0xFFFFFFFFu;
};
