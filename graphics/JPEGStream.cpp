// The segment scan and the joined read of JPEGStream.
#include "graphics/JPEGStream.h"

namespace {

// Reads two bytes as a big-endian value: bytes FF D8 give 0xFFD8. On a short read it returns false
// and leaves out unchanged.
bool ReadU16BE(IGStream* stream, uint32_t* out)
{
    uint8_t b[2];
    if (stream->Read(b, 2) != 2)
        return false;
    *out = (uint32_t(b[0]) << 8) | b[1];
    return true;
}

} // namespace

JPEGStream::JPEGStream(IGStream* underlying, uint8_t markerByte)
{
    Open(underlying, markerByte);
}

void JPEGStream::Open(IGStream* underlying, uint8_t markerByte)
{
    m_stream = ref_ptr<IGStream>(underlying);
    // The wanted marker: markerByte 0xE2 gives 0xFFE2.
    m_marker = static_cast<uint16_t>(0xFF00 | markerByte);
    m_position = 0;
    m_segments.clear();
    m_total = 0;
    if (underlying == nullptr)
        return;
    const uint32_t start = underlying->Tell();
    uint32_t code = 0;
    // Only data starting with 0xFFD8 is scanned; anything else leaves no segments, so Read returns
    // 0.
    if (ReadU16BE(underlying, &code) && code == 0xFFD8) {
        for (;;) {
            // The scan ends at 0xFFDA or at the end of the data.
            if (!ReadU16BE(underlying, &code) || code == 0xFFDA)
                break;
            uint32_t length = 0;
            // A length below 2 (the length field itself) would step back
            // or wrap: the scan ends there.
            if (!ReadU16BE(underlying, &length) || length < 2)
                break;
            // The length counts its own two bytes, so a length of 10 means 8 payload bytes
            // starting at the current position.
            const uint32_t payload = length - 2;
            const uint32_t at = underlying->Tell();
            if (code == m_marker) {
                // The joined total is 32-bit, so a segment that would carry it past 0xFFFFFFFF
                // ends the scan.
                if (uint64_t(m_total) + payload > 0xFFFFFFFFu)
                    break;
                m_segments.push_back({at, payload});
                m_total += payload;
            }
            underlying->Seek(at + payload);
            // If the stream cannot reach the end of the payload, the data is cut short and the
            // scan stops.
            if (underlying->Tell() != at + payload)
                break;
        }
    }
    // Puts the underlying stream back where the scan began.
    underlying->Seek(start);
}

uint32_t JPEGStream::Seek(uint32_t position)
{
    // Clamps to the joined length: with a total of 100, Seek(150) gives 100.
    m_position = position < m_total ? position : m_total;
    return m_position;
}

uint32_t JPEGStream::Read(void* buffer, uint32_t count)
{
    if (!m_stream.IsValid() || m_segments.empty() || m_position >= m_total)
        return 0;
    IGStream* under = m_stream.Get();
    // The underlying stream's position is saved and put back at the end, so its users see no
    // movement.
    const uint32_t saved = under->Tell();
    size_t index = 0;
    uint32_t end = 0;
    // Finds the segment that holds m_position. With segments of 8 and 5 bytes and position 10,
    // this gives index 1, end 8 and offset 2.
    for (; index < m_segments.size(); ++index) {
        if (end + m_segments[index].length > m_position)
            break;
        end += m_segments[index].length;
    }
    uint32_t offset = m_position - end;
    uint8_t* out = static_cast<uint8_t*>(buffer);
    uint32_t done = 0;
    while (done < count && index < m_segments.size()) {
        const Segment& s = m_segments[index];
        uint32_t want = s.length - offset;
        if (want > count - done)
            want = count - done;
        under->Seek(s.offset + offset);
        const uint32_t got = under->Read(out + done, want);
        done += got;
        m_position += got;
        // A short read (a cut file) ends the read: the next segment is not
        // spliced on in place of the missing bytes.
        if (got < want)
            break;
        ++index;
        // Every segment after the first is read from its start.
        offset = 0;
    }
    under->Seek(saved);
    return done;
}
