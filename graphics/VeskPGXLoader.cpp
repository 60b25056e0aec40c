// PGX reading and the named-buffer block reader.
#include "graphics/VeskPGXLoader.h"

#include <cctype>
#include <cstring>
#include <memory>
#include <vector>

#include "kernel/VeskBuffer.h"
#include "storage/LittleEndian.h"
#include "storage/VeskLZSS.h"
#include "storage/VeskSealStream.h"

namespace {

// LZSS produces at most 144 bytes from 17 (a flag byte and eight longest
// matches): a stream claiming more pixels than 9 x its length is damaged.
constexpr uint64_t kMaxExpansion = 9;

uint32_t ReadU32(IGStream* stream, bool* ok)
{
    uint8_t b[4];
    if (stream->Read(b, 4) != 4) {
        *ok = false;
        return 0;
    }
    return GetU32(b);
}

} // namespace

bool VeskPGXLoader::ReadHeader(IGStream* stream, uint8_t header[kHeaderSize])
{
    if (stream->Read(header, kHeaderSize) != kHeaderSize)
        return false;
    // Compared as a zero-terminated text, without regard to case.
    return header[3] == 0 && std::tolower(header[0]) == 'p' && std::tolower(header[1]) == 'g' &&
           std::tolower(header[2]) == 'x';
}

HRESULT VeskPGXLoader::CanLoad(IGStream* stream)
{
    if (stream == nullptr)
        return VESK_E_FAIL;
    const uint32_t pos = stream->Tell();
    uint8_t header[kHeaderSize];
    const bool ok = ReadHeader(stream, header);
    stream->Seek(pos);
    return ok ? S_OK : VESK_E_FAIL;
}

HRESULT VeskPGXLoader::GetInfo(IGStream* stream, ImageInfo* out)
{
    if (stream == nullptr || out == nullptr)
        return VESK_E_FAIL;
    const uint32_t pos = stream->Tell();
    uint8_t header[kHeaderSize];
    const bool ok = ReadHeader(stream, header);
    stream->Seek(pos);
    if (!ok)
        return VESK_E_FAIL;
    out->width = static_cast<int32_t>(GetU32(header + 8));
    out->height = static_cast<int32_t>(GetU32(header + 12));
    out->hasAlpha = (GetU32(header + 16) & kFlagAlpha) ? 1 : 0;
    return S_OK;
}

HRESULT VeskPGXLoader::Load(IGStream* stream, IGBg** out, int32_t dibSection)
{
    if (stream == nullptr)
        return VESK_E_FAIL;
    const uint32_t pos = stream->Tell();
    auto fail = [&] {
        stream->Seek(pos);
        return VESK_E_FAIL;
    };
    uint8_t header[kHeaderSize];
    if (!ReadHeader(stream, header))
        return fail();
    const int32_t width = static_cast<int32_t>(GetU32(header + 8));
    const int32_t height = static_cast<int32_t>(GetU32(header + 12));
    const uint32_t flags = GetU32(header + 16);
    const uint32_t length = GetU32(header + 20);
    // The header is checked against the bytes present before any memory is
    // given to it.
    if (!ImageSizeAllowed(width, height) || length > StreamBytesLeft(stream))
        return fail();
    const uint64_t pixelBytes = uint64_t(width) * uint64_t(height) * 4;
    if (pixelBytes > kMaxExpansion * uint64_t(length))
        return fail();

    ref_ptr<IGBg> image = CreateCodecImage(width, height, (flags & kFlagAlpha) != 0, dibSection);
    if (!image.IsValid() || image->GetBits() == nullptr)
        return fail();
    // A block that does not load would leave the stream inside it, and the
    // pixels would be read from the wrong place.
    if ((flags & kFlagNamedBuffers) != 0 && FAILED(ReadNamedBuffers(image.Get(), stream)))
        return fail();
    if (length > StreamBytesLeft(stream))
        return fail();

    std::vector<uint8_t> packed(length);
    if (length > 0 && stream->Read(packed.data(), length) != length)
        return fail();
    // The stored stream starts with random bytes; the real ones are in the
    // header. A stream shorter than four bytes keeps only that many.
    std::memcpy(packed.data(), header + 4, length < 4 ? length : 4);
    auto lzss = std::make_unique<VeskLZSS>();
    uint8_t* bits = reinterpret_cast<uint8_t*>(image->GetBits());
    if (lzss->DecodeToLength(packed.data(), length, &bits, static_cast<uint32_t>(pixelBytes), false) !=
        VeskLZSS::kOk)
        return fail();
    HandOutImage(image, out);
    return S_OK;
}

HRESULT VeskPGXLoader::ReadNamedBuffers(IGBg* image, IGStream* stream)
{
    image->ClearNamedBuffers();
    ref_ptr<VeskSealStream> seal(new VeskSealStream());
    if (!seal->Load(stream))
        return VESK_E_FAIL;
    seal->Seek(0);
    bool ok = true;
    const uint32_t count = ReadU32(seal.Get(), &ok);
    // Every entry takes at least eight bytes: a count beyond that is damage.
    if (!ok || uint64_t(count) * 8 > StreamBytesLeft(seal.Get()))
        return VESK_E_FAIL;
    struct Entry {
        std::string name;
        ref_ptr<IGBuffer> data;
    };
    std::vector<Entry> entries;
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t nameLength = ReadU32(seal.Get(), &ok);
        if (!ok || nameLength > StreamBytesLeft(seal.Get()))
            return VESK_E_FAIL;
        std::string name(nameLength, '\0');
        if (nameLength > 0 && seal->Read(name.data(), nameLength) != nameLength)
            return VESK_E_FAIL;
        // The name is a zero-terminated text: it ends at its first zero.
        name.resize(std::strlen(name.c_str()));
        const uint32_t dataLength = ReadU32(seal.Get(), &ok);
        if (!ok || dataLength > StreamBytesLeft(seal.Get()))
            return VESK_E_FAIL;
        ref_ptr<IGBuffer> buffer = CreateBuffer();
        if (!buffer.IsValid())
            return VESK_E_FAIL;
        buffer->SetSize(dataLength);
        if (dataLength > 0 && seal->Read(buffer->GetData(), dataLength) != dataLength)
            return VESK_E_FAIL;
        entries.push_back({std::move(name), buffer});
    }
    for (const Entry& e : entries)
        image->SetNamedBuffer(e.name.c_str(), e.data.Get());
    return S_OK;
}
