// VeskPcmDecorder (so spelled): a RIFF WAVE file turned into PCM. PCM
// passes through; any other format goes through the conversion calls (the
// process's local driver first, then the built-in codecs). It loops from a
// cue named "loop" or a given point, and it seeks.
#pragma once

#include <cstdint>
#include <vector>

#include "kernel/ref_ptr.h"
#include "platform/Acm.h"
#include "sound/IGPcmDecoder.h"
#include "sound/VeskRingBuffer.h"
#include "sound/VeskWavStream.h"

class VeskPcmDecorder : public VeskCountWord<VeskPcmDecorder, IGPcmDecoder> {
public:
    VeskPcmDecorder();
    ~VeskPcmDecorder() override;

    HRESULT Open(IGStream* stream) override;
    HRESULT OpenFile(const char* path) override;
    HRESULT Close() override;
    HRESULT SetLoop(bool loop) override;
    HRESULT SetLoopPoint(bool loop, uint32_t sample) override;
    HRESULT Seek(uint32_t sample) override;
    uint32_t Read(void* buffer, uint32_t bytes) override;
    const WAVEFORMATEX* GetFormat() override { return &m_output; }
    int32_t GetLength() override;
    uint32_t GetBufferSize(int32_t seconds) override;

    // For the data tool and tests: the walked file (null before Open).
    VeskWavStream* GetWavStream() const { return m_wav.Get(); }

private:
    uint32_t ReadPcm(uint8_t* out, uint32_t n);
    uint32_t ReadConverted(uint8_t* out, uint32_t n);
    bool IsIma() const;
    // The byte offset of a sample frame's block (IMA) or of the start.
    uint32_t SourceOffsetOf(uint32_t sample) const;
    // One conversion of c source bytes (0: drain the codec). Returns the
    // output bytes added to the ring, -1 on a failed call; *used gets the
    // source bytes the codec took.
    int64_t Convert(uint32_t c, uint64_t keepBytes, uint32_t* used);

    HACMSTREAM m_acm = nullptr;
    bool m_pcm = false;
    bool m_loop = false;
    uint32_t m_loopPoint = 0;
    ref_ptr<VeskWavStream> m_wav;
    const WAVEFORMATEX* m_source = nullptr;
    WAVEFORMATEX m_output{};
    ACMSTREAMHEADER m_header{};
    uint32_t m_sourceBlockSize = 0;
    std::vector<uint8_t> m_sourceBlock;
    uint32_t m_outputBlockSize = 0;
    std::vector<uint8_t> m_outputBlock;
    ref_ptr<VeskRingBuffer> m_ring;
};
