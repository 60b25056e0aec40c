// The loader of BMP files on arbitrary bytes.
#include "fuzz/FuzzImage.h"
#include "graphics/VeskBMPLoader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const int ready = SetUpImagesForFuzzing();
    (void)ready;
    FuzzImageLoader<VeskBMPLoader>(data, size);
    return 0;
}
