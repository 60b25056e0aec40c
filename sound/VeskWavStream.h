// VeskWavStream: a RIFF WAVE file walked once (format record, data chunk,
// fact count, cues and their labels), then presented as a stream over the
// body of its "data" chunk. Used by the decoder.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "kernel/ref_ptr.h"
#include "platform/DirectSound.h"
#include "storage/IGStream.h"

class VeskWavStream : public VeskCountWord<VeskWavStream, IGStream> {
public:
    // Reads at most the rest of the data chunk.
    uint32_t Read(void* buffer, uint32_t count) override;
    uint32_t Write(const void*, uint32_t) override { return 0; }
    // Within the data chunk; the source's own result.
    uint32_t Seek(uint32_t position) override;
    uint32_t GetSize() override { return m_dataSize; }
    uint32_t Tell() override { return m_readPosition; }

    // 1 when the walk completed, 0 when it stopped early (what was read
    // so far is kept).
    int32_t Parse(IGStream* stream);
    // A named cue's sample position, or 0xFFFFFFFF.
    uint32_t GetCue(const std::string& name) const;

    // The format record (with its extra bytes after the first 18), or null.
    const WAVEFORMATEX* GetFormat() const { return m_format.empty() ? nullptr : m_format.data(); }
    // The bytes of the record (at least 18 when there is one).
    uint32_t GetFormatBytes() const { return m_formatBytes; }
    // IMA ADPCM's samples per block: the record's first extra word.
    uint32_t GetSamplesPerBlock() const;
    uint32_t GetDataOffset() const { return m_dataOffset; }
    bool HasFact() const { return m_factSeen; }
    uint32_t GetFactCount() const { return m_factCount; }
    const std::map<std::string, uint32_t>& GetCues() const { return m_cues; }
    // Drops the source and the format record.
    void ReleaseSource();
    // Shortens the data to whole frames of frameBytes (PCM): a partial
    // frame at the end would be played as part of the next one.
    void KeepWholeFrames(uint32_t frameBytes);

private:
    bool ReadAt(uint64_t position, void* buffer, uint32_t count);

    std::map<std::string, uint32_t> m_cues;
    std::vector<WAVEFORMATEX> m_format; // whole records, the extra bytes in the later ones
    uint32_t m_formatBytes = 0;
    ref_ptr<IGStream> m_source;
    uint32_t m_readPosition = 0;
    uint32_t m_dataOffset = 0;
    uint32_t m_dataSize = 0;
    uint32_t m_factCount = 0;
    bool m_factSeen = false;
};
