// VeskData: a small growable byte buffer (data, capacity, length and one
// further number that copies carry along). VeskString keeps a NUL-terminated
// text in it; the sprites format CDB paths with it.
#pragma once

#include <cstdint>

class VeskData {
public:
    VeskData() = default;
    virtual ~VeskData();
    VeskData(const VeskData&) = delete;
    VeskData& operator=(const VeskData&) = delete;

    // Drops the old buffer and allocates n bytes (content undefined); a
    // negative n is refused and changes nothing.
    virtual void Alloc(int32_t n);
    // n bytes keeping the first min(n, capacity); a negative n is refused.
    virtual void Resize(int32_t n);
    // No buffer; every number 0.
    virtual void Clear();
    // A copy of other's buffer and numbers; copying itself changes nothing.
    virtual void CopyFrom(const VeskData& other);

    uint8_t* GetData() const { return m_data; }
    int32_t GetCapacity() const { return m_capacity; }
    int32_t GetLength() const { return m_length; }
    int32_t GetExtra() const { return m_extra; }
    void SetExtra(int32_t value) { m_extra = value; }

protected:
    uint8_t* m_data = nullptr;
    int32_t m_capacity = 0;
    int32_t m_length = 0;
    int32_t m_extra = 0;
};
