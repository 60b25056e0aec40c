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
    return LoadWithinMemory(stream, [&](uint32_t pos) { return LoadAt(stream, pos, out, dibSection); });
}

HRESULT VeskPGXLoader::LoadAt(IGStream* stream, uint32_t pos, IGBg** out, int32_t dibSection)
{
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
    // The pixels come from `length` bytes of LZSS: a header claiming more
    // than those can decode to is damaged.
    const uint64_t pixelBytes = uint64_t(width) * uint64_t(height) * 4;
    if (pixelBytes > VeskLZSS::MostDecoded(length))
        return fail();
    // Nor may it claim more than the pixels can need: no decode to them
    // uses more, and a file of gigabytes behind a small picture's header
    // would otherwise be read whole.
    if (length > VeskLZSS::MostStored(pixelBytes))
        return fail();

    // A block that does not load would leave the stream inside it, and the
    // pixels would be read from the wrong place.
    ref_ptr<VeskSealStream> block;
    if ((flags & kFlagNamedBuffers) != 0) {
        block = ref_ptr<VeskSealStream>(new VeskSealStream());
        if (!block->Load(stream, kMaxNamedBufferBytes))
            return fail();
    }
    if (length > StreamBytesLeft(stream))
        return fail();
    // Read in pieces, and before the picture is made: the stream's own size
    // may be a claim as well, and the picture's memory is given only once
    // the bytes it comes from are there.
    std::vector<uint8_t> packed;
    if (ReadClaimedBytes(stream, length, &packed) != length)
        return fail();

    ref_ptr<IGBg> image = CreateCodecImage(width, height, (flags & kFlagAlpha) != 0, dibSection);
    if (!image.IsValid() || image->GetBits() == nullptr)
        return fail();
    if (block.IsValid() && FAILED(ApplyNamedBuffers(image.Get(), block.Get())))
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
    if (!seal->Load(stream, kMaxNamedBufferBytes))
        return VESK_E_FAIL;
    return ApplyNamedBuffers(image, seal.Get());
}

HRESULT VeskPGXLoader::ApplyNamedBuffers(IGBg* image, VeskSealStream* seal)
{
    image->ClearNamedBuffers();
    seal->Seek(0);
    bool ok = true;
    const uint32_t count = ReadU32(seal, &ok);
    // Every entry takes at least eight bytes: a count beyond that is damage.
    if (!ok || uint64_t(count) * 8 > StreamBytesLeft(seal))
        return VESK_E_FAIL;
    struct Entry {
        std::string name;
        ref_ptr<IGBuffer> data;
    };
    std::vector<Entry> entries;
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t nameLength = ReadU32(seal, &ok);
        if (!ok || nameLength > StreamBytesLeft(seal))
            return VESK_E_FAIL;
        std::string name(nameLength, '\0');
        if (nameLength > 0 && seal->Read(name.data(), nameLength) != nameLength)
            return VESK_E_FAIL;
        // The name is a zero-terminated text: it ends at its first zero.
        name.resize(std::strlen(name.c_str()));
        const uint32_t dataLength = ReadU32(seal, &ok);
        if (!ok || dataLength > StreamBytesLeft(seal))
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
