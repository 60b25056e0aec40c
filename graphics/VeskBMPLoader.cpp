// BMP reading. Only what is converted is accepted: type "BM", compression
// 0, 16, 24 or 32 bits, and every row present in the file.
#include "graphics/VeskBMPLoader.h"

#include <cstdlib>
#include <vector>

#include "storage/LittleEndian.h"

namespace {

// Holds the 14-byte file header followed by the 40-byte info header; the info fields are read
// little-endian at their own offsets plus 14.
struct BmpHeaders {
    uint8_t bytes[VeskBMPLoader::kFileHeaderSize + VeskBMPLoader::kInfoHeaderSize];
    uint32_t DataOffset() const { return GetU32(bytes + 10); }
    int32_t Width() const { return static_cast<int32_t>(GetU32(bytes + 14 + 4)); }
    int32_t Height() const { return static_cast<int32_t>(GetU32(bytes + 14 + 8)); }
    uint32_t BitCount() const { return bytes[14 + 14] | (uint32_t(bytes[14 + 15]) << 8); }
    uint32_t Compression() const { return GetU32(bytes + 14 + 16); }
};

// Reads both headers; true for a bitmap this loader converts.
bool ReadHeaders(IGStream* stream, BmpHeaders* h)
{
    // A short read means the bytes are not a bitmap.
    if (stream->Read(h->bytes, sizeof h->bytes) != sizeof h->bytes)
        return false;
    const uint32_t bits = h->BitCount();
    return h->bytes[0] == 'B' && h->bytes[1] == 'M' && h->Compression() == 0 &&
           (bits == 16 || bits == 24 || bits == 32);
}

// Writes width pixels of 4 bytes each, keeping the file's byte order. A 16-bit value puts bits 0–4
// in byte 0, bits 5–9 in byte 1 and bits 10–14 in byte 2, each scaled by 255/31, so 31 gives 255
// and 16 gives 131.
void ConvertRow(uint8_t* out, const uint8_t* in, int32_t width, uint32_t bits)
{
    for (int32_t x = 0; x < width; ++x, out += 4) {
        if (bits == 16) {
            const uint32_t v = in[2 * x] | (uint32_t(in[2 * x + 1]) << 8);
            out[0] = static_cast<uint8_t>((v & 31) * 255 / 31);
            out[1] = static_cast<uint8_t>(((v >> 5) & 31) * 255 / 31);
            out[2] = static_cast<uint8_t>(((v >> 10) & 31) * 255 / 31);
            out[3] = 0;
        } else if (bits == 24) {
            out[0] = in[3 * x];
            out[1] = in[3 * x + 1];
            out[2] = in[3 * x + 2];
            out[3] = 0;
        } else {
            out[0] = in[4 * x];
            out[1] = in[4 * x + 1];
            out[2] = in[4 * x + 2];
            out[3] = in[4 * x + 3];
        }
    }
}

} // namespace

// Puts the stream back at pos whether or not the headers pass.
HRESULT VeskBMPLoader::CanLoad(IGStream* stream)
{
    if (stream == nullptr)
        return VESK_E_FAIL;
    const uint32_t pos = stream->Tell();
    BmpHeaders h;
    const bool ok = ReadHeaders(stream, &h);
    stream->Seek(pos);
    return ok ? S_OK : VESK_E_FAIL;
}

HRESULT VeskBMPLoader::GetInfo(IGStream* stream, ImageInfo* out)
{
    if (stream == nullptr || out == nullptr)
        return VESK_E_FAIL;
    const uint32_t pos = stream->Tell();
    BmpHeaders h;
    const bool ok = ReadHeaders(stream, &h);
    stream->Seek(pos);
    if (!ok)
        return VESK_E_FAIL;
    // As stored: a top-down file reports a negative height.
    out->width = h.Width();
    out->height = h.Height();
    out->hasAlpha = h.BitCount() == 32 ? 1 : 0;
    return S_OK;
}

HRESULT VeskBMPLoader::Load(IGStream* stream, IGBg** out, int32_t dibSection)
{
    if (stream == nullptr)
        return VESK_E_FAIL;
    return LoadWithinMemory(stream, [&](uint32_t pos) { return LoadAt(stream, pos, out, dibSection); });
}

HRESULT VeskBMPLoader::LoadAt(IGStream* stream, uint32_t pos, IGBg** out, int32_t dibSection)
{
    // Every failure puts the stream back where it was when Load was called.
    auto fail = [&] {
        stream->Seek(pos);
        return VESK_E_FAIL;
    };
    BmpHeaders h;
    if (!ReadHeaders(stream, &h))
        return fail();
    const int64_t width = h.Width();
    // A negative height marks a top-down file, so rows are counted by their absolute value.
    const int64_t height = std::llabs(int64_t(h.Height()));
    const uint32_t bits = h.BitCount();
    if (!ImageSizeAllowed(width, height))
        return fail();
    // The data offset counts from pos; an offset of 40 or less leaves the stream just after the 54
    // header bytes.
    if (h.DataOffset() > kInfoHeaderSize)
        stream->Seek(pos + h.DataOffset());
    // Each row is padded to 4 bytes: 24 bits at width 5 gives 15 bytes, rounded up to 16.
    const uint64_t stride = (uint64_t(bits) * uint64_t(width) / 8 + 3) / 4 * 4;
    // Rows missing from the file would be converted from stale bytes.
    if (stride * uint64_t(height) > StreamBytesLeft(stream))
        return fail();

    ref_ptr<IGBg> image = CreateCodecImage(int32_t(width), int32_t(height), false, dibSection);
    if (!image.IsValid() || image->GetBits() == nullptr)
        return fail();
    const bool topDown = h.Height() < 0;
    const uint32_t start = stream->Tell();
    std::vector<uint8_t> row(stride);
    uint8_t* bitsOut = reinterpret_cast<uint8_t*>(image->GetBits());
    const int32_t pitch = image->GetPitch();
    for (int64_t k = 0; k < height; ++k) {
        if (stream->Read(row.data(), uint32_t(stride)) != stride)
            return fail();
        // A bottom-up file stores its last row first, so k 0 goes to y height−1.
        const int64_t y = topDown ? k : height - 1 - k;
        ConvertRow(bitsOut + y * pitch, row.data(), int32_t(width), bits);
    }
    // A top-down file is walked from its last stored row back to its
    // first, and the stream is left after that first row.
    if (topDown)
        stream->Seek(start + uint32_t(stride));
    HandOutImage(image, out);
    return S_OK;
}
