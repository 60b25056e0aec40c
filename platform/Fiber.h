// Fibers: cooperative threads of execution with stacks of their own, switched
// by hand on one thread. Used by the engine's micro-threads. Each fiber's
// stack is a page-aligned mapping with an inaccessible guard page below it,
// so running off its end faults at once instead of corrupting memory.
//
// A thread takes part only after ConvertThreadToFiber (or GetCurrentFiber
// finds it converted); a fiber's start routine must never return: it
// switches away for good, and its fiber is then deleted from another one.
#pragma once

#include <cstddef>

#include "platform/Win32Types.h"

typedef void (*LPFIBER_START_ROUTINE)(LPVOID parameter);

// A new fiber that runs start(parameter) when first switched to. A stack
// size of 0 takes the default (1 MiB); sizes are rounded up to whole pages.
// Null when the stack cannot be mapped.
LPVOID CreateFiber(size_t stackSize, LPFIBER_START_ROUTINE start, LPVOID parameter);

// Makes the calling thread a fiber (its own stack) and returns it; when the
// thread already is one, returns that fiber.
LPVOID ConvertThreadToFiber(LPVOID parameter);

// Undoes ConvertThreadToFiber on the calling thread (when no other fiber of
// it runs); true when the thread was a fiber.
bool ConvertFiberToThread();

// The fiber running on the calling thread; null when it is not a fiber.
LPVOID GetCurrentFiber();

// The parameter the current fiber was created (or converted) with.
LPVOID GetFiberData();

// Saves the current fiber's state and continues the given one. Switching to
// the current fiber changes nothing.
void SwitchToFiber(LPVOID fiber);

// Frees a fiber made by CreateFiber and its stack. It must not be running.
void DeleteFiber(LPVOID fiber);

// For tests: CreateFiber fails, as a mapping that cannot be made does, for
// stacks larger than the limit (0: no limit).
void SetFiberStackLimitForTesting(size_t bytes);
