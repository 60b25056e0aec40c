// PNG reading: libpng gives B, G, R, A (or a filler) per pixel straight into
// the image's rows; grey rows without alpha are widened here.
#include "graphics/VeskPNGLoader.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "graphics/VeskPGXLoader.h"
#include "kernel/VeskBuffer.h"
#include "platform/PngCodec.h"

namespace {

constexpr int kColourPalette = 3;
constexpr int kColourAlphaBit = 4;

// Deflate spends at least two bits on a copy of 258 bytes, so n bytes of
// a file inflate to at most 1032 n bytes of rows. A header claiming rows
// the file cannot hold belongs to a file cut short: its image is not made.
constexpr uint64_t kMostInflatedPerByte = 1032;

bool HoldsPicture(const PngHeader& header, uint32_t bytes)
{
    static constexpr uint64_t kChannels[7] = {1, 0, 3, 1, 2, 0, 4};
    const uint64_t channels = header.colourType >= 0 && header.colourType < 7 ? kChannels[header.colourType] : 4;
    const uint64_t bits = uint64_t(header.width) * header.height * channels * uint64_t(std::max(header.bitDepth, 1));
    return bits / 8 <= kMostInflatedPerByte * bytes;
}

// The read function's side: a short read fails the decoding.
class PngReadCallback final : public PngByteSource {
public:
    explicit PngReadCallback(IGStream* stream) : m_stream(stream) {}
    size_t Read(uint8_t* buffer, size_t count) override
    {
        if (count > 0xFFFFFFFFu)
            return 0;
        return m_stream->Read(buffer, static_cast<uint32_t>(count));
    }

private:
    IGStream* m_stream;
};

bool ReadHeader(IGStream* stream, PngHeader* header)
{
    PngReadCallback reader(stream);
    // The header alone: no private chunk is kept.
    PngDecoder decoder(&reader, 0);
    return decoder.Created() && decoder.ReadInfo(header);
}

} // namespace

bool VeskPNGLoader::CheckSignature(IGStream* stream)
{
    uint8_t sig[8];
    return stream->Read(sig, 8) == 8 && PngDecoder::CheckSignature(sig);
}

HRESULT VeskPNGLoader::CanLoad(IGStream* stream)
{
    if (stream == nullptr)
        return VESK_E_FAIL;
    const uint32_t pos = stream->Tell();
    bool ok = CheckSignature(stream);
    if (ok) {
        stream->Seek(pos);
        PngHeader header;
        ok = ReadHeader(stream, &header);
    }
    stream->Seek(pos);
    return ok ? S_OK : VESK_E_FAIL;
}

HRESULT VeskPNGLoader::GetInfo(IGStream* stream, ImageInfo* out)
{
    if (stream == nullptr || out == nullptr)
        return VESK_E_FAIL;
    const uint32_t pos = stream->Tell();
    PngHeader header;
    const bool ok = ReadHeader(stream, &header);
    stream->Seek(pos);
    if (!ok)
        return VESK_E_FAIL;
    out->width = static_cast<int32_t>(header.width);
    out->height = static_cast<int32_t>(header.height);
    out->hasAlpha = (header.colourType & kColourAlphaBit) ? 1 : 0;
    return S_OK;
}

HRESULT VeskPNGLoader::Load(IGStream* stream, IGBg** out, int32_t dibSection)
{
    if (stream == nullptr)
        return VESK_E_FAIL;
    const uint32_t pos = stream->Tell();
    const std::vector<MarkupTag> tags = ParseTagList(m_options.c_str());
    const std::string alphaOption = OptionValue(LastOptionTag(tags, "png"), "alpha");

    HRESULT result = VESK_E_FAIL;
    const uint32_t bytes = StreamBytesLeft(stream);
    try {
        PngReadCallback reader(stream);
        // The private chunks become the picture's named buffers, held to
        // the bound of a PGX file's.
        PngDecoder decoder(&reader, VeskPGXLoader::kMaxNamedBufferBytes);
        PngHeader header;
        if (decoder.Created() && decoder.ReadInfo(&header) && ImageSizeAllowed(header.width, header.height) &&
            HoldsPicture(header, bytes)) {
            const bool hasTransparency = header.transparencyEntries > 0;
            bool alpha = (header.colourType & kColourAlphaBit) != 0 || hasTransparency;
            if (alphaOption == "enable")
                alpha = true;
            else if (alphaOption == "disable")
                alpha = false;
            const int32_t width = static_cast<int32_t>(header.width);
            const int32_t height = static_cast<int32_t>(header.height);
            ref_ptr<IGBg> image = CreateCodecImage(width, height, alpha, dibSection);
            if (image.IsValid() && image->GetBits() != nullptr) {
                image->ClearNamedBuffers();
                // From the last to the first: of two chunks of one name the
                // first in the file is the one kept.
                const std::vector<PngChunk> chunks = decoder.UnknownChunks();
                for (auto it = chunks.rbegin(); it != chunks.rend(); ++it) {
                    ref_ptr<IGBuffer> buffer = CreateBuffer();
                    if (!buffer.IsValid())
                        continue;
                    buffer->SetSize(static_cast<uint32_t>(it->data.size()));
                    if (!it->data.empty())
                        std::memcpy(buffer->GetData(), it->data.data(), it->data.size());
                    image->SetNamedBuffer(it->name.c_str(), buffer.Get());
                }
                uint8_t* bits = reinterpret_cast<uint8_t*>(image->GetBits());
                const size_t rowBytes = size_t(width) * 4;
                std::vector<uint8_t*> rows(static_cast<size_t>(height));
                for (int32_t y = 0; y < height; ++y)
                    rows[size_t(y)] = bits + size_t(y) * rowBytes;
                const int type = header.colourType;
                const bool greyOnly = type == 0 && !hasTransparency;
                PngTransforms t;
                t.bgr = true;
                t.paletteToRgb = type == kColourPalette;
                t.greyLowTo8 = type == 0 && header.bitDepth < 8;
                t.transparencyToAlpha = hasTransparency;
                t.strip16 = header.bitDepth == 16;
                t.fillerAfter = type == 2 || type == kColourPalette;
                // Grey with an alpha channel or a transparent grey would keep
                // two bytes per pixel in four-byte rows: made colour here.
                t.greyToRgb = (type & ~kColourAlphaBit) == 0 && !greyOnly;
                if (decoder.ReadImage(t, rows.data(), rowBytes)) {
                    if (greyOnly) {
                        const uint32_t a = alpha ? 0xFF000000u : 0;
                        for (int32_t y = 0; y < height; ++y) {
                            uint8_t* row = rows[size_t(y)];
                            uint32_t* pixels = reinterpret_cast<uint32_t*>(row);
                            for (int32_t x = width - 1; x >= 0; --x) {
                                const uint32_t g = row[x];
                                pixels[x] = a | (g << 16) | (g << 8) | g;
                            }
                        }
                    }
                    HandOutImage(image, out);
                    result = S_OK;
                }
            }
        }
    } catch (const std::bad_alloc&) {
        // A picture the memory cannot hold is not loaded; the program goes on.
        result = E_OUTOFMEMORY;
    }
    stream->Seek(pos);
    return result;
}
