/*
 * Keeps bytes in a fixed circular store: writes land just past the held bytes, at (m_read +
 * m_count) modulo capacity, and reads start at m_read, both wrapping to the storage start.
 */
#include "sound/VeskRingBuffer.h"

#include <algorithm>
#include <cstring>

#include "kernel/VeskGlobals.h"

VeskRingBuffer::VeskRingBuffer(int32_t capacity)
    : m_capacity(std::max(capacity, 0)), m_storage(size_t(std::max(capacity, 0)), 0)
{
}

int32_t VeskRingBuffer::AddData(const void* data, int32_t n)
{
    const int32_t room = m_capacity - m_count;
    if (room < 1) {
        ReportError(GlobalErrorReporter, "VeskRingBuffer::AddData :Buffer Overflow");
        return 0;
    }
    const int32_t take = std::clamp(n, 0, room);
    const auto* from = static_cast<const uint8_t*>(data);
    int32_t done = 0;
    while (done < take) {
        const int32_t at = int32_t((int64_t(m_read) + m_count) % m_capacity);
        // Copies up to the storage end, then wraps: with capacity 8, read 6 and count 1, adding 4
        // bytes puts 1 at index 7 and 3 at index 0.
        const int32_t piece = std::min(take - done, m_capacity - at);
        std::memcpy(m_storage.data() + at, from + done, size_t(piece));
        done += piece;
        m_count += piece;
    }
    return take;
}

int32_t VeskRingBuffer::GetData(void* out, int32_t n)
{
    const int32_t give = std::clamp(n, 0, m_count);
    auto* to = static_cast<uint8_t*>(out);
    int32_t done = 0;
    while (done < give) {
        const int32_t piece = std::min(give - done, m_capacity - m_read);
        std::memcpy(to + done, m_storage.data() + m_read, size_t(piece));
        done += piece;
        m_count -= piece;
        m_read = (m_read + piece) % m_capacity;
    }
    return give;
}

void VeskRingBuffer::Reset()
{
    m_read = 0;
    m_count = 0;
    std::fill(m_storage.begin(), m_storage.end(), 0);
}
