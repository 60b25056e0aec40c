/*
 * Owns one malloc buffer, freed by the destructor and by Alloc, Resize, Clear and CopyFrom before
 * they replace it. Alloc and Resize set only the capacity; the length changes only through Clear
 * and CopyFrom.
 */
#include "sprite/VeskData.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

VeskData::~VeskData()
{
    std::free(m_data);
}

void VeskData::Alloc(int32_t n)
{
    if (n < 0)
        return;
    std::free(m_data);
    // A request for 0 bytes still allocates one, so success leaves a buffer with capacity 0; on
    // failure there is no buffer and capacity is 0.
    m_data = static_cast<uint8_t*>(std::malloc(size_t(n) + (n == 0 ? 1 : 0)));
    m_capacity = m_data != nullptr ? n : 0;
}

void VeskData::Resize(int32_t n)
{
    if (n < 0)
        return;
    uint8_t* fresh = static_cast<uint8_t*>(std::malloc(size_t(n) + (n == 0 ? 1 : 0)));
    // When the new buffer cannot be had, the old one and its capacity stay.
    if (fresh == nullptr)
        return;
    if (m_data != nullptr) {
        std::memcpy(fresh, m_data, size_t(std::min(n, m_capacity)));
        std::free(m_data);
    }
    m_data = fresh;
    m_capacity = n;
}

void VeskData::Clear()
{
    std::free(m_data);
    m_data = nullptr;
    m_capacity = 0;
    m_length = 0;
    m_extra = 0;
}

void VeskData::CopyFrom(const VeskData& other)
{
    // Copying itself would read the buffer just freed.
    if (&other == this)
        return;
    std::free(m_data);
    m_data = nullptr;
    m_capacity = 0;
    if (other.m_capacity != 0 && other.m_data != nullptr) {
        m_data = static_cast<uint8_t*>(std::malloc(size_t(other.m_capacity)));
        if (m_data != nullptr) {
            std::memcpy(m_data, other.m_data, size_t(other.m_capacity));
            m_capacity = other.m_capacity;
        }
    }
    m_length = other.m_length;
    m_extra = other.m_extra;
}
