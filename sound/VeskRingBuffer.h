// VeskRingBuffer: converted PCM held between two conversions of the
// decoder.
#pragma once

#include <cstdint>
#include <vector>

#include "kernel/VeskObject.h"

class VeskRingBuffer : public VeskObject {
public:
    explicit VeskRingBuffer(int32_t capacity);
    // Bytes taken (at most the free room); 0 and an error box when full.
    int32_t AddData(const void* data, int32_t n);
    // Bytes given (at most the bytes held).
    int32_t GetData(void* out, int32_t n);
    // Empty again, storage zeroed.
    void Reset();
    int32_t GetCount() const { return m_count; }
    int32_t GetCapacity() const { return m_capacity; }

private:
    int32_t m_capacity;
    int32_t m_read = 0;
    int32_t m_count = 0;
    std::vector<uint8_t> m_storage;
};
