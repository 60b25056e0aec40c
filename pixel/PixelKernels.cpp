// Processor probe, kernel table installation and the one-time set-up.
#include "pixel/PixelKernels.h"

#include <cstring>
#include <mutex>

#include "pixel/BlendTables.h"
#include "pixel/SurfaceRowKernels.h"

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#include <x86intrin.h>
#endif

// Filled by DetectCpuFeatures with vendor text, signature, leaf-1 EBX, brand text and the feature
// word.
CpuInfo g_CpuInfo;
// The feature word that InitPixelKernels copies from g_CpuInfo; it stays 0 until then, and
// ReadTimeStampCounter tests it.
uint32_t CpuFeatures;
// Filled by InstallPortableBlenders, then patched by SelectSimdBlenders and UseFastRowKernels, in
// that order.
BlendFunctions BlendFunctionTable;

namespace {

// Maps leaf 0's ECX word to a vendor code that is ORed into the feature word. Unknown values give
// 0, and two values share the same code.
uint32_t VendorCode(uint32_t ecx) {
    switch (ecx) {
    case 0x6C65746E: return 0x10;  // GenuineIntel
    case 0x444D4163:               // AuthenticAMD
    case 0x52455454: return 0x20;  // AMDisbetter!
    case 0x736C7561: return 0x30;  // CentaurHauls
    case 0x64616574: return 0x40;  // CyrixInstead
    case 0x6E657669: return 0x50;  // NexGenDriven
    case 0x65736952: return 0x60;  // RiseRiseRise
    case 0x20434D55: return 0x70;  // UMC UMC UMC
    case 0x3638784D: return 0x80;  // GenuineTMx86
    default: return 0;
    }
}

class MachineProbe : public CpuProbeSource {
public:
    bool FpuOk() override {
#if defined(__x86_64__) || defined(__i386__)
        uint16_t status = 0xFFFF, control = 0;
        // fninit resets the FPU, and then its status and control words are read. Status starts as
        // 0xFFFF, so if nothing is stored the check fails; it passes only when the status low byte
        // is clear and the control bits under 0x103F read 0x003F.
        __asm__ volatile("fninit\n\tfnstsw %0\n\tfnstcw %1" : "=m"(status), "=m"(control));
        return (status & 0xFF) == 0 && (control & 0x103F) == 0x003F;
#else
        return false;
#endif
    }
    bool HasCpuid() override {
#if defined(__x86_64__)
        return true;
#elif defined(__i386__)
        // On 32-bit builds CPUID counts as present when __get_cpuid_max reports a nonzero maximum
        // leaf.
        return __get_cpuid_max(0, nullptr) != 0;
#else
        return false;
#endif
    }
    // Consulted only on the no-CPUID path, which x86-64 never takes.
    bool DivideLeavesFlags() override { return false; }
    void Cpuid(uint32_t leaf, uint32_t regs[4]) override {
#if defined(__x86_64__) || defined(__i386__)
        __cpuid(leaf, regs[0], regs[1], regs[2], regs[3]);
#else
        // Off x86, every register reads 0.
        regs[0] = regs[1] = regs[2] = regs[3] = 0;
        (void)leaf;
#endif
    }
    // Every x86-64 operating system saves the SSE state.
    bool SseFaults() override { return false; }
};

}  // namespace

