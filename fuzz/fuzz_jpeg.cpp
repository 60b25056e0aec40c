// The loader of JPEG files, through the JGX attempt and APP15 named buffers on arbitrary bytes.
#include "fuzz/FuzzImage.h"
#include "graphics/VeskJPEGLoader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const int ready = SetUpImagesForFuzzing();
    (void)ready;
    FuzzImageLoader<VeskJPEGLoader>(data, size);
    return 0;
}
