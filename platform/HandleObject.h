// Private to the layer: the object behind a HANDLE. Each kind of waitable
// object (mutex now; events and timers as they come) derives from it, so
// that WaitForSingleObject and CloseHandle work on any of them.
#pragma once

#include "platform/Win32Types.h"

struct HANDLE__
{
    virtual ~HANDLE__() = default;
    // Waits up to ms milliseconds (INFINITE: no limit); returns
    // WAIT_OBJECT_0, WAIT_TIMEOUT or WAIT_FAILED.
    virtual DWORD Wait(DWORD ms) = 0;
};
