// Alpha-map files on arbitrary bytes: probe, load, save again.
#include "fuzz/FuzzImage.h"
#include "graphics/VeskAlphaMap.h"

// Inputs over 1 MiB are skipped. Setup runs once per process through the static.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const int ready = SetUpImagesForFuzzing();
    (void)ready;
    if (size > (1u << 20))
        return 0;
    ref_ptr<VeskMemStream> stream(new VeskMemStream());
    if (size > 0)
        stream->Write(data, uint32_t(size));
    stream->Seek(0);
    ref_ptr<VeskAlphaMap> map(new VeskAlphaMap());
    // Probing must leave the stream position at 0.
    map->CanLoad(stream.Get());
    if (stream->Tell() != 0)
        __builtin_trap();
    // A map that loads must save again without failing.
    if (SUCCEEDED(map->Load(stream.Get()))) {
        ref_ptr<VeskMemStream> out(new VeskMemStream());
        if (FAILED(map->Save(out.Get())))
            __builtin_trap();
    }
    return 0;
}
