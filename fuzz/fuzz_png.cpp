// The loader of PNG files and their private chunks on arbitrary bytes.
#include "fuzz/FuzzImage.h"
#include "graphics/VeskPNGLoader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const int ready = SetUpImagesForFuzzing();
    (void)ready;
    FuzzImageLoader<VeskPNGLoader>(data, size);
    return 0;
}
