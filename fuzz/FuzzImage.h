// The image harnesses' shared body: probe, header, load with the stream
// position checked, and the loaded image saved again (PGX and JPEG savers).
#pragma once

#include <cstddef>
#include <cstdint>

#include "fuzz/FuzzStorageSetup.h"
#include "graphics/IGBgLoader.h"
#include "graphics/VeskBg.h"
#include "graphics/VeskJPEGSaver.h"
#include "graphics/VeskPGXSaver.h"
#include "storage/VeskMemStream.h"

inline int SetUpImagesForFuzzing()
{
    GlobalErrorReporter.enabled = false;
    AddSecureFactoryRows();
    AddStorageFactoryRows();
    AddGraphicsFactoryRows();
    CreateInterfaceMng();
    KeepSecureRegistry();
    return 0;
}

// Loads the bytes, placed after a few bytes of padding so that positions
// other than 0 are exercised.
template <class Loader>
void FuzzImageLoader(const uint8_t* data, size_t size)
{
    if (size > (1u << 20))
        return;
    ref_ptr<VeskMemStream> stream(new VeskMemStream());
    const uint8_t pad[3] = {0xAA, 0xBB, 0xCC};
    stream->Write(pad, 3);
    if (size > 0)
        stream->Write(data, uint32_t(size));
    stream->Seek(3);
    ref_ptr<Loader> loader(new Loader());
    loader->CanLoad(stream.Get());
    if (stream->Tell() != 3)
        __builtin_trap();
    ImageInfo info;
    loader->GetInfo(stream.Get(), &info);
    if (stream->Tell() != 3)
        __builtin_trap();
    ref_ptr<IGBg> image;
    if (FAILED(loader->Load(stream.Get(), image.ReleaseAndGetAddressOf(), 0))) {
        if (stream->Tell() != 3)
            __builtin_trap();
        return;
    }
    if (!image.IsValid())
        __builtin_trap();
    ref_ptr<VeskMemStream> out(new VeskMemStream());
    ref_ptr<VeskPGXSaver> pgx(new VeskPGXSaver());
    if (pgx->Save(out.Get(), image.Get()) != 1)
        __builtin_trap();
    // JPEG encoding is slow: only small images go through it.
    if (image->GetSize()->cx * int64_t(image->GetSize()->cy) <= 256 * 256) {
        ref_ptr<VeskMemStream> jpeg(new VeskMemStream());
        ref_ptr<VeskJPEGSaver> saver(new VeskJPEGSaver());
        saver->Save(jpeg.Get(), image.Get());
    }
}
