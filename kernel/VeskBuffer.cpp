// The memory buffer.
#include "kernel/VeskBuffer.h"

#include <algorithm>
#include <cstring>

#include "kernel/IGInterfaceMng.h"
#include "kernel/VeskClassGuids.h"

VeskBuffer::~VeskBuffer()
{
    Free();
}

HRESULT VeskBuffer::SetSize(uint32_t size)
{
    // Any old contents are discarded. The new block is uninitialised.
    Free();
    m_data = new uint8_t[size];
    m_size = size;
    return S_OK;
}

HRESULT VeskBuffer::Resize(uint32_t size)
{
    // Allocated first: when that fails the old block and size are unchanged.
    uint8_t* block = new uint8_t[size];
    // Copies min(size, m_size) bytes. Growing from 16 to 32 copies 16 and leaves 16 uninitialised.
    if (m_data != nullptr)
        std::memcpy(block, m_data, std::min(size, m_size));
    Free();
    m_data = block;
    m_size = size;
    return S_OK;
}

HRESULT VeskBuffer::Free()
{
    m_size = 0;
    // m_data is nulled after the delete, so a second Free or the destructor deletes null, which
    // does nothing.
    delete[] m_data;
    m_data = nullptr;
    return S_OK;
}

ref_ptr<IGBuffer> CreateBuffer()
{
    ref_ptr<IGBuffer> buffer;
    CreateInstance<IGBuffer>(CLSID_VeskBuffer, &buffer);
    return buffer;
}
