/*
 * A linear congruential generator with one state for the whole process; each call advances the
 * state once and returns bits 16 to 30 of it.
 */
#include "platform/CrtRand.h"

#include <atomic>
#include <cstdint>

namespace {
std::atomic<uint32_t> g_state{1};
}

int CrtRand()
{
    uint32_t x = g_state.load(std::memory_order_relaxed);
    x = x * 214013u + 2531011u;
    g_state.store(x, std::memory_order_relaxed);
    return static_cast<int>((x >> 16) & 0x7FFF);
}

void CrtSrand(unsigned seed)
{
    g_state.store(seed, std::memory_order_relaxed);
}