uint32_t DetectCpuFeatures(CpuProbeSource& source) {
    // Cleared first, so a failed probe leaves empty vendor and brand text and a zero feature word.
    std::memset(&g_CpuInfo, 0, sizeof g_CpuInfo);
    // Without a working FPU the result is 0.
    if (!source.FpuOk()) return 0;
    uint32_t word = CPU_FPU;
    if (!source.HasCpuid()) {
        // Without CPUID the word is CPU_FPU plus fixed bits chosen by DivideLeavesFlags.
        word |= (source.DivideLeavesFlags() ? 0x40u : 0x10u) | 4u;
        g_CpuInfo.features = word;
        return word;
    }
    uint32_t r[4];
    source.Cpuid(0, r);
    // The vendor text is EBX, EDX, ECX in that order, 12 bytes in all.
    std::memcpy(g_CpuInfo.vendor + 0, &r[1], 4);
    std::memcpy(g_CpuInfo.vendor + 4, &r[3], 4);
    std::memcpy(g_CpuInfo.vendor + 8, &r[2], 4);
    word |= VendorCode(r[2]);

    source.Cpuid(1, r);
    g_CpuInfo.signature = r[0];
    g_CpuInfo.leaf1Ebx = r[1];
    // The family comes from bits 8..11 of the signature. Family 4 ORs in the value 4 and stops
    // before any extended leaf is read.
    const uint32_t family = (r[0] >> 8) & 0xF;
    if (family == 4) {
        word |= 4;
        g_CpuInfo.features = word;
        return word;
    }
    word |= family;

    source.Cpuid(0x80000000u, r);
    const uint32_t maxExtended = r[0];
    // Leaf 0x80000001 is queried only when the maximum extended leaf covers it.
    if (maxExtended >= 0x80000001u) {
        source.Cpuid(0x80000001u, r);
        const uint32_t edx = r[3];
        if (edx & (1u << 31)) word |= CPU_3DNOW;
        if (edx & (1u << 15)) word |= CPU_CMOV;
        if (edx & (1u << 30)) word |= CPU_3DNOW_EXT;
        if (edx & (1u << 22)) word |= CPU_MMX_EXT;
    }
    // Leaf 1 is read again because the extended queries overwrote r.
    source.Cpuid(1, r);
    const uint32_t edx = r[3];
    if (edx & (1u << 23)) word |= CPU_MMX;
    if (edx & (1u << 15)) word |= CPU_CMOV;
    // SSE also sets CPU_MMX_EXT, so SelectSimdGlyphRowKernels picks the Prefetch twins whenever
    // SSE is present.
    if (edx & (1u << 25)) word |= CPU_SSE | CPU_MMX_EXT;
    if (edx & (1u << 26)) word |= CPU_SSE2;
    if (edx & (1u << 4)) word |= CPU_TSC;
    // The brand text comes from three leaves of 16 bytes each, 48 bytes in all.
    if (maxExtended >= 0x80000004u) {
        for (uint32_t leaf = 0; leaf < 3; ++leaf) {
            source.Cpuid(0x80000002u + leaf, r);
            std::memcpy(g_CpuInfo.brand + leaf * 16, r, 16);
        }
    }
    g_CpuInfo.features = word;
    return word;
}

uint32_t DetectCpuFeatures() {
    MachineProbe probe;
    return DetectCpuFeatures(probe);
}

void DetectCpuFeaturesGuarded(CpuProbeSource& source) {
    // The probe reads only the processor's identification, which cannot
    // fault on the processors this build runs on.
    DetectCpuFeatures(source);
    // Runs the full probe first, then clears the bits outside the mask only when SSE was reported
    // and SseFaults says so.
    if ((g_CpuInfo.features & CPU_SSE) && source.SseFaults())
        g_CpuInfo.features &= 0xFF77FFFFu;
}

uint64_t ReadTimeStampCounter() {
#if defined(__x86_64__) || defined(__i386__)
    // Returns 0 when TSC is absent, or before InitPixelKernels has set CpuFeatures.
    if (CpuFeatures & CPU_TSC) return __rdtsc();
#endif
    return 0;
}

