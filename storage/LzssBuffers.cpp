// Whole-buffer LZSS helpers.
#include "storage/LzssBuffers.h"

#include <new>

#include "kernel/VeskBuffer.h"
#include "storage/VeskLZSS.h"

ref_ptr<IGBuffer> LzssCompressToBuffer(const uint8_t* data, uint32_t size)
{
    VeskLZSS codec;
    // Null or empty input skips the dry run, and the caller then gets an empty buffer.
    const uint32_t encoded = (data && size) ? codec.EncodedSize(data, size) : 0;
    ref_ptr<IGBuffer> buffer = CreateBuffer();
    if (!buffer.IsValid() || FAILED(buffer->SetSize(encoded)))
        return ref_ptr<IGBuffer>();
    if (encoded == 0)
        return buffer;
    uint8_t* out = buffer->GetData();
    uint32_t capacity = encoded;
    // The bounded encode has to fill exactly the size the dry run gave; any other result or length
    // returns no object.
    if (codec.EncodeBounded(data, size, &out, &capacity, false) != VeskLZSS::kOk || capacity != encoded)
        return ref_ptr<IGBuffer>();
    return buffer;
}

ref_ptr<IGBuffer> LzssDecompressToBuffer(const uint8_t* data, uint32_t size, uint32_t decodedSize)
{
    if (!data || size == 0)
        return ref_ptr<IGBuffer>();
    VeskLZSS codec;
    if (decodedSize == 0)
        decodedSize = codec.DecodedSize(data, size);
    // A length the data cannot decode to gets no memory.
    if (decodedSize == 0 || decodedSize > VeskLZSS::MostDecoded(size))
        return ref_ptr<IGBuffer>();
    ref_ptr<IGBuffer> buffer = CreateBuffer();
    // SetSize may throw std::bad_alloc for a large length; that case returns no object, the same
    // as a plain failure.
    try {
        if (!buffer.IsValid() || FAILED(buffer->SetSize(decodedSize)))
            return ref_ptr<IGBuffer>();
    } catch (const std::bad_alloc&) {
        return ref_ptr<IGBuffer>();
    }
    uint8_t* out = buffer->GetData();
    // Decode receives the buffer size as its limit and writes back the bytes it actually produced.
    uint32_t produced = decodedSize;
    if (codec.Decode(data, size, &out, &produced, false) != VeskLZSS::kOk)
        return ref_ptr<IGBuffer>();
    // Example: decodedSize 100 with data that decodes to 60 bytes leaves a 60-byte buffer.
    if (produced != decodedSize)
        buffer->Resize(produced);
    return buffer;
}
