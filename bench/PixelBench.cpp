// Pixel drivers on full 800 x 600 frames, beside memcpy of the same bytes
// (the ceiling) and pixman doing the same work (the peer). After the runs a
// table of ratios is printed: our time over memcpy's and over pixman's.
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "pixel/BlendBlt.h"
#include "pixel/BoxBlur.h"
#include "pixel/PixelKernels.h"
#include "pixel/StretchBlendBlt.h"
#include "pixel/SurfaceDrivers.h"

namespace {

// Every driver works on a full frame of this size; the ratio table's labels assume it.
constexpr int kW = 800, kH = 600;

// Owns the pixels and a pixman image over them, x8r8g8b8 or a8r8g8b8, with a stride of w * 4 bytes
// (3200 for a frame).
struct Image {
    int w, h;
    std::vector<uint32_t> px;
    pixman_image_t* pix = nullptr;
    Image(int width, int height, bool alpha) : w(width), h(height), px(size_t(width) * height) {
        pix = pixman_image_create_bits(alpha ? PIXMAN_a8r8g8b8 : PIXMAN_x8r8g8b8, w, h, px.data(), w * 4);
    }
    // pixman keeps a pointer to px: a move hands both over, a copy is refused.
    Image(Image&& o) noexcept : w(o.w), h(o.h), px(std::move(o.px)), pix(std::exchange(o.pix, nullptr)) {}
    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;
    ~Image() {
        if (pix) pixman_image_unref(pix);
    }
    // Both views cover the same pixels with a byte stride of w * 4.
    ARGBView Argb() { return ARGBView(px.data(), w, h, w * 4); }
    XRGBView Xrgb() { return XRGBView(px.data(), w, h, w * 4); }
};

// A frame of noise and a sprite-like ARGB picture: opaque in the middle,
// fading at the rim, transparent outside (as the pictures the game draws).
Image& Frame() {
    // The shared destination of most benchmarks; each one draws into it, so its pixels after the
    // first run are whatever the last run left.
    static Image img = [] {
        Image i(kW, kH, false);
        std::mt19937 rng(1);
        for (auto& p : i.px) p = rng() & 0xFFFFFF;
        return i;
    }();
    return img;
}

// d is the distance from the centre over r = min(400, 300) = 300; alpha is 255 below 0.7, then 255
// * (1 - d) / 0.3 (d = 0.85 gives 127), and 0 from 1.0 outward.
void PaintSprite(Image& i) {
    std::mt19937 rng(2);
    const double cx = i.w / 2.0, cy = i.h / 2.0, r = std::min(cx, cy);
    for (int y = 0; y < i.h; ++y)
        for (int x = 0; x < i.w; ++x) {
            const double d = std::hypot(x - cx, y - cy) / r;
            const uint32_t a = d < 0.7 ? 255 : d < 1.0 ? uint32_t(255 * (1.0 - d) / 0.3) : 0;
            i.px[size_t(y) * i.w + x] = (a << 24) | (rng() & 0xFFFFFF);
        }
}

Image& Sprite() {
    static Image img = [] {
        Image i(kW, kH, true);
        PaintSprite(i);
        return i;
    }();
    return img;
}

// One noise picture per size, allocated once and kept for the whole run; every size uses seed 3.
Image& Picture(int w, int h) {
    static std::map<std::pair<int, int>, Image*> cache;
    Image*& p = cache[{w, h}];
    if (!p) {
        p = new Image(w, h, false);
        std::mt19937 rng(3);
        for (auto& v : p->px) v = rng() & 0xFFFFFF;
    }
    return *p;
}

// Always counts the 800 x 600 destination, whatever the source size: ScaleHalf reads a 1600 x 1200
// source yet counts 1,920,000 bytes.
void Bytes(benchmark::State& st) { st.SetBytesProcessed(int64_t(st.iterations()) * kW * kH * 4); }

void BM_Memcpy(benchmark::State& st) {
    Image& dst = Frame();
    Image& src = Picture(kW, kH);
    for (auto _ : st) {
        std::memcpy(dst.px.data(), src.px.data(), size_t(kW) * kH * 4);
        // Keeps the copy from being treated as dead stores.
        benchmark::ClobberMemory();
    }
    Bytes(st);
}

void BM_Blend(benchmark::State& st) {
    for (auto _ : st) BltBlendXRGB(Frame().Xrgb(), Sprite().Argb(), 0, 0, 255, nullptr, nullptr, nullptr);
    Bytes(st);
}
void BM_BlendPixman(benchmark::State& st) {
    for (auto _ : st)
        pixman_image_composite32(PIXMAN_OP_OVER, Sprite().pix, nullptr, Frame().pix, 0, 0, 0, 0, 0, 0, kW, kH);
    Bytes(st);
}

void BM_BlendOpacity(benchmark::State& st) {
    for (auto _ : st) BltBlendXRGBOpacity(Frame().Xrgb(), Sprite().Argb(), 0, 0, 128, nullptr, nullptr, nullptr);
    Bytes(st);
}
void BM_BlendOpacityPixman(benchmark::State& st) {
    // pixman colours use 16 bits per channel: 0x8080 / 0xFFFF is about 0.502, the same half as 128
    // / 255 passed to BltBlendXRGBOpacity.
    pixman_color_t c{0, 0, 0, 0x8080};
    pixman_image_t* mask = pixman_image_create_solid_fill(&c);
    for (auto _ : st)
        pixman_image_composite32(PIXMAN_OP_OVER, Sprite().pix, mask, Frame().pix, 0, 0, 0, 0, 0, 0, kW, kH);
    pixman_image_unref(mask);
    Bytes(st);
}

void BM_Copy(benchmark::State& st) {
    for (auto _ : st) BltCopyXRGB(Frame().Xrgb(), Picture(kW, kH).Xrgb(), 0, 0, 255, nullptr, nullptr, nullptr);
    Bytes(st);
}
void BM_CopyPixman(benchmark::State& st) {
    for (auto _ : st)
        pixman_image_composite32(PIXMAN_OP_SRC, Picture(kW, kH).pix, nullptr, Frame().pix, 0, 0, 0, 0, 0, 0, kW, kH);
    Bytes(st);
}

void BM_Fill(benchmark::State& st) {
    for (auto _ : st) FillRectXRGBOpacity(Frame().Xrgb(), 0x3060C0, 128, nullptr, nullptr);
    Bytes(st);
}
void BM_FillPixman(benchmark::State& st) {
    pixman_color_t c{0x1830, 0x3060, 0x6060, 0x8080};  // premultiplied colour at half opacity
    pixman_image_t* solid = pixman_image_create_solid_fill(&c);
    for (auto _ : st)
        pixman_image_composite32(PIXMAN_OP_OVER, solid, nullptr, Frame().pix, 0, 0, 0, 0, 0, 0, kW, kH);
    pixman_image_unref(solid);
    Bytes(st);
}

// The source is sw x sh and the destination size is passed as {kW, kH}.
void ScaleOurs(benchmark::State& st, int sw, int sh) {
    Image& src = Picture(sw, sh);
    const SIZE size{kW, kH};
    for (auto _ : st) BltSmoothCopyXRGB(Frame().Xrgb(), src.Xrgb(), 0, 0, 255, nullptr, &size, nullptr);
    Bytes(st);
}
// A pixman transform maps destination to source, so its scale is source over destination: sw = 400
// gives 0.5, half a source pixel per destination pixel, a 2x enlargement.
void ScalePixman(benchmark::State& st, int sw, int sh) {
    Image& src = Picture(sw, sh);
    pixman_transform_t t;
    pixman_transform_init_scale(&t, pixman_double_to_fixed(double(sw) / kW), pixman_double_to_fixed(double(sh) / kH));
    pixman_image_set_transform(src.pix, &t);
    pixman_image_set_filter(src.pix, PIXMAN_FILTER_BILINEAR, nullptr, 0);
    pixman_image_set_repeat(src.pix, PIXMAN_REPEAT_PAD);
    for (auto _ : st)
        pixman_image_composite32(PIXMAN_OP_SRC, src.pix, nullptr, Frame().pix, 0, 0, 0, 0, 0, 0, kW, kH);
    // The cached picture is shared with the other benchmarks of its size, so its transform is
    // cleared afterwards.
    pixman_image_set_transform(src.pix, nullptr);
    Bytes(st);
}
// A 400 x 300 source doubled; ScaleHalf below halves a 1600 x 1200 one.
void BM_Scale2x(benchmark::State& st) { ScaleOurs(st, kW / 2, kH / 2); }
void BM_Scale2xPixman(benchmark::State& st) { ScalePixman(st, kW / 2, kH / 2); }
void BM_ScaleHalf(benchmark::State& st) { ScaleOurs(st, kW * 2, kH * 2); }
void BM_ScaleHalfPixman(benchmark::State& st) { ScalePixman(st, kW * 2, kH * 2); }
// Shrinks whose steps are not whole: every sample between source pixels.
void BM_ScaleTwoFifths(benchmark::State& st) { ScaleOurs(st, kW * 5 / 2, kH * 5 / 2); }
// A 2000 x 1500 source into the frame: 2.5 source pixels per destination pixel.
void BM_ScaleTwoFifthsPixman(benchmark::State& st) { ScalePixman(st, kW * 5 / 2, kH * 5 / 2); }
// A 1200 x 900 source into the frame: 1.5 source pixels per destination pixel.
void BM_ScaleTwoThirds(benchmark::State& st) { ScaleOurs(st, kW * 3 / 2, kH * 3 / 2); }
void BM_ScaleTwoThirdsPixman(benchmark::State& st) { ScalePixman(st, kW * 3 / 2, kH * 3 / 2); }

// The source's corners are scaled by 0.6 about the frame's centre and turned 30 degrees; corner
// (0, 0) gives dx = -240, dy = -180 and lands at (282, 24).
void BM_RotatedQuad(benchmark::State& st) {
    Image& src = Picture(kW, kH);
    const double a = 30 * 3.14159265358979 / 180, s = 0.6, cx = kW / 2.0, cy = kH / 2.0;
    auto rot = [&](double x, double y) {
        const double dx = (x - cx) * s, dy = (y - cy) * s;
        return POINT{int32_t(std::lround(cx + dx * std::cos(a) - dy * std::sin(a))),
                     int32_t(std::lround(cy + dx * std::sin(a) + dy * std::cos(a)))};
    };
    // Corner order: top left, top right, bottom left, bottom right, the same for source and
    // destination.
    const POINT sp[4] = {{0, 0}, {kW, 0}, {0, kH}, {kW, kH}};
    const POINT dp[4] = {rot(0, 0), rot(kW, 0), rot(0, kH), rot(kW, kH)};
    for (auto _ : st) QuadBltCopyXRGB(Frame().Xrgb(), src.Xrgb(), sp, dp, 255, nullptr, false);
    Bytes(st);
}

void BM_BoxBlur(benchmark::State& st) {
    // The radius comes from the registered argument (1, 4 or 16), and the kernel rectangle runs
    // from -r to r on both axes.
    const int r = int(st.range(0));
    const RECT area{0, 0, kW, kH}, kernel{-r, -r, r, r};
    Image& f = Frame();
    const PixelBufferView view{f.px.data(), kW * 4, kW, kH};
    for (auto _ : st) BoxBlur(view, &area, &kernel);
    Bytes(st);
}


// Blend blit of the generic drivers, by blend code, against pixman's
// operator of the same name on the same images (ARGB destination).
Image& LayerDestination() {
    // Opaque ARGB noise, so the blend codes get an ARGB destination apart from the XRGB frame.
    static Image img = [] {
        Image i(kW, kH, true);
        std::mt19937 rng(4);
        for (auto& p : i.px) p = rng() | 0xFF000000u;
        return i;
    }();
    return img;
}
// Note the field order: pointer, byte stride, width, height.
PixelBufferView ViewOf(Image& i) { return PixelBufferView{i.px.data(), i.w * 4, i.w, i.h}; }

// The sprite is blended over the whole frame with the given code, opacity and keep value.
void BlendCode(benchmark::State& st, int32_t code, int32_t opacity, uint8_t keep) {
    Image& src = Sprite();
    for (auto _ : st) BlendBlt(ViewOf(LayerDestination()), 0, 0, ViewOf(src), RECT{0, 0, kW, kH}, code, opacity, keep);
    Bytes(st);
}
void BlendCodePixman(benchmark::State& st, pixman_op_t op) {
    // pixman's SRC takes the opaque noise picture; every other operator takes the sprite.
    Image& src = op == PIXMAN_OP_SRC ? Picture(kW, kH) : Sprite();
    for (auto _ : st)
        pixman_image_composite32(op, src.pix, nullptr, LayerDestination().pix, 0, 0, 0, 0, 0, 0, kW, kH);
    Bytes(st);
}

// Stretch blend blit: a picture scaled to the frame, nearest or bilinear.
void StretchOurs(benchmark::State& st, int sw, int sh, int32_t code, int32_t flags) {
    // The source rectangle is clamped to the source: for code 11 the 800 x 600 sprite with sw =
    // 400 gives {0, 0, 400, 300}, its top-left quarter scaled up, the same part pixman's 0.5 scale
    // samples.
    Image& src = code == 11 ? Sprite() : Picture(sw, sh);
    const RECT from{0, 0, std::min(sw, src.w), std::min(sh, src.h)};
    for (auto _ : st)
        StretchBlendBlt(ViewOf(Frame()), RECT{0, 0, kW, kH}, RECT{0, 0, kW, kH}, ViewOf(src), from, code, 255, 0, flags);
    Bytes(st);
}
// Afterwards the shared image is put back to no transform, the nearest filter and no repeat.
void StretchPixman(benchmark::State& st, int sw, int sh, pixman_op_t op, pixman_filter_t filter) {
    Image& src = op == PIXMAN_OP_OVER ? Sprite() : Picture(sw, sh);
    pixman_transform_t t;
    pixman_transform_init_scale(&t, pixman_double_to_fixed(double(sw) / kW), pixman_double_to_fixed(double(sh) / kH));
    pixman_image_set_transform(src.pix, &t);
    pixman_image_set_filter(src.pix, filter, nullptr, 0);
    pixman_image_set_repeat(src.pix, PIXMAN_REPEAT_PAD);
    for (auto _ : st)
        pixman_image_composite32(op, src.pix, nullptr, Frame().pix, 0, 0, 0, 0, 0, 0, kW, kH);
    pixman_image_set_transform(src.pix, nullptr);
    pixman_image_set_filter(src.pix, PIXMAN_FILTER_NEAREST, nullptr, 0);
    pixman_image_set_repeat(src.pix, PIXMAN_REPEAT_NONE);
    Bytes(st);
}

// One row per blend-code benchmark; when hasPeer is false no pixman benchmark is registered and
// peer is not used.
struct CodeBench {
    const char* name;
    int32_t code, opacity;
    uint8_t keep;
    pixman_op_t peer;
    bool hasPeer;
};
// Names become BM_Blt_<name> and BM_Blt_<name>Pixman; main's table looks them up by the same
// strings.
const CodeBench kCodeBenches[] = {
    {"Code0", 0, 255, 0, PIXMAN_OP_SRC, true},          {"Code4", 4, 255, 0, PIXMAN_OP_ADD, true},
    {"Code12", 12, 255, 0, PIXMAN_OP_OVER, true},       {"Normal16", 16, 255, 0, PIXMAN_OP_OVER, true},
    {"Add17", 17, 255, 0, PIXMAN_OP_ADD, true},         {"LinearBurn18", 18, 255, 0, PIXMAN_OP_SRC, false},
    {"Multiply19", 19, 255, 0, PIXMAN_OP_MULTIPLY, true}, {"Screen20", 20, 255, 0, PIXMAN_OP_SCREEN, true},
    {"Overlay21", 21, 255, 0, PIXMAN_OP_OVERLAY, true},   {"Overlay21o128", 21, 128, 0, PIXMAN_OP_OVERLAY, true},
    {"Overlay21keep", 21, 255, 1, PIXMAN_OP_OVERLAY, true}, {"HardLight22", 22, 255, 0, PIXMAN_OP_HARD_LIGHT, true},
    {"SoftLight23", 23, 255, 0, PIXMAN_OP_SOFT_LIGHT, true}, {"ColorDodge24", 24, 255, 0, PIXMAN_OP_COLOR_DODGE, true},
    {"ColorDodgePremul25", 25, 255, 0, PIXMAN_OP_COLOR_DODGE, true}, {"ColorBurn26", 26, 255, 0, PIXMAN_OP_COLOR_BURN, true},
    {"Lighten27", 27, 255, 0, PIXMAN_OP_LIGHTEN, true},   {"Darken28", 28, 255, 0, PIXMAN_OP_DARKEN, true},
    {"Difference29", 29, 255, 0, PIXMAN_OP_DIFFERENCE, true}, {"DifferencePremul30", 30, 255, 0, PIXMAN_OP_DIFFERENCE, true},
    {"Exclusion31", 31, 255, 0, PIXMAN_OP_EXCLUSION, true},
};

struct StretchBench {
    const char* name;
    int sw, sh;
    int32_t code, flags;
    pixman_op_t peer;
    pixman_filter_t filter;
};
// Flags 0 is paired with pixman's nearest filter and 1 with its bilinear one.
const StretchBench kStretchBenches[] = {
    {"StretchNearest2x", kW / 2, kH / 2, 0, 0, PIXMAN_OP_SRC, PIXMAN_FILTER_NEAREST},
    {"StretchNearestHalf", kW * 2, kH * 2, 0, 0, PIXMAN_OP_SRC, PIXMAN_FILTER_NEAREST},
    {"StretchBilinear2x", kW / 2, kH / 2, 0, 1, PIXMAN_OP_SRC, PIXMAN_FILTER_BILINEAR},
    {"StretchBilinear2xCode11", kW / 2, kH / 2, 11, 1, PIXMAN_OP_OVER, PIXMAN_FILTER_BILINEAR},
};

// Each lambda captures its row by value, so it does not depend on the loop variable.
void RegisterBlendBenches() {
    for (const CodeBench& c : kCodeBenches) {
        benchmark::RegisterBenchmark((std::string("BM_Blt_") + c.name).c_str(),
                                     [c](benchmark::State& st) { BlendCode(st, c.code, c.opacity, c.keep); });
        if (c.hasPeer)
            benchmark::RegisterBenchmark((std::string("BM_Blt_") + c.name + "Pixman").c_str(),
                                         [c](benchmark::State& st) { BlendCodePixman(st, c.peer); });
    }
    for (const StretchBench& s : kStretchBenches) {
        benchmark::RegisterBenchmark((std::string("BM_") + s.name).c_str(),
                                     [s](benchmark::State& st) { StretchOurs(st, s.sw, s.sh, s.code, s.flags); });
        benchmark::RegisterBenchmark((std::string("BM_") + s.name + "Pixman").c_str(),
                                     [s](benchmark::State& st) { StretchPixman(st, s.sw, s.sh, s.peer, s.filter); });
    }
}

BENCHMARK(BM_Memcpy);
BENCHMARK(BM_Blend);
BENCHMARK(BM_BlendPixman);
BENCHMARK(BM_BlendOpacity);
BENCHMARK(BM_BlendOpacityPixman);
BENCHMARK(BM_Copy);
BENCHMARK(BM_CopyPixman);
BENCHMARK(BM_Fill);
BENCHMARK(BM_FillPixman);
BENCHMARK(BM_Scale2x);
BENCHMARK(BM_Scale2xPixman);
BENCHMARK(BM_ScaleHalf);
BENCHMARK(BM_ScaleHalfPixman);
BENCHMARK(BM_ScaleTwoFifths);
BENCHMARK(BM_ScaleTwoFifthsPixman);
BENCHMARK(BM_ScaleTwoThirds);
BENCHMARK(BM_ScaleTwoThirdsPixman);
BENCHMARK(BM_RotatedQuad);
// Registered as BM_BoxBlur/1, /4 and /16, the names main's table asks for.
BENCHMARK(BM_BoxBlur)->Arg(1)->Arg(4)->Arg(16);

// Keeps each run's time so that the ratios can be printed at the end.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    // Benchmark name to time per iteration in the run's unit; none of these benchmarks sets a
    // unit, so it is nanoseconds.
    std::map<std::string, double> ns;
    void ReportRuns(const std::vector<Run>& runs) override {
        // With repetitions the median stands for the run.
        for (const Run& r : runs)
            if (r.run_type == Run::RT_Iteration || r.aggregate_name == "median")
                ns[r.run_name.str()] = r.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
};

}  // namespace

