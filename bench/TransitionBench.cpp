// The scene transitions' per-frame cost on an 800 x 600 frame: Update and
// Draw at mid-time, each beside a memcpy of the frame in the same run (the
// ratio is printed as the counter x_memcpy): the cross fade (plain; a rule
// map of noise, range 32), the shading-off fade of kinds 0, 1 and 2, the
// wipe ("down"; "both_h2" in slats of 10), the block fade (the page's
// defaults; without spin), the raster, panel and zoom fades and the rotate
// fade (the default flags; 0x37); and the shading-off fade's picture
// preparation (BeginEx of kind 2 alone, which then makes every picture).
// Goals: each frame under 8 ms on one core, the preparation under 50 ms.
//
// The begin of every transition, in the frames the scene fader gives it:
// BM_Begin/<transition> times the fade's first frame (construction and
// Begin) and BM_BeginEx/<transition> its third (BeginEx, then the first
// Update and Draw), each with the pictures a fader hands over (a fresh copy
// of the old screen each time). Goal: each within one 60 Hz frame (16 ms).
// BM_ShadingOffBlurPass times one blur pass of an 811 x 611 padded picture
// in each of its forms (0 plain, 1 SSE2, 2 AVX2).
#include <benchmark/benchmark.h>

#include <time.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "bench/FrameMemcpy.h"
#include "director/SfBlockFade.h"
#include "director/SfCrossFade.h"
#include "director/SfPanelFade.h"
#include "director/SfRasterFade.h"
#include "director/SfRotateFade.h"
#include "director/SfShadingOffFade.h"
#include "director/SfWipe.h"
#include "director/SfZoomFade.h"
#include "director/ShadingOffBlur.h"
#include "director/tests/DirectorTestEnvironment.h"
#include "kernel/VeskClassGuids.h"
#include "kernel/VeskCreators.h"
#include "pixel/PixelKernels.h"
#include "platform/CrtRand.h"

