// The scene transitions' per-frame cost on an 800 x 600 frame: Update and
// Draw at mid-time, each beside a memcpy of the frame in the same run (the
// ratio is printed as the counter x_memcpy): the cross fade (plain; a rule
// map of noise, range 32) and the shading-off fade of kinds 0, 1 and 2; and
// the shading-off fade's picture preparation (BeginEx of kind 2). Goals:
// each frame under 8 ms on one core, the preparation under 50 ms.
#include <benchmark/benchmark.h>

#include <time.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "bench/FrameMemcpy.h"
#include "director/SfCrossFade.h"
#include "director/SfShadingOffFade.h"
#include "director/tests/DirectorTestEnvironment.h"
#include "kernel/VeskClassGuids.h"
#include "kernel/VeskCreators.h"
#include "pixel/PixelKernels.h"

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
void RunFrames(benchmark::State& state, IGFaderPlugin* plugin)
{
    ref_ptr<IGFaderPlugin> hold(plugin);
    ref_ptr<IGBg> old = NoiseImage(1), now = NoiseImage(2), target = NoiseImage(3);
    const RECT all{0, 0, 800, 600};
    plugin->Begin(1000, old.Get());
    plugin->BeginEx(1000, old.Get(), now.Get());
    int32_t elapsed = 500;
    for (auto _ : state) {
        plugin->Update(1000, elapsed, now.Get());
        plugin->Draw(target.Get(), &all, now.Get());
        elapsed = elapsed == 500 ? 510 : 500;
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

} // namespace

BENCHMARK_MAIN();
