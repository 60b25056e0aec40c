// VeskBuffer: the implementation of IGBuffer. Created only through its
// factory.
#pragma once

#include "kernel/IGBuffer.h"
#include "kernel/ref_ptr.h"

class VeskBuffer final : public VeskCounterMember<VeskBuffer, IGBuffer> {
public:
    VeskBuffer() = default;
    ~VeskBuffer() override;

    HRESULT SetSize(uint32_t size) override;
    HRESULT Resize(uint32_t size) override;
    HRESULT Free() override;
    uint8_t* GetData() override { return m_data; }
    uint32_t GetSize() override { return m_size; }

private:
    uint8_t* m_data = nullptr;
    uint32_t m_size = 0;
};

// A new empty buffer (count 1 for the caller); a pointer without object when
// the buffer class is not registered.
ref_ptr<IGBuffer> CreateBuffer();
