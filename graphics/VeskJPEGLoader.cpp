// JPEG reading: the source that feeds libjpeg from a stream, and the load.
#include "graphics/VeskJPEGLoader.h"

#include <new>
#include <vector>

#include "graphics/VeskJGXLoader.h"
#include "graphics/VeskPGXLoader.h"
#include "platform/JpegCodec.h"
#include "storage/VeskMemStream.h"

namespace {

constexpr int kApp15 = 0xEF;

// A Huffman-coded scan spends at least one bit on every 8 x 8 block of a
// component, so a file of n bytes holds at most 512 n pixels of picture. A
// header that claims more belongs to a file cut short, whose missing rows
// the library would make up: its memory is not taken.
constexpr uint64_t kMostPixelsPerByte = 512;

bool HoldsPicture(int32_t width, int32_t height, uint32_t bytes)
{
    return ImageSizeAllowed(width, height) && uint64_t(width) * uint64_t(height) <= kMostPixelsPerByte * bytes;
}

// Feeds libjpeg from the stream, 4096 bytes at a time. At the end of the
// data it hands out an end-of-image marker, so that a cut file decodes as
// far as it goes and the rest is filled in by the library.
class JpegStreamSource final : public JpegByteSource {
public:
    explicit JpegStreamSource(IGStream* stream) : m_stream(stream), m_buffer(4096) {}
    size_t Fill(const uint8_t** data) override
    {
        uint32_t n = m_stream->Read(m_buffer.data(), uint32_t(m_buffer.size()));
        if (n == 0) {
            m_buffer[0] = 0xFF;
            m_buffer[1] = 0xD9;
            n = 2;
        }
        *data = m_buffer.data();
        return n;
    }

private:
    IGStream* m_stream;
    std::vector<uint8_t> m_buffer;
};

// B, G, R from each triple and alpha 0; grey gives (g, g, g).
void ConvertJpegRow(uint32_t* __restrict dst, const uint8_t* __restrict p, int32_t width, bool rgb)
{
    if (rgb) {
        for (int32_t x = 0; x < width; ++x)
            dst[x] = (uint32_t(p[3 * x]) << 16) | (uint32_t(p[3 * x + 1]) << 8) | p[3 * x + 2];
    } else {
        for (int32_t x = 0; x < width; ++x)
            dst[x] = uint32_t(p[x]) * 0x010101u;
    }
}

} // namespace

bool VeskJPEGLoader::ForcesJpeg() const
{
    const std::vector<MarkupTag> tags = ParseTagList(m_options.c_str());
    return OptionValue(LastOptionTag(tags, "jgx"), "force") == "jpeg";
}

HRESULT VeskJPEGLoader::CanLoad(IGStream* stream)
{
    if (stream == nullptr)
        return VESK_E_FAIL;
    const uint32_t pos = stream->Tell();
    if (!ForcesJpeg()) {
        ref_ptr<VeskJGXLoader> jgx(new VeskJGXLoader());
        if (SUCCEEDED(jgx->CanLoad(stream)))
            return S_OK;
    }
    bool ok = false;
    {
        JpegStreamSource source(stream);
        JpegDecoder decoder(&source);
        ok = decoder.ReadHeader(0);
    }
    stream->Seek(pos);
    return ok ? S_OK : VESK_E_FAIL;
}

HRESULT VeskJPEGLoader::GetInfo(IGStream* stream, ImageInfo* out)
{
    if (stream == nullptr || out == nullptr)
        return VESK_E_FAIL;
    const uint32_t pos = stream->Tell();
    bool ok = false;
    {
        JpegStreamSource source(stream);
        JpegDecoder decoder(&source);
        ok = decoder.ReadHeader(0);
        if (ok) {
            out->width = decoder.ImageWidth();
            out->height = decoder.ImageHeight();
            out->hasAlpha = 0;
        }
    }
    stream->Seek(pos);
    return ok ? S_OK : VESK_E_FAIL;
}

HRESULT VeskJPEGLoader::Load(IGStream* stream, IGBg** out, int32_t dibSection)
{
    if (stream == nullptr)
        return VESK_E_FAIL;
    const uint32_t pos = stream->Tell();
    if (!ForcesJpeg()) {
        ref_ptr<VeskJGXLoader> jgx(new VeskJGXLoader());
        if (SUCCEEDED(jgx->CanLoad(stream)))
            return jgx->Load(stream, out, dibSection);
    }
    HRESULT result = VESK_E_FAIL;
    const uint32_t bytes = StreamBytesLeft(stream);
    try {
        JpegStreamSource source(stream);
        JpegDecoder decoder(&source);
        ref_ptr<IGBg> image;
        bool ok = decoder.ReadHeader(kApp15) && HoldsPicture(decoder.ImageWidth(), decoder.ImageHeight(), bytes) &&
                  decoder.Start();
        // Only three-component colour and grey are converted.
        const JpegColour colour = ok ? decoder.OutputColour() : JpegColour::Other;
        ok = ok && colour != JpegColour::Other;
        const int32_t width = ok ? decoder.ImageWidth() : 0;
        const int32_t height = ok ? decoder.ImageHeight() : 0;
        std::vector<uint8_t> rowStore;
        uint8_t* row = nullptr;
        if (ok) {
            // libjpeg-turbo writes a row that starts on a 32-byte boundary
            // with non-temporal stores, which bypass the cache, and the row
            // is read back at once: it starts 16 bytes past such a boundary.
            rowStore.resize(size_t(decoder.OutputWidth()) * size_t(decoder.OutputComponents()) + 48);
            const uintptr_t base = reinterpret_cast<uintptr_t>(rowStore.data());
            row = rowStore.data() + (((base + 31) & ~uintptr_t(31)) + 16 - base);
            image = CreateCodecImage(width, height, false, dibSection);
            ok = image.IsValid() && image->GetBits() != nullptr && decoder.OutputWidth() == width;
        }
        if (ok) {
            // Each APP15 segment replaces the named buffers; one that is no
            // named-buffer block leaves none and the next is looked at.
            for (const JpegMarker& marker : decoder.Markers()) {
                if (marker.code != kApp15)
                    continue;
                ref_ptr<VeskMemStream> bytes(new VeskMemStream(const_cast<uint8_t*>(marker.data.data()),
                                                               static_cast<uint32_t>(marker.data.size())));
                VeskPGXLoader::ReadNamedBuffers(image.Get(), bytes.Get());
            }
            uint8_t* bits = reinterpret_cast<uint8_t*>(image->GetBits());
            const int32_t pitch = image->GetPitch();
            while (ok && decoder.OutputScanline() < height) {
                ok = decoder.ReadScanline(row);
                if (!ok)
                    break;
                ConvertJpegRow(reinterpret_cast<uint32_t*>(bits + size_t(decoder.OutputScanline() - 1) * size_t(pitch)),
                               row, width, colour == JpegColour::Rgb);
            }
            ok = ok && decoder.Finish();
        }
        if (ok) {
            HandOutImage(image, out);
            result = S_OK;
        }
    } catch (const std::bad_alloc&) {
        // A picture the memory cannot hold is not loaded; the program goes on.
        result = E_OUTOFMEMORY;
    }
    stream->Seek(pos);
    return result;
}