// Fills every table slot with a portable kernel before any selector patches it, then builds the
// blend tables.
void InstallPortableBlenders() {
    BlendFunctionTable.blurColumnUpdate16 = BlurColumnUpdate16;
    BlendFunctionTable.blurColumnUpdateAlpha16 = BlurColumnUpdateAlpha16;
    BlendFunctionTable.blurColumnUpdate32 = BlurColumnUpdate32;
    BlendFunctionTable.blurColumnUpdateAlpha32 = BlurColumnUpdateAlpha32;
    BlendFunctionTable.blurRowPass16 = BlurRowPass16;
    BlendFunctionTable.blurRowPassAlpha16 = BlurRowPassAlpha16;
    BlendFunctionTable.blurRowPass32 = BlurRowPass32;
    BlendFunctionTable.blurRowPassAlpha32 = BlurRowPassAlpha32;
    // ---- blend, fill and layer rows ----
    InstallPortablePlainRows(BlendFunctionTable.plain);
    InstallPortableFillRows(BlendFunctionTable.fill);
    InstallPortableLayerRows(BlendFunctionTable.layer);
    InstallPortableStretchRows(BlendFunctionTable.stretch);
    InstallPortableTransitionRows(BlendFunctionTable.transition);
    InstallPortableAffineRows(BlendFunctionTable.affine);
    // ---- end of blend, fill and layer rows ----
    // ---- image codec rows ----
    InstallPortableCodecRows(BlendFunctionTable.codec);
    // ---- end of image codec rows ----
    InstallPortableGlyphRowKernels(BlendFunctionTable.glyph);
    BuildBlendTables();
}

// Patches entries by feature bits and returns only the CPU_MMX bit of features, which is 0 when
// MMX is absent.
uint32_t SelectSimdBlenders(uint32_t features) {
    if (features & CPU_MMX) {
        // The column updates and the 16-bit row passes of every vector set
        // give exactly the portable results; only the 32-bit row passes
        // round differently.
        BlendFunctionTable.blurRowPass32 = BlurRowPass32MMXPrefetch;
        BlendFunctionTable.blurRowPassAlpha32 = BlurRowPassAlpha32MMXPrefetch;
    }
    // ---- blend, fill and layer rows ----
    SelectPlainRows(BlendFunctionTable.plain, features);
    SelectFillRows(BlendFunctionTable.fill, features);
    SelectLayerRows(BlendFunctionTable.layer, features);
    SelectStretchRows(BlendFunctionTable.stretch, features);
    SelectTransitionRows(BlendFunctionTable.transition, features);
    SelectAffineRows(BlendFunctionTable.affine, features);
    // ---- end of blend, fill and layer rows ----
    // ---- image codec rows ----
    SelectCodecRows(BlendFunctionTable.codec, features);
    // ---- end of image codec rows ----
    SelectSimdGlyphRowKernels(BlendFunctionTable.glyph, features);
    return features & CPU_MMX;
}

void UseFastRowKernels(bool simd) {
    // Runs last in InitPixelKernels, so wherever it sets a slot that SelectSimdBlenders also set,
    // its choice stands.
    UseFastBlurRows(BlendFunctionTable, simd);
    // ---- blend, fill and layer rows: faster forms, same pixels ----
    UseFastLayerRows(BlendFunctionTable.layer, simd);
    UseFastPlainRows(BlendFunctionTable.plain, simd);
    UseFastStretchRows(BlendFunctionTable.stretch, simd);
    // ---- end of blend, fill and layer rows ----
}

void InitPixelKernels() {
    static std::once_flag once;
    // call_once makes concurrent first callers wait for a single set-up; later calls return at
    // once.
    std::call_once(once, [] {
        MachineProbe probe;
        DetectCpuFeaturesGuarded(probe);
        CpuFeatures = g_CpuInfo.features;
        InstallPortableBlenders();
        // Selection uses kKernelSetFeatures, not the probed CpuFeatures; the probed word decides
        // only the SSE2 switches below.
        SelectSimdBlenders(kKernelSetFeatures);
        UseSurfaceRowKernels((CpuFeatures & CPU_SSE2) != 0);
        UseFastRowKernels((CpuFeatures & CPU_SSE2) != 0);
    });
}
