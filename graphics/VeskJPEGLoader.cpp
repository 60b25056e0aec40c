// JPEG reading: the source that feeds libjpeg from a stream, and the load.
#include "graphics/VeskJPEGLoader.h"

#include <vector>

#include "graphics/VeskJGXLoader.h"
#include "graphics/VeskPGXLoader.h"
#include "platform/JpegCodec.h"
#include "storage/VeskMemStream.h"

namespace {

constexpr int kApp15 = 0xEF;

// Feeds libjpeg from the stream, 4096 bytes at a time. At the end of the
// data it hands out an end-of-image marker, so that a cut file decodes as
// far as it goes and the rest is filled in by the library.
class JpegStreamSource final : public JpegByteSource {
public:
    explicit JpegStreamSource(IGStream* stream) : m_stream(stream) {}
    size_t Fill(const uint8_t** data) override
    {
        uint32_t n = m_stream->Read(m_buffer, sizeof m_buffer);
        if (n == 0) {
            m_buffer[0] = 0xFF;
            m_buffer[1] = 0xD9;
            n = 2;
        }
        *data = m_buffer;
        return n;
    }

private:
    IGStream* m_stream;
    uint8_t m_buffer[4096] = {};
};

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
    {
        JpegStreamSource source(stream);
        JpegDecoder decoder(&source);
        ref_ptr<IGBg> image;
        bool ok = decoder.ReadHeader(kApp15) && ImageSizeAllowed(decoder.ImageWidth(), decoder.ImageHeight()) &&
                  decoder.Start();
        // Only three-component colour and grey are converted.
        const JpegColour colour = ok ? decoder.OutputColour() : JpegColour::Other;
        ok = ok && colour != JpegColour::Other;
        const int32_t width = ok ? decoder.ImageWidth() : 0;
        const int32_t height = ok ? decoder.ImageHeight() : 0;
        std::vector<uint8_t> row;
        if (ok) {
            row.resize(size_t(decoder.OutputWidth()) * size_t(decoder.OutputComponents()));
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
                ok = decoder.ReadScanline(row.data());
                if (!ok)
                    break;
                uint32_t* dst =
                    reinterpret_cast<uint32_t*>(bits + size_t(decoder.OutputScanline() - 1) * size_t(pitch));
                const uint8_t* p = row.data();
                // B, G, R from each triple and alpha 0; grey gives (g, g, g).
                if (colour == JpegColour::Rgb) {
                    for (int32_t x = 0; x < width; ++x, p += 3)
                        dst[x] = (uint32_t(p[0]) << 16) | (uint32_t(p[1]) << 8) | p[2];
                } else {
                    for (int32_t x = 0; x < width; ++x)
                        dst[x] = uint32_t(p[x]) * 0x010101u;
                }
            }
            ok = ok && decoder.Finish();
        }
        if (ok) {
            HandOutImage(image, out);
            result = S_OK;
        }
    }
    stream->Seek(pos);
    return result;
}
