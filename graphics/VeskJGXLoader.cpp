// Each operation is the PGX loader's on the joined APP3 payloads.
#include "graphics/VeskJGXLoader.h"

#include "graphics/JPEGStream.h"
#include "graphics/VeskPGXLoader.h"

HRESULT VeskJGXLoader::CanLoad(IGStream* stream)
{
    // A null stream fails before any wrapper is built.
    if (stream == nullptr)
        return VESK_E_FAIL;
    // Each call builds its own JPEGStream, which joins the payloads of the 0xE3 segments, and its
    // own PGX loader. Nothing is kept between CanLoad, GetInfo and Load.
    ref_ptr<JPEGStream> joined(new JPEGStream(stream, kMarkerByte));
    ref_ptr<VeskPGXLoader> pgx(new VeskPGXLoader());
    return pgx->CanLoad(joined.Get());
}

HRESULT VeskJGXLoader::GetInfo(IGStream* stream, ImageInfo* out)
{
    if (stream == nullptr)
        return VESK_E_FAIL;
    ref_ptr<JPEGStream> joined(new JPEGStream(stream, kMarkerByte));
    ref_ptr<VeskPGXLoader> pgx(new VeskPGXLoader());
    return pgx->GetInfo(joined.Get(), out);
}

HRESULT VeskJGXLoader::Load(IGStream* stream, IGBg** out, int32_t dibSection)
{
    if (stream == nullptr)
        return VESK_E_FAIL;
    ref_ptr<JPEGStream> joined(new JPEGStream(stream, kMarkerByte));
    ref_ptr<VeskPGXLoader> pgx(new VeskPGXLoader());
    // dibSection is passed on to the PGX loader unchanged.
    return pgx->Load(joined.Get(), out, dibSection);
}
