// A read-only stream whose size is a claim: it holds the bytes it was made
// with, while GetSize reports whatever the test says, as an archive entry
// does whose descriptor was changed. Reads end where the real bytes end.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "storage/IGStream.h"

class LyingStream final : public VeskCounterMember<LyingStream, IGStream> {
public:
    LyingStream(std::vector<uint8_t> bytes, uint32_t claimedSize) : m_bytes(std::move(bytes)), m_claimed(claimedSize)
    {
    }

    uint32_t Read(void* buffer, uint32_t count) override
    {
        const uint32_t left = m_position < m_bytes.size() ? uint32_t(m_bytes.size() - m_position) : 0;
        const uint32_t n = std::min(count, left);
        if (n > 0)
            std::memcpy(buffer, m_bytes.data() + m_position, n);
        m_position += n;
        return n;
    }
    uint32_t Write(const void*, uint32_t) override { return 0; }
    uint32_t Seek(uint32_t position) override
    {
        m_position = position;
        return 0;
    }
    uint32_t GetSize() override { return m_claimed; }
    uint32_t Tell() override { return m_position; }

private:
    std::vector<uint8_t> m_bytes;
    uint32_t m_claimed;
    uint32_t m_position = 0;
};
