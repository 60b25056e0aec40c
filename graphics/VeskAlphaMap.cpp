// Alpha maps: luminance, and the "AMAP" file.
#include "graphics/VeskAlphaMap.h"

#include <cstring>
#include <vector>

#include "graphics/ImageCodecCommon.h"
#include "storage/LittleEndian.h"
#include "storage/VeskLZSS.h"

namespace {

constexpr uint32_t kMaxSide = 65535;  // the header keeps 16 bits a side

} // namespace

HRESULT VeskAlphaMap::Create(int32_t width, int32_t height)
{
    Free();
    if (width < 0 || height < 0 || int64_t(width) * height > kImageMaxPixels * 4)
        return VESK_E_FAIL;
    const size_t n = size_t(width) * size_t(height);
    m_bits.reset(new uint8_t[n > 0 ? n : 1]());
    m_size = {width, height};
    m_pitch = width;
    return S_OK;
}

HRESULT VeskAlphaMap::CreateFromImage(IGBg* image)
{
    Free();
    if (image == nullptr)
        return VESK_E_FAIL;
    int32_t width = 0, height = 0;
    image->GetSize(&width, &height);
    if (FAILED(Create(width, height)))
        return VESK_E_FAIL;
    const uint8_t* src = reinterpret_cast<const uint8_t*>(image->GetBits());
    if (src == nullptr)
        return S_OK;
    const bool alpha = image->HasAlpha();
    const int32_t pitch = image->GetPitch();
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t* p = src + size_t(y) * size_t(pitch);
        uint8_t* out = m_bits.get() + size_t(y) * size_t(m_pitch);
        for (int32_t x = 0; x < width; ++x, p += 4) {
            const uint32_t l = uint32_t(p[1]) * 600 + uint32_t(p[2]) * 306 + uint32_t(p[0]) * 117;
            out[x] = uint8_t(alpha ? (l * p[3]) >> 18 : l >> 10);
        }
    }
    return S_OK;
}

HRESULT VeskAlphaMap::Free()
{
    m_bits.reset();
    m_size = {0, 0};
    m_pitch = 0;
    return S_OK;
}

HRESULT VeskAlphaMap::Clear()
{
    if (m_bits)
        std::memset(m_bits.get(), 0, size_t(m_pitch) * size_t(m_size.cy));
    return S_OK;
}

HRESULT VeskAlphaMap::Save(IGStream* stream)
{
    // The header keeps 16 bits per side, and an empty map has nothing to
    // compress: both are refused rather than written wrong.
    if (stream == nullptr || !m_bits || m_size.cx < 1 || m_size.cy < 1 || uint32_t(m_size.cx) > kMaxSide ||
        uint32_t(m_size.cy) > kMaxSide)
        return VESK_E_FAIL;
    const uint32_t n = uint32_t(m_pitch) * uint32_t(m_size.cy);
    auto lzss = std::make_unique<VeskLZSS>();
    uint8_t* packed = nullptr;
    uint32_t capacity = 0;
    // The bounded encoder: a one-byte map compresses to two bytes, which
    // the plain encoder counts as a failure.
    if (lzss->EncodeBounded(m_bits.get(), n, &packed, &capacity, true) != VeskLZSS::kOk)
        return VESK_E_FAIL;
    std::unique_ptr<uint8_t[]> owner(packed);
    uint8_t header[kHeaderSize] = {'A', 'M', 'A', 'P'};
    PutU16(header + 4, uint16_t(m_size.cx));
    PutU16(header + 6, uint16_t(m_size.cy));
    PutU16(header + 8, 8);
    PutU32(header + 12, capacity);
    PutU32(header + 16, n);
    if (stream->Write(header, kHeaderSize) != kHeaderSize)
        return VESK_E_FAIL;
    return stream->Write(packed, capacity) == capacity ? S_OK : VESK_E_FAIL;
}

HRESULT VeskAlphaMap::Load(IGStream* stream)
{
    if (stream == nullptr)
        return VESK_E_FAIL;
    uint8_t header[kHeaderSize];
    if (stream->Read(header, kHeaderSize) != kHeaderSize || std::memcmp(header, "AMAP", 4) != 0)
        return VESK_E_FAIL;
    const uint32_t width = GetU16(header + 4);
    const uint32_t height = GetU16(header + 6);
    const uint32_t packedSize = GetU32(header + 12);
    const uint32_t statedSize = GetU32(header + 16);
    const uint64_t pixels = uint64_t(width) * height;
    // Both sizes are checked against the bytes present and the map's size
    // before anything is allocated for them: a map no larger than Create
    // makes, whose packed bytes could all decode to it (a file of
    // gigabytes behind a small map's header is not read).
    if (pixels == 0 || pixels > uint64_t(kImageMaxPixels) * 4 || packedSize == 0 ||
        packedSize > StreamBytesLeft(stream) || pixels > 9 * uint64_t(packedSize) ||
        packedSize > VeskLZSS::MostStored(pixels) ||
        (statedSize != 0 && statedSize != pixels))
        return VESK_E_FAIL;
    std::vector<uint8_t> packed(packedSize);
    if (stream->Read(packed.data(), packedSize) != packedSize)
        return VESK_E_FAIL;
    auto lzss = std::make_unique<VeskLZSS>();
    if (lzss->DecodedSize(packed.data(), packedSize) != pixels)
        return VESK_E_FAIL;
    std::vector<uint8_t> decoded(pixels);
    uint8_t* out = decoded.data();
    if (lzss->DecodeToLength(packed.data(), packedSize, &out, uint32_t(pixels), false) != VeskLZSS::kOk)
        return VESK_E_FAIL;
    if (FAILED(Create(int32_t(width), int32_t(height))))
        return VESK_E_FAIL;
    std::memcpy(m_bits.get(), decoded.data(), decoded.size());
    return S_OK;
}

bool VeskAlphaMap::CanLoad(IGStream* stream)
{
    if (stream == nullptr)
        return false;
    const uint32_t pos = stream->Tell();
    uint8_t header[kHeaderSize];
    const bool ok = stream->Read(header, kHeaderSize) == kHeaderSize && std::memcmp(header, "AMAP", 4) == 0;
    stream->Seek(pos);
    return ok;
}
