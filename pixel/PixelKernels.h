// Processor detection and the kernel table.
//
// The row kernels reached through BlendFunctionTable are filled once per
// process by InitPixelKernels (the first software image constructed runs it).
// The table holds, on every host, the kernel set chosen for a processor with
// MMX and SSE, so that a frame comes out the same on every machine; the
// processor's own word (CpuFeatures) only decides whether the SSE2 versions
// of the surface row loops run, which give the same pixels as the plain ones.
#pragma once

#include <cstdint>

#include "pixel/BoxBlur.h"
#include "pixel/kernels/AffineRowKernels.h"
#include "pixel/kernels/FillRowKernels.h"
#include "pixel/kernels/LayerRowKernels.h"
#include "pixel/kernels/PlainRowKernels.h"
#include "pixel/kernels/StretchRowKernels.h"
#include "pixel/kernels/TransitionRowKernels.h"
#include "pixel/CodecRowKernels.h"
#include "pixel/GlyphRowKernels.h"

enum : uint32_t {
    CPU_FAMILY_MASK = 0x0000000F,
    CPU_VENDOR_MASK = 0x000000F0,
    CPU_FPU = 0x10000,
    CPU_MMX = 0x20000,
    CPU_3DNOW = 0x40000,
    CPU_SSE = 0x80000,
    CPU_CMOV = 0x100000,
    CPU_3DNOW_EXT = 0x200000,
    CPU_MMX_EXT = 0x400000,
    CPU_SSE2 = 0x800000,
    CPU_TSC = 0x1000000,
};

struct CpuInfo {
    uint32_t features;
    uint32_t signature;
    uint32_t leaf1Ebx;
    char vendor[16];
    char brand[52];
};

// What the probe asks of the processor; the real one reads the machine,
// tests give their own answers.
struct CpuProbeSource {
    virtual ~CpuProbeSource() = default;
    // Floating-point unit present and its control word as expected.
    virtual bool FpuOk() = 0;
    // The flags register's ID bit can be set (CPUID exists).
    virtual bool HasCpuid() = 0;
    // Without CPUID: the divide left the arithmetic flags at exactly 0x02.
    virtual bool DivideLeavesFlags() = 0;
    virtual void Cpuid(uint32_t leaf, uint32_t regs[4]) = 0;  // EAX, EBX, ECX, EDX
    // Executing an SSE instruction faults (no operating-system support).
    virtual bool SseFaults() = 0;
};

extern CpuInfo g_CpuInfo;
extern uint32_t CpuFeatures;

// The feature word of the kernel set installed on every host.
constexpr uint32_t kKernelSetFeatures = CPU_FPU | CPU_MMX | CPU_SSE | CPU_CMOV | CPU_MMX_EXT;

uint32_t DetectCpuFeatures(CpuProbeSource& source);
uint32_t DetectCpuFeatures();
void DetectCpuFeaturesGuarded(CpuProbeSource& source);
uint64_t ReadTimeStampCounter();

struct BlendFunctions {
    BlurColumnUpdate16Fn blurColumnUpdate16;
    BlurColumnUpdate16Fn blurColumnUpdateAlpha16;
    BlurColumnUpdate32Fn blurColumnUpdate32;
    BlurColumnUpdate32Fn blurColumnUpdateAlpha32;
    BlurRowPass16Fn blurRowPass16;
    BlurRowPass16Fn blurRowPassAlpha16;
    BlurRowPass32Fn blurRowPass32;
    BlurRowPass32Fn blurRowPassAlpha32;

    // ---- blend, fill and layer rows (pixel/kernels/) ----
    PlainRowEntries plain;  // blend codes 0-15
    FillRowEntries fill;    // fills, alpha rows, channel copies
    LayerRowEntries layer;  // blend codes 16-31
    StretchRowEntries stretch;  // scaled rows of codes 0-3, 11, 12, 14, 15
    TransitionRowEntries transition;  // cross-fade and rule rows, ramp builders
    AffineRowEntries affine;  // rows sampled along a line, codes 0-3, 11, 12, 14, 15
    // ---- end of blend, fill and layer rows ----
    // ---- image codec rows (pixel/CodecRowKernels.h) ----
    CodecRowEntries codec;  // format conversions, filtered-row, entropy and LZSS ring decoders
    // ---- end of image codec rows ----
    // The glyph-mask row kernels (GlyphRowKernels.h).
    GlyphRowFunctions glyph;
};

// The process-wide kernel table (the entries of the families built so far).
extern BlendFunctions BlendFunctionTable;

void InstallPortableBlenders();
// Puts the vector forms of the blur passes into the entries that hold the
// forms they stand for (same results), when `simd` is set and the processor
// runs them.
void UseFastBlurRows(BlendFunctions& t, bool simd);
// Applies the selection rules to the given feature word; returns it ANDed
// with CPU_MMX.
uint32_t SelectSimdBlenders(uint32_t features);
// Puts the SSE2 / AVX2 forms (the same results) into the entries that hold
// the kernels they stand for; `simd` false leaves the table alone.
void UseFastRowKernels(bool simd);
// Once per process: probe, portable kernels and tables, then the kernel set
// and its faster forms where the processor has SSE2.
void InitPixelKernels();
