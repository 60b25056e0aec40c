// Win32 mutexes for the engine's caches. A mutex is recursive: the thread
// that owns it may wait on it again and must release it as often. A name
// makes CreateMutexA return a handle to the same mutex within this process.
#pragma once

#include "platform/Win32Types.h"

HANDLE CreateMutexA(void* attributes, BOOL initialOwner, const char* name);
BOOL ReleaseMutex(HANDLE mutex);

// Waits for any waitable handle of the layer.
DWORD WaitForSingleObject(HANDLE handle, DWORD ms);

// Closes any handle of the layer; the object goes when its last handle does.
BOOL CloseHandle(HANDLE handle);
