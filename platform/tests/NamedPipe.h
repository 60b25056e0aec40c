// A named pipe planted at a path, as another program may leave one where
// the game expects a file of its own; for the tests of the floors above
// the platform layer, which include no system headers themselves.
#pragma once

#include <string>
#include <sys/stat.h>

inline bool MakeNamedPipe(const std::string& path)
{
    return mkfifo(path.c_str(), 0644) == 0;
}
