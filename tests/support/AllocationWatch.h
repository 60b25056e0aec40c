// Watches operator new while it lives, on the thread that made it: the
// largest single request, the number of requests and the sum of all, and optionally refuses every
// request above a cap (throws std::bad_alloc), as a machine without the
// memory would, or one request picked by its number, so that a test can
// run out of memory at each allocation of an operation in turn. Tests of
// readers use it to show that a size read from a file is never believed
// before the bytes are there, and that running out of memory becomes the
// reader's error.
//
// A test program that uses it runs all its allocations through the
// replacement operators in AllocationWatch.cpp (plain malloc and free).
#pragma once

#include <cstddef>
#include <cstdint>

class AllocationWatch {
public:
    static constexpr size_t kNoCap = ~size_t(0);

    explicit AllocationWatch(size_t refuseAbove = kNoCap);
    ~AllocationWatch();
    AllocationWatch(const AllocationWatch&) = delete;
    AllocationWatch& operator=(const AllocationWatch&) = delete;

    // The largest single request seen (refused ones included).
    size_t Largest() const { return m_largest; }
    // The sum of the requests granted.
    uint64_t Total() const { return m_total; }
    // How many requests were granted: a bound on an operation's work
    // that does not hang on time.
    uint64_t Count() const { return m_count; }
    // How many requests were refused.
    uint32_t Refused() const { return m_refused; }

    // Refuses the request of that number among those of at least atLeast
    // bytes (0 for the first such request this watch sees), and no other
    // below the cap: one allocation that finds no memory, where those after
    // it find some again (the memory the failure lets go of, or less
    // asked). kNoRequest refuses none, and only counts.
    static constexpr uint64_t kNoRequest = ~uint64_t(0);
    void RefuseRequestNumber(uint64_t number, size_t atLeast = 0)
    {
        m_refuseNumber = number;
        m_numberedFrom = atLeast;
    }
    // How many requests of at least that many bytes were seen, granted or
    // refused (every request, before RefuseRequestNumber is called).
    uint64_t Seen() const { return m_seen; }

    // Called by the replacement operator new; true when the request may go on.
    bool Note(size_t bytes);

private:
    AllocationWatch* m_outer;
    size_t m_cap;
    size_t m_largest = 0;
    uint64_t m_total = 0;
    uint64_t m_count = 0;
    uint32_t m_refused = 0;
    uint64_t m_seen = 0;
    uint64_t m_refuseNumber = kNoRequest;
    size_t m_numberedFrom = 0;
};
