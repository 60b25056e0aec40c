// The counting operator new and delete (see AllocationCounter.h).
#include "tests/support/AllocationCounter.h"

#include <cstdlib>
#include <new>

namespace {

// The innermost open scope of the thread; constant-initialised, so that
// reading it in operator new needs no thread-local set-up.
thread_local CountAllocations* t_innermost = nullptr;

} // namespace

// Replaces the program's global operator new and delete so that each allocation on a thread is
// counted into the open CountAllocations scopes before it goes to malloc or aligned_alloc. The
// scopes form a stack per thread: the constructor makes itself t_innermost and keeps the previous
// one as m_outer, and the destructor restores it, so scopes must close in the reverse order of
// opening. Count walks that chain outward, which is why nested allocations appear in every
// enclosing tally.
struct AllocationCounterAccess {
    static void Count(std::size_t size)
    {
        for (CountAllocations* scope = t_innermost; scope != nullptr; scope = scope->m_outer) {
            ++scope->m_tally.count;
            scope->m_tally.bytes += size;
        }
    }
};

CountAllocations::CountAllocations() : m_outer(t_innermost)
{
    t_innermost = this;
}

CountAllocations::~CountAllocations()
{
    t_innermost = m_outer;
}

namespace {

void* Allocate(std::size_t size) noexcept
{
    // Counting comes before the malloc, so a request that malloc then refuses is still in the
    // tally.
    AllocationCounterAccess::Count(size);
    // A zero-byte new still gets a distinct non-null block, since a null malloc(0) result would
    // turn into bad_alloc.
    return std::malloc(size != 0 ? size : 1);
}

void* AllocateAligned(std::size_t size, std::align_val_t alignment) noexcept
{
    AllocationCounterAccess::Count(size);
    // aligned_alloc needs at least pointer alignment, so 4 becomes 8 on a 64-bit build.
    const std::size_t a = static_cast<std::size_t>(alignment) < sizeof(void*) ? sizeof(void*)
                                                                              : static_cast<std::size_t>(alignment);
    // aligned_alloc wants a size that is a multiple of the alignment: 20 bytes at 16 rounds to 32.
    const std::size_t rounded = (size + a - 1) / a * a;
    return std::aligned_alloc(a, rounded != 0 ? rounded : a);
}

} // namespace

void* operator new(std::size_t size)
{
    // Throwing forms turn a null block into bad_alloc; the nothrow forms below return the null.
    if (void* p = Allocate(size))
        return p;
    throw std::bad_alloc();
}

void* operator new[](std::size_t size)
{
    if (void* p = Allocate(size))
        return p;
    throw std::bad_alloc();
}

void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    return Allocate(size);
}

void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    return Allocate(size);
}

void* operator new(std::size_t size, std::align_val_t alignment)
{
    if (void* p = AllocateAligned(size, alignment))
        return p;
    throw std::bad_alloc();
}

void* operator new[](std::size_t size, std::align_val_t alignment)
{
    if (void* p = AllocateAligned(size, alignment))
        return p;
    throw std::bad_alloc();
}

void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    return AllocateAligned(size, alignment);
}

void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    return AllocateAligned(size, alignment);
}

// free releases blocks from malloc and from aligned_alloc alike, so the size and alignment
// arguments go unused.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }
