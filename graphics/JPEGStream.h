// JPEGStream: a read-only stream over the payloads of every segment of one
// marker in a JPEG file, joined in file order. The JGX loader reads the PGX
// file carried in APP3 segments through it. Every operation leaves the
// underlying stream where it found it.
#pragma once

#include <cstdint>
#include <vector>

#include "kernel/ref_ptr.h"
#include "storage/IGStream.h"

class JPEGStream final : public VeskCountWord<JPEGStream, IGStream> {
public:
    JPEGStream(IGStream* underlying, uint8_t markerByte);

    uint32_t Read(void* buffer, uint32_t count) override;
    uint32_t Write(const void*, uint32_t) override { return 0; }
    // The smaller of the request and the total length.
    uint32_t Seek(uint32_t position) override;
    uint32_t GetSize() override { return m_total; }
    uint32_t Tell() override { return m_position; }

    // Builds the segment list from the start of image up to the first scan.
    void Open(IGStream* underlying, uint8_t markerByte);

    struct Segment {
        uint32_t offset;  // of the payload in the underlying stream
        uint32_t length;
    };
    const std::vector<Segment>& GetSegmentsForTesting() const { return m_segments; }

private:
    ref_ptr<IGStream> m_stream;
    uint16_t m_marker = 0;
    uint32_t m_position = 0;
    std::vector<Segment> m_segments;
    uint32_t m_total = 0;
};
