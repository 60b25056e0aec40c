// Counts the heap allocations made through operator new on the calling
// thread while a CountAllocations scope is open, so that a test can bound
// the work an operation does by what it allocates rather than by time.
//
// Linking this library replaces the global operator new and delete of the
// test program (they go straight to malloc and free); only the test
// programs that bound allocations link it.
#pragma once

#include <cstdint>

struct AllocationTally {
    uint64_t count = 0; // calls of operator new
    uint64_t bytes = 0; // bytes asked for, in all
};

class CountAllocations {
public:
    CountAllocations();
    ~CountAllocations();
    CountAllocations(const CountAllocations&) = delete;
    CountAllocations& operator=(const CountAllocations&) = delete;

    // What was allocated on this thread since the scope opened (nested
    // scopes count into every open one).
    AllocationTally Tally() const { return m_tally; }

private:
    friend struct AllocationCounterAccess;
    AllocationTally m_tally;
    CountAllocations* m_outer;
};
