// A module whose init export fails.
#include <cstdint>

extern "C" __attribute__((visibility("default"))) int32_t VeskInterfaceInitProc(void*)
{
    return int32_t(0x80001234u);
}
