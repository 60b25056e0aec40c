// The display's link to the kernel's window and root job. The engine
// window and the root job come with the application shell; until they are
// part of the program this link cannot be made, and the display reports
// that from Init.
#include "graphics/DisplayLink.h"

DisplayLink* MakeKernelDisplayLink(IGWindow*, int32_t, int32_t)
{
    return nullptr;
}
