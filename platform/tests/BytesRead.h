// How many bytes this process has read through the system's read calls so
// far (rchar of /proc/self/io): a test takes it before and after a call to
// learn how many times the call read a file of a known size. 0 where the
// system does not say (a test then skips). Reading the count itself adds
// the few hundred bytes of that file.
#pragma once

#include <cstdint>
#include <fstream>
#include <string>

inline uint64_t BytesReadSoFar()
{
    std::ifstream io("/proc/self/io");
    std::string name;
    uint64_t value = 0;
    while (io >> name >> value)
        if (name == "rchar:")
            return value;
    return 0;
}