namespace {

void Environment()
{
    static bool ready = [] {
        auto* e = new DirectorEnvironment();
        e->SetUp();
        InitPixelKernels();
        return true;
    }();
    (void)ready;
}

ref_ptr<IGBg> NoiseImage(uint32_t seed)
{
    Environment();
    ref_ptr<IGBg> image;
    CreateInstance(CLSID_VeskBg, &image);
    image->Create(800, 600, false, false);
    std::mt19937 random(seed);
    for (int32_t y = 0; y < 600; ++y)
        for (int32_t x = 0; x < 800; ++x)
            image->GetRowTable()[y][x] = random() | 0xFF000000u;
    return image;
}

BENCHMARK(BM_MemcpyFrame);

// Update and Draw of one frame at mid-time; the level alternates between
// two neighbours so that the cross fade rebuilds its table every frame.
void RunFrames(benchmark::State& state, IGFaderPlugin* plugin, int32_t at = 500)
{
    ref_ptr<IGFaderPlugin> hold(plugin);
    ref_ptr<IGBg> old = NoiseImage(1), now = NoiseImage(2), target = NoiseImage(3);
    const RECT all{0, 0, 800, 600};
    plugin->Begin(1000, old.Get());
    plugin->BeginEx(1000, old.Get(), now.Get());
    int32_t elapsed = at;
    for (auto _ : state) {
        plugin->Update(1000, elapsed, now.Get());
        plugin->Draw(target.Get(), &all, now.Get());
        elapsed = elapsed == at ? at + 10 : at;
        benchmark::ClobberMemory();
    }
    plugin->End();
    SetRatio(state);
}

void BM_CrossPlain(benchmark::State& state)
{
    RunFrames(state, new SfCrossFade(4));
}
BENCHMARK(BM_CrossPlain)->Unit(benchmark::kMillisecond);

void BM_CrossRule(benchmark::State& state)
{
    ref_ptr<IGBg> rulePicture = NoiseImage(4);
    RunFrames(state, new SfCrossFade(rulePicture.Get(), 32, false, nullptr, 0));
}
BENCHMARK(BM_CrossRule)->Unit(benchmark::kMillisecond);

void BM_ShadingOff(benchmark::State& state)
{
    RunFrames(state, new SfShadingOffFade(int32_t(state.range(0)), false));
}
BENCHMARK(BM_ShadingOff)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

void BM_WipeDown(benchmark::State& state)
{
    RunFrames(state, new SfWipe(800, "down", 0));
}
BENCHMARK(BM_WipeDown)->Unit(benchmark::kMillisecond);

void BM_WipeBothH2Slats(benchmark::State& state)
{
    RunFrames(state, new SfWipe(800, "both_h2", 10));
}
BENCHMARK(BM_WipeBothH2Slats)->Unit(benchmark::kMillisecond);

// Arg 1: spinning blocks (the default), 0: without spin. With the default
// time ratio every block has ended by mid-time; the frame at 250 ms, with
// every block under way, is measured too.
void BM_Block(benchmark::State& state)
{
    CrtSrand(1);
    RunFrames(state, new SfBlockFade(10, 100, 20, 0.5f, state.range(0) != 0, ""));
}
BENCHMARK(BM_Block)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

void BM_BlockAt250(benchmark::State& state)
{
    CrtSrand(1);
    RunFrames(state, new SfBlockFade(10, 100, 20, 0.5f, state.range(0) != 0, ""), 250);
}
BENCHMARK(BM_BlockAt250)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

void BM_Raster(benchmark::State& state)
{
    RunFrames(state, new SfRasterFade(1500, 150, 500, 800));
}
BENCHMARK(BM_Raster)->Unit(benchmark::kMillisecond);

void BM_Panel(benchmark::State& state)
{
    RunFrames(state, new SfPanelFade(0));
}
BENCHMARK(BM_Panel)->Unit(benchmark::kMillisecond);

void BM_Zoom(benchmark::State& state)
{
    ZoomPlane from, to;
    from.picture = NoiseImage(5);
    to.picture = NoiseImage(6);
    to.zoomX = to.zoomY = 0.5f;
    RunFrames(state, new SfZoomFade(from, to));
}
BENCHMARK(BM_Zoom)->Unit(benchmark::kMillisecond);

void BM_Rotate(benchmark::State& state)
{
    RunFrames(state, new SfRotateFade(int32_t(state.range(0)), 0.5f));
}
BENCHMARK(BM_Rotate)->Arg(0x11)->Arg(0x37)->Unit(benchmark::kMillisecond);

void BM_ShadingOffBeginEx(benchmark::State& state)
{
    ref_ptr<IGBg> old = NoiseImage(1), now = NoiseImage(2);
    for (auto _ : state) {
        ref_ptr<SfShadingOffFade> fade(new SfShadingOffFade(int32_t(state.range(0)), false));
        fade->BeginEx(1000, old.Get(), now.Get());
        benchmark::DoNotOptimize(fade.Get());
    }
    SetRatio(state);
}
BENCHMARK(BM_ShadingOffBeginEx)->Arg(2)->Unit(benchmark::kMillisecond);

double NowNs()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) * 1e9 + double(t.tv_nsec);
}

ref_ptr<IGBg> CopyOf(IGBg* picture)
{
    ref_ptr<IGBg> copy;
    CreateInstance(CLSID_VeskBg, &copy);
    copy->CopyFrom(picture);
    return copy;
}