// The kernels are set up and the table-driven benchmarks added before the library reads its
// arguments and runs.
int main(int argc, char** argv) {
    InitPixelKernels();
    RegisterBlendBenches();
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const auto& t = reporter.ns;
    // Gives 0 for a benchmark that did not run, for example one left out by a filter; such rows
    // are not printed.
    auto get = [&](const char* n) { auto it = t.find(n); return it == t.end() ? 0.0 : it->second; };
    const double mem = get("BM_Memcpy");
    std::printf("\n%-22s %12s %10s %10s\n", "work (800x600)", "time", "/ memcpy", "/ pixman");
    const char* rows[][2] = {{"BM_Blend", "BM_BlendPixman"},         {"BM_BlendOpacity", "BM_BlendOpacityPixman"},
                             {"BM_Copy", "BM_CopyPixman"},           {"BM_Fill", "BM_FillPixman"},
                             {"BM_Scale2x", "BM_Scale2xPixman"},     {"BM_ScaleHalf", "BM_ScaleHalfPixman"},
                             {"BM_ScaleTwoFifths", "BM_ScaleTwoFifthsPixman"},
                             {"BM_ScaleTwoThirds", "BM_ScaleTwoThirdsPixman"},
                             {"BM_RotatedQuad", nullptr},            {"BM_BoxBlur/1", nullptr},
                             {"BM_BoxBlur/4", nullptr},              {"BM_BoxBlur/16", nullptr}};
    for (auto& r : rows) {
        const double ours = get(r[0]);
        if (ours == 0) continue;
        const double peer = r[1] ? get(r[1]) : 0;
        // Dividing by 1000 turns nanoseconds into microseconds: 250000 ns over a 100000 ns memcpy
        // prints "250 us 2.50"; the memcpy column shows 0.00 when memcpy did not run.
        std::printf("%-22s %9.0f us %10.2f", r[0], ours / 1000, mem > 0 ? ours / mem : 0.0);
        if (peer > 0) std::printf(" %10.2f", ours / peer);
        std::printf("\n");
    }
    auto row = [&](const std::string& ours, const std::string& peer) {
        const double o = get(ours.c_str()), p = get(peer.c_str());
        if (o == 0) return;
        // Skips the "BM_" prefix, so "BM_Blt_Code0" prints as "Blt_Code0", in a wider column for
        // the longer names.
        std::printf("%-30s %9.0f us %10.2f", ours.c_str() + 3, o / 1000, mem > 0 ? o / mem : 0.0);
        if (p > 0) std::printf(" %10.2f", o / p);
        std::printf("\n");
    };
    // The same names as at registration, so each code's row finds its pixman peer when one was
    // registered.
    for (const CodeBench& c : kCodeBenches) row(std::string("BM_Blt_") + c.name, std::string("BM_Blt_") + c.name + "Pixman");
    for (const StretchBench& s : kStretchBenches) row(std::string("BM_") + s.name, std::string("BM_") + s.name + "Pixman");
    benchmark::Shutdown();
    return 0;
}
