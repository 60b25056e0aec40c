// The loader of PGX files (and named-buffer blocks) on arbitrary bytes.
#include "fuzz/FuzzImage.h"
#include "graphics/VeskPGXLoader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const int ready = SetUpImagesForFuzzing();
    (void)ready;
    FuzzImageLoader<VeskPGXLoader>(data, size);
    return 0;
}
