// PGX writing and the named-buffer block writer.
#include "graphics/VeskPGXSaver.h"

#include <cstring>
#include <memory>
#include <vector>

#include "graphics/VeskPGXLoader.h"
#include "platform/CrtRand.h"
#include "storage/LittleEndian.h"
#include "storage/VeskLZSS.h"
#include "storage/VeskMemStream.h"
#include "storage/VeskSealStream.h"

namespace {

// Stores value as four little-endian bytes and writes them in one call; the result is true only
// when the stream took all four.
bool WriteU32(IGStream* stream, uint32_t value)
{
    uint8_t b[4];
    PutU32(b, value);
    return stream->Write(b, 4) == 4;
}

} // namespace

// Writes the 32-byte header, then the sealed named-buffer block when the image has named buffers,
// then the LZSS pixel stream, which is the order the loader reads them in; success returns 1
// rather than S_OK.
HRESULT VeskPGXSaver::Save(IGStream* stream, IGBg* image)
{
    if (stream == nullptr || image == nullptr)
        return VESK_E_FAIL;
    const RECT* rect = image->GetRect();
    // Width and height are kept in 64 bits so that the byte count below is checked before it is
    // narrowed: 65536 x 16384 x 4 is 2^32, above 0xFFFFFFFF, and is refused.
    const int64_t width = rect->right - rect->left;
    const int64_t height = rect->bottom - rect->top;
    // An image without pixels has nothing to write.
    if (image->GetBits() == nullptr || width < 1 || height < 1 || width * height * 4 > 0xFFFFFFFFll)
        return VESK_E_FAIL;
    int32_t bufferCount = 0;
    image->GetNamedBufferCount(&bufferCount);
    uint32_t flags = image->HasAlpha() ? VeskPGXLoader::kFlagAlpha : 0;
    if (bufferCount > 0)
        flags |= VeskPGXLoader::kFlagNamedBuffers;

    const uint32_t n = static_cast<uint32_t>(width * height * 4);
    auto lzss = std::make_unique<VeskLZSS>();
    uint8_t* packed = nullptr;
    uint32_t packedLength = 0;
    const int32_t r =
        lzss->Encode(reinterpret_cast<const uint8_t*>(image->GetBits()), &packed, n, &packedLength, true);
    // owner frees the encoder's output on every return below, including when the encoding failed.
    std::unique_ptr<uint8_t[]> owner(packed);
    if (r != VeskLZSS::kOk)
        return VESK_E_FAIL;

    // Header layout: bytes 0 to 3 the magic, 4 to 7 the real first packed bytes, 8 the width, 12
    // the height, 16 the flags, 20 the packed length, 24 to 31 left zero.
    uint8_t header[VeskPGXLoader::kHeaderSize] = {'P', 'G', 'X', 0};
    // All-zero images of up to four pixels encode to fewer than four bytes:
    // only those are kept, the rest of the field stays 0.
    const uint32_t kept = packedLength < 4 ? packedLength : 4;
    std::memcpy(header + 4, packed, kept);
    PutU32(header + 8, static_cast<uint32_t>(width));
    PutU32(header + 12, static_cast<uint32_t>(height));
    PutU32(header + 16, flags);
    PutU32(header + 20, packedLength);
    // Four random values are drawn on every save, even when fewer than four bytes are overwritten,
    // so each save advances CrtRand by the same amount; the real bytes are already in the header.
    for (uint32_t i = 0; i < 4; ++i) {
        const uint8_t noise = static_cast<uint8_t>(CrtRand() % 256);
        if (i < kept)
            packed[i] = noise;
    }

    if (stream->Write(header, sizeof header) != sizeof header)
        return VESK_E_FAIL;
    // The flag is set only when bufferCount was above zero, so an image without named buffers
    // writes no block.
    if ((flags & VeskPGXLoader::kFlagNamedBuffers) != 0 && FAILED(WriteNamedBuffers(stream, image)))
        return VESK_E_FAIL;
    return stream->Write(packed, packedLength) == packedLength ? 1 : VESK_E_FAIL;
}

// The unsealed block is a count, then for each entry a name length, the name bytes without a
// terminator, a data length and the data bytes, all as 32-bit little-endian lengths.
HRESULT VeskPGXSaver::WriteNamedBuffers(IGStream* stream, IGBg* image)
{
    ref_ptr<VeskSealStream> seal(new VeskSealStream());
    int32_t count = 0;
    image->GetNamedBufferCount(&count);
    WriteU32(seal.Get(), static_cast<uint32_t>(count));
    for (int32_t i = 0; i < count; ++i) {
        ref_ptr<IGBuffer> name, data;
        if (FAILED(image->GetNamedBufferAt(i, name.ReleaseAndGetAddressOf(), data.ReleaseAndGetAddressOf())))
            return VESK_E_FAIL;
        // A missing buffer or a null data pointer gives an empty name; strnlen stops at the
        // buffer's size, so a name buffer "ab\0cd" of size 5 is written with length 2.
        const char* text = name.IsValid() && name->GetData() ? reinterpret_cast<const char*>(name->GetData()) : "";
        const uint32_t nameLength = static_cast<uint32_t>(strnlen(text, name.IsValid() ? name->GetSize() : 0));
        WriteU32(seal.Get(), nameLength);
        seal->Write(text, nameLength);
        const uint32_t dataLength = data.IsValid() ? data->GetSize() : 0;
        WriteU32(seal.Get(), dataLength);
        if (dataLength > 0)
            seal->Write(data->GetData(), dataLength);
    }
    // Sealed into memory first, so that a short write to the target shows.
    ref_ptr<VeskMemStream> block(new VeskMemStream());
    // Save reports failure as zero or below, and then nothing reaches the target stream.
    if (seal->Save(block.Get()) <= 0)
        return VESK_E_FAIL;
    const uint32_t size = block->GetSize();
    // The whole sealed block is copied out of memory and written in one call, so the size
    // comparison covers the entire block.
    std::vector<uint8_t> bytes(size);
    block->Seek(0);
    block->Read(bytes.data(), size);
    return stream->Write(bytes.data(), size) == size ? S_OK : VESK_E_FAIL;
}
