// Loadable modules. Only an absolute path is loaded: a bare name would make
// the loader search folders that outside input could place a file in.
#pragma once

#include "platform/Win32Types.h"

// Loads the shared library at an absolute path (CP932); nullptr for a
// relative path or a library that cannot be loaded.
HMODULE LoadLibraryA(const char* path);
void* GetProcAddress(HMODULE module, const char* name);
BOOL FreeLibrary(HMODULE module);
// nullptr: the executable's handle (never to be freed). Other names are
// not looked up: nullptr.
HMODULE GetModuleHandleA(const char* name);

// The module's file path (CP932), or the executable's for nullptr. Copies at
// most size-1 bytes and a terminating NUL; returns the length copied, which
// is size when the path was cut.
DWORD GetModuleFileNameA(HMODULE module, char* buffer, DWORD size);
