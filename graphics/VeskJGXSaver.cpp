// JGX writing: the preview, the embedded PGX in APP3 segments, the rows.
#include "graphics/VeskJGXSaver.h"

#include <cstdlib>
#include <vector>

#include "graphics/VeskPGXSaver.h"
#include "storage/VeskMemStream.h"

HRESULT VeskJGXSaver::Save(IGStream* stream, IGBg* image)
{
    if (stream == nullptr || image == nullptr || image->GetBits() == nullptr)
        return VESK_E_FAIL;
    const std::vector<MarkupTag> tags = ParseTagList(m_options.c_str());
    // An option string that yields no tags at all makes the save fail.
    if (tags.empty())
        return VESK_E_FAIL;
    // Quality starts at 30. A "jgx" tag replaces it with its quality value, which is 0 when the
    // value is missing or not a number. ReadJpegSettings is then given this number together with
    // the last "jpeg" tag.
    int quality = 30;
    if (const MarkupTag* jgx = LastOptionTag(tags, "jgx"))
        quality = static_cast<int>(std::strtoll(OptionValue(jgx, "quality").c_str(), nullptr, 10));
    const Settings s = ReadJpegSettings(LastOptionTag(tags, "jpeg"), quality);

    const SIZE* size = image->GetSize();
    // Halving is done in integers, so a 5 x 3 image gives a 2 x 1 preview.
    const SIZE half{size->cx / 2, size->cy / 2};
    // An image under 2 pixels on a side has no preview.
    if (half.cx < 1 || half.cy < 1)
        return VESK_E_FAIL;
    ref_ptr<IGBg> preview = CreateCodecImage(half.cx, half.cy, false, 0);
    if (!preview.IsValid())
        return VESK_E_FAIL;
    preview->Blt(image, 0, 0, 255, nullptr, &half, nullptr, BltSmooth);

    // The full image is first saved as PGX into memory. It is then copied out in one piece so that
    // it can be split into segments.
    ref_ptr<VeskMemStream> pgx(new VeskMemStream());
    ref_ptr<VeskPGXSaver> pgxSaver(new VeskPGXSaver());
    if (FAILED(pgxSaver->Save(pgx.Get(), image)))
        return VESK_E_FAIL;
    std::vector<uint8_t> bytes(pgx->GetSize());
    pgx->Seek(0);
    pgx->Read(bytes.data(), uint32_t(bytes.size()));

    JpegStreamDestination destination(stream);
    JpegEncoder encoder(&destination);
    JpegEncodeSettings settings;
    settings.width = half.cx;
    settings.height = half.cy;
    settings.quality = s.quality;
    settings.forceBaseline = s.baseline;
    settings.dct = s.dct;
    if (!encoder.Start(settings))
        return VESK_E_FAIL;
    // Each APP3 segment takes at most kSegmentPayload bytes, so a 150000-byte PGX goes out as
    // 65533, 65533 and 18934. The segments are written after Start and before any rows.
    for (size_t at = 0; at < bytes.size(); at += kSegmentPayload) {
        const size_t n = bytes.size() - at < kSegmentPayload ? bytes.size() - at : kSegmentPayload;
        if (!encoder.WriteMarker(0xE3, bytes.data() + at, n))
            return VESK_E_FAIL;
    }
    // Only the half-size preview goes into the JPEG picture rows.
    if (!WriteRows(&encoder, preview.Get()) || !encoder.Finish())
        return VESK_E_FAIL;
    // Success returns 1.
    return 1;
}
