// Fibers over POSIX contexts (makecontext/swapcontext) with mmap'ed stacks
// (see Fiber.h). Under AddressSanitizer every switch is announced to it, so
// that it follows the stack in use.
#include "platform/Fiber.h"

#include <sys/mman.h>
#include <ucontext.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

// GCC says an address-sanitizer build by __SANITIZE_ADDRESS__, clang (the
// fuzz harnesses) only through __has_feature.
#if defined(__SANITIZE_ADDRESS__)
#define VESK_FIBER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VESK_FIBER_ASAN 1
#endif
#endif
#ifdef VESK_FIBER_ASAN
#include <sanitizer/asan_interface.h>
#include <sanitizer/common_interface_defs.h>
#endif

namespace {

constexpr size_t kDefaultStackSize = 1024 * 1024;

struct Fiber {
    ucontext_t context;
    LPFIBER_START_ROUTINE start = nullptr;
    LPVOID parameter = nullptr;
    // The mapping: guard page first, then the stack (null for a thread's
    // own fiber).
    void* mapping = nullptr;
    size_t mappingSize = 0;
    // The stack's bounds as the sanitizer wants them; for a converted
    // thread they are learnt at its first switch away.
    const void* stackBottom = nullptr;
    size_t stackSize = 0;
    void* fakeStack = nullptr;
};

thread_local Fiber* t_current = nullptr;
thread_local Fiber* t_previous = nullptr;
// The fiber made by ConvertThreadToFiber, freed by ConvertFiberToThread.
thread_local Fiber* t_threadFiber = nullptr;
size_t g_stackLimitForTesting = 0;

size_t PageSize()
{
    const long page = ::sysconf(_SC_PAGESIZE);
    return page > 0 ? static_cast<size_t>(page) : 4096;
}

void AfterSwitch(Fiber* self)
{
#ifdef VESK_FIBER_ASAN
    const void* bottom = nullptr;
    size_t size = 0;
    __sanitizer_finish_switch_fiber(self->fakeStack, &bottom, &size);
    // The stack just left: a thread's own fiber learns its bounds here.
    if (t_previous != nullptr && t_previous->mapping == nullptr) {
        t_previous->stackBottom = bottom;
        t_previous->stackSize = size;
    }
#else
    (void)self;
#endif
}

void FiberMain()
{
    Fiber* self = t_current;
    AfterSwitch(self);
    self->start(self->parameter);
    // A start routine must switch away for good; returning has nowhere to go.
    std::fputs("fiber start routine returned\n", stderr);
    std::abort();
}

} // namespace

LPVOID CreateFiber(size_t stackSize, LPFIBER_START_ROUTINE start, LPVOID parameter)
{
    if (start == nullptr)
        return nullptr;
    const size_t page = PageSize();
    size_t size = stackSize == 0 ? kDefaultStackSize : stackSize;
    if (size > (SIZE_MAX - 2 * page))
        return nullptr;
    size = (size + page - 1) / page * page;
    if (g_stackLimitForTesting != 0 && size > g_stackLimitForTesting)
        return nullptr;
    const size_t total = size + page;
    void* mapping = ::mmap(nullptr, total, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
    if (mapping == MAP_FAILED)
        return nullptr;
    // The lowest page guards the end of the downward-growing stack.
    if (::mprotect(mapping, page, PROT_NONE) != 0) {
        ::munmap(mapping, total);
        return nullptr;
    }
    auto* fiber = new Fiber;
    fiber->start = start;
    fiber->parameter = parameter;
    fiber->mapping = mapping;
    fiber->mappingSize = total;
    fiber->stackBottom = static_cast<char*>(mapping) + page;
    fiber->stackSize = size;
    if (::getcontext(&fiber->context) != 0) {
        ::munmap(mapping, total);
        delete fiber;
        return nullptr;
    }
    fiber->context.uc_stack.ss_sp = static_cast<char*>(mapping) + page;
    fiber->context.uc_stack.ss_size = size;
    fiber->context.uc_link = nullptr;
    ::makecontext(&fiber->context, &FiberMain, 0);
    return fiber;
}

LPVOID ConvertThreadToFiber(LPVOID parameter)
{
    if (t_current != nullptr)
        return t_current;
    t_threadFiber = new Fiber;
    t_threadFiber->parameter = parameter;
    t_current = t_threadFiber;
    return t_current;
}

bool ConvertFiberToThread()
{
    if (t_threadFiber == nullptr || t_current != t_threadFiber)
        return false;
    delete t_threadFiber;
    t_threadFiber = nullptr;
    t_current = nullptr;
    t_previous = nullptr;
    return true;
}

LPVOID GetCurrentFiber()
{
    return t_current;
}

LPVOID GetFiberData()
{
    return t_current != nullptr ? t_current->parameter : nullptr;
}

void SwitchToFiber(LPVOID target)
{
    auto* to = static_cast<Fiber*>(target);
    Fiber* from = t_current;
    if (to == nullptr || from == nullptr || to == from)
        return;
    t_previous = from;
    t_current = to;
#ifdef VESK_FIBER_ASAN
    __sanitizer_start_switch_fiber(&from->fakeStack, to->stackBottom, to->stackSize);
#endif
    ::swapcontext(&from->context, &to->context);
    AfterSwitch(from);
}

void DeleteFiber(LPVOID target)
{
    auto* fiber = static_cast<Fiber*>(target);
    if (fiber == nullptr || fiber == t_current || fiber == t_threadFiber)
        return;
    if (fiber->mapping != nullptr) {
#ifdef VESK_FIBER_ASAN
        // A fiber deleted while suspended leaves its frames' red zones
        // marked; memory mapped there later must not inherit them.
        __asan_unpoison_memory_region(fiber->stackBottom, fiber->stackSize);
#endif
        ::munmap(fiber->mapping, fiber->mappingSize);
    }
    delete fiber;
}

void SetFiberStackLimitForTesting(size_t bytes)
{
    g_stackLimitForTesting = bytes;
}

// The file's own flag ends with it.
#undef VESK_FIBER_ASAN
