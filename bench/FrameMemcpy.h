// The yardstick of the frame benchmarks: the time of one memcpy of an
// 800x600 frame of 32-bit pixels, and a counter that prints a benchmark's
// time as a multiple of it. Each program registers BM_MemcpyFrame itself.
#pragma once

#include <benchmark/benchmark.h>

#include <time.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

// Best of five rounds of 100 copies, measured once per program.
inline double MemcpyFrameNs()
{
    static double ns = [] {
        std::vector<uint32_t> a(800 * 600, 1), b(800 * 600);
        auto now = [] {
            timespec t{};
            clock_gettime(CLOCK_MONOTONIC, &t);
            return double(t.tv_sec) * 1e9 + double(t.tv_nsec);
        };
        double best = 1e18;
        for (int round = 0; round < 5; ++round) {
            const double start = now();
            for (int i = 0; i < 100; ++i) {
                std::memcpy(b.data(), a.data(), a.size() * 4);
                benchmark::DoNotOptimize(b.data());
                benchmark::ClobberMemory();
            }
            best = std::min(best, (now() - start) / 100);
        }
        return best;
    }();
    return ns;
}

// Prints the benchmark's time per iteration over one frame memcpy.
inline void SetRatio(benchmark::State& state)
{
    state.counters["x_memcpy"] = benchmark::Counter(double(state.iterations()) * MemcpyFrameNs() * 1e-9,
                                                    benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

inline void BM_MemcpyFrame(benchmark::State& state)
{
    std::vector<uint32_t> a(800 * 600, 1), b(800 * 600);
    for (auto _ : state) {
        std::memcpy(b.data(), a.data(), a.size() * 4);
        benchmark::DoNotOptimize(b.data());
        benchmark::ClobberMemory();
    }
}
