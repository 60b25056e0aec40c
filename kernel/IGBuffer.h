// IGBuffer: the engine's counted block of bytes, with an exact size and no
// spare capacity. Made through the interface manager (class GUID of
// VeskBuffer), usually with CreateBuffer().
#pragma once

#include <cstdint>

#include "kernel/IUnknown.h"

struct IGBuffer : IUnknown {
    // Drops the contents and gives the buffer a new block of exactly size
    // bytes (not initialised). 0.
    virtual HRESULT SetSize(uint32_t size) = 0;
    // A new block of exactly size bytes keeping the first min(size, old size)
    // bytes; always a new block. 0.
    virtual HRESULT Resize(uint32_t size) = 0;
    // Releases the block: size 0, data null. 0.
    virtual HRESULT Free() = 0;
    // The first byte, or null while the buffer has no block.
    virtual uint8_t* GetData() = 0;
    virtual uint32_t GetSize() = 0;
    virtual ~IGBuffer() = default;
};
