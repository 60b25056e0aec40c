// The replacement allocation operators behind AllocationWatch (see
// AllocationWatch.h). Every form that pairs with another is replaced, so
// that an allocation and its release always meet the same allocator (the
// sanitizer build checks the pairs).
#include "tests/support/AllocationWatch.h"

#include <cstdlib>
#include <new>

namespace {

thread_local AllocationWatch* t_watch = nullptr;

void* Allocate(size_t bytes)
{
    if (AllocationWatch* watch = t_watch) {
        // The watch itself must not allocate while it notes.
        t_watch = nullptr;
        const bool granted = watch->Note(bytes);
        t_watch = watch;
        if (!granted)
            return nullptr;
    }
    return std::malloc(bytes != 0 ? bytes : 1);
}

} // namespace

AllocationWatch::AllocationWatch(size_t refuseAbove) : m_outer(t_watch), m_cap(refuseAbove)
{
    t_watch = this;
}

AllocationWatch::~AllocationWatch()
{
    t_watch = m_outer;
}

bool AllocationWatch::Note(size_t bytes)
{
    if (bytes > m_largest)
        m_largest = bytes;
    const bool numbered = bytes >= m_numberedFrom;
    const uint64_t number = numbered ? m_seen++ : kNoRequest;
    if (bytes > m_cap || (numbered && number == m_refuseNumber)) {
        ++m_refused;
        return false;
    }
    m_total += bytes;
    ++m_count;
    return true;
}

void* operator new(size_t bytes)
{
    if (void* p = Allocate(bytes))
        return p;
    throw std::bad_alloc();
}

void* operator new[](size_t bytes)
{
    return operator new(bytes);
}

void* operator new(size_t bytes, const std::nothrow_t&) noexcept
{
    return Allocate(bytes);
}

void* operator new[](size_t bytes, const std::nothrow_t&) noexcept
{
    return Allocate(bytes);
}

void operator delete(void* p) noexcept
{
    std::free(p);
}

void operator delete[](void* p) noexcept
{
    std::free(p);
}

void operator delete(void* p, size_t) noexcept
{
    std::free(p);
}

void operator delete[](void* p, size_t) noexcept
{
    std::free(p);
}

void operator delete(void* p, const std::nothrow_t&) noexcept
{
    std::free(p);
}

void operator delete[](void* p, const std::nothrow_t&) noexcept
{
    std::free(p);
}