// Every transition as the page's choice makes it, with the page's default
// parameters (the rule picture and the zoom's pictures made beforehand).
struct Transition {
    const char* name;
    IGFaderPlugin* (*make)();
};
const Transition kTransitions[] = {
    {"cross", [] { return static_cast<IGFaderPlugin*>(new SfCrossFade(1)); }},
    {"cross_rule",
     [] {
         static ref_ptr<IGBg> rule = NoiseImage(4);
         return static_cast<IGFaderPlugin*>(new SfCrossFade(rule.Get(), 32, false, nullptr, 1));
     }},
    {"shadeoff_0", [] { return static_cast<IGFaderPlugin*>(new SfShadingOffFade(0, false)); }},
    {"shadeoff_1", [] { return static_cast<IGFaderPlugin*>(new SfShadingOffFade(1, false)); }},
    {"shadeoff_2", [] { return static_cast<IGFaderPlugin*>(new SfShadingOffFade(2, false)); }},
    {"rotate", [] { return static_cast<IGFaderPlugin*>(new SfRotateFade(0x11, 0.5f)); }},
    {"zoom",
     [] {
         // The pictures are the page's, loaded before the fade is made.
         static ref_ptr<IGBg> pictures[2] = {NoiseImage(5), NoiseImage(6)};
         ZoomPlane from, to;
         from.picture = pictures[0];
         to.picture = pictures[1];
         to.zoomX = to.zoomY = 0.5f;
         return static_cast<IGFaderPlugin*>(new SfZoomFade(from, to));
     }},
    {"panel", [] { return static_cast<IGFaderPlugin*>(new SfPanelFade(0)); }},
    {"block", [] { return static_cast<IGFaderPlugin*>(new SfBlockFade(10, 100, 20, 0.5f, true, "")); }},
    {"wipe", [] { return static_cast<IGFaderPlugin*>(new SfWipe(800, "", 0)); }},
    {"raster", [] { return static_cast<IGFaderPlugin*>(new SfRasterFade(1500, 150, 500, 800)); }},
};

// A fixed number of runs: the timed part of some begins is tiny beside the
// untimed copy of the old screen.
constexpr int kBeginRuns = 20;

// One transition's begin: its first frame's work (construction, Begin) or
// its third's (BeginEx, first Update and Draw), timed by hand.
void BeginSteps(benchmark::State& state, const Transition& t, bool third)
{
    ref_ptr<IGBg> screen = NoiseImage(1), now = NoiseImage(2), target = NoiseImage(3);
    const RECT all{0, 0, 800, 600};
    CrtSrand(1);
    ref_ptr<IGFaderPlugin>(t.make());  // the pictures made beforehand
    for (auto _ : state) {
        ref_ptr<IGBg> old = CopyOf(screen.Get());
        double start = NowNs();
        ref_ptr<IGFaderPlugin> plugin(t.make());
        plugin->Begin(1000, old.Get());
        double first = NowNs() - start;
        start = NowNs();
        plugin->BeginEx(1000, old.Get(), now.Get());
        plugin->Update(1000, 0, now.Get());
        plugin->Draw(target.Get(), &all, now.Get());
        double beginEx = NowNs() - start;
        state.SetIterationTime((third ? beginEx : first) * 1e-9);
        plugin->End();
    }
}

void BM_ShadingOffBlurPass(benchmark::State& state)
{
    const auto form = ShadingOffBlur::Form(state.range(0));
    if (!ShadingOffBlur::Usable(form)) {
        state.SkipWithError("the processor does not run this form");
        return;
    }
    ref_ptr<IGBg> padded = SfShadingOffFade::MakePadded(NoiseImage(1).Get());
    ShadingOffBlur blur;
    for (auto _ : state)
        blur.PassWith(form, padded->GetBits(), padded->GetPitch(), 811, 611);
    SetRatio(state);
}
BENCHMARK(BM_ShadingOffBlurPass)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

void BM_ShadingOffBlurPassSmall(benchmark::State& state)
{
    const auto form = ShadingOffBlur::Form(state.range(0));
    ref_ptr<IGBg> small;
    CreateInstance(CLSID_VeskBg, &small);
    small->Create(211, 161, false, false);
    ShadingOffBlur blur;
    for (auto _ : state)
        for (int i = 0; i < 16; ++i)
            blur.PassWith(form, small->GetBits(), small->GetPitch(), 211, 161);
}
BENCHMARK(BM_ShadingOffBlurPassSmall)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    for (const Transition& t : kTransitions) {
        benchmark::RegisterBenchmark((std::string("BM_Begin/") + t.name).c_str(),
                                     [&t](benchmark::State& state) { BeginSteps(state, t, false); })
            ->UseManualTime()
            ->Iterations(kBeginRuns)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((std::string("BM_BeginEx/") + t.name).c_str(),
                                     [&t](benchmark::State& state) { BeginSteps(state, t, true); })
            ->UseManualTime()
            ->Iterations(kBeginRuns)
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
