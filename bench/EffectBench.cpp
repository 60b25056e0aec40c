// The scene effects' per-frame costs on an 800 x 600 frame, each beside a
// memcpy of the frame in the same run (the ratio is printed as a counter):
// the distortion mesh (cells of width x height pixels, strength 128: 100 and
// 200 square; 4 x 4, the finest square cells whose points move; 4 x 1, whose
// points move with many more cells; 1 x 1 and 1 x 4, too narrow to move,
// which draw the plain picture; also drawn in the bands of a fully dirty
// frame, as the root job draws it), the sepia
// recolouring, a frame of a layer change at mid-time, a frame of a shaken
// full-frame layer, a frame of a stand moving along a path of 100, 10,000
// and 100,000 points (the same for each: the path is read once); and the
// focus-out blur of a 400 x 300 picture, radius 7.
// Goals: per-frame effects under 4 ms on one core, the blur under 10 ms.
//
// BM_EffectSetup/<command>: the set-up of each effect command of a page,
// timed from the director's RunPageEffects on the page that carries it to
// the end of the next frame, in which a new effect job first runs (the
// sound effect's file opened and started, the shake's first offset, the
// distortion's grid built and drawn), with the real sound-effect manager
// and Ogg Vorbis files. Goal: within one 60 Hz frame (16 ms).
#include <benchmark/benchmark.h>

#include <time.h>

#include <algorithm>
#include <cstring>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "bench/FrameMemcpy.h"
#include "director/BgFocusOutFilter.h"
#include "director/Effect_ShakeLayer.h"
#include "director/SceneEffectMakers.h"
#include "director/VeskEffectDistortion.h"
#include "director/VeskScLayer.h"
#include "director/VeskScSepiaSprite.h"
#include "director/VeskStandMng.h"
#include "director/harness/DirectorHarness.h"
#include "director/tests/DirectorFakes.h"
#include "director/tests/DirectorTestEnvironment.h"
#include "director/tests/FakeScPlayer.h"
#include "director/tests/TestDirector.h"
#include "kernel/IGInterfaceMng.h"
#include "kernel/VeskClassGuids.h"
#include "platform/null/ManualClock.h"
#include "platform/null/VorbisTestFiles.h"
#include "kernel/VeskIfSingleton.h"
#include "kernel/VeskInstanceGuids.h"
#include "sound/VeskSeMng.h"
#include "scenario/ScenarioTree.h"
#include "storage/VeskCDBNode.h"
#include "sprite/VeskSpriteBg.h"

namespace {

DirectorEnvironment& Environment()
{
    static DirectorEnvironment* environment = [] {
        auto* e = new DirectorEnvironment();
        e->SetUp();
        return e;
    }();
    return *environment;
}

ref_ptr<IGBg> NoiseImage(int32_t w, int32_t h, uint32_t seed)
{
    Environment();
    ref_ptr<IGBg> image;
    CreateInstance(CLSID_VeskBg, &image);
    image->Create(w, h, false, false);
    std::mt19937 random(seed);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            image->GetRowTable()[y][x] = random() | 0xFF000000u;
    return image;
}

BENCHMARK(BM_MemcpyFrame);

double NowNs()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) * 1e9 + double(t.tv_nsec);
}


void BM_Distortion(benchmark::State& state)
{
    ScopedManualClock clock;
    ref_ptr<IGBg> picture = NoiseImage(800, 600, 1);
    ref_ptr<IGBg> target = NoiseImage(800, 600, 2);
    ref_ptr<VeskEffectDistortion> effector(
        new VeskEffectDistortion(int32_t(state.range(0)), int32_t(state.range(1)), 1.0f, 1.0f));
    effector->SetAlpha(128);
    VeskEffectDistortion::DistortionPulugin* mesh = effector->GetDistortion();
    mesh->Attach(effector.Get());
    mesh->BuildGrid(800, 600);
    const RECT all{0, 0, 800, 600};
    int32_t t = 0;
    for (auto _ : state) {
        mesh->MovePoints(t += 25);
        mesh->Draw(target.Get(), &all, picture.Get());
    }
    SetRatio(state);
}
// Arguments: cell width, cell height.
BENCHMARK(BM_Distortion)
    ->Args({1, 1})
    ->Args({1, 4})
    ->Args({4, 1})
    ->Args({4, 4})
    ->Args({100, 100})
    ->Args({200, 200})
    ->Unit(benchmark::kMicrosecond);

// The same drawn as the root job draws a layer: once per dirty rectangle,
// here the 19 bands of 32 rows a fully dirty frame has.
void BM_DistortionInBands(benchmark::State& state)
{
    ScopedManualClock clock;
    ref_ptr<IGBg> picture = NoiseImage(800, 600, 1);
    ref_ptr<IGBg> target = NoiseImage(800, 600, 2);
    ref_ptr<VeskEffectDistortion> effector(
        new VeskEffectDistortion(int32_t(state.range(0)), int32_t(state.range(1)), 1.0f, 1.0f));
    effector->SetAlpha(255);
    VeskEffectDistortion::DistortionPulugin* mesh = effector->GetDistortion();
    mesh->Attach(effector.Get());
    mesh->BuildGrid(800, 600);
    int32_t t = 0;
    for (auto _ : state) {
        mesh->MovePoints(t += 25);
        for (int32_t top = 0; top < 600; top += 32) {
            const RECT band{0, top, 800, std::min(top + 32, 600)};
            mesh->Draw(target.Get(), &band, picture.Get());
        }
    }
    SetRatio(state);
}
BENCHMARK(BM_DistortionInBands)
    ->Args({1, 1})
    ->Args({1, 4})
    ->Args({4, 1})
    ->Args({4, 4})
    ->Args({100, 100})
    ->Unit(benchmark::kMicrosecond);

void BM_Sepia(benchmark::State& state)
{
    ref_ptr<IGBg> frame = NoiseImage(800, 600, 3);
    uint32_t tone[256];
    for (uint32_t i = 0; i < 256; ++i)
        tone[i] = i << 16 | (255 - i) << 8 | i / 2;
    const RECT all{0, 0, 800, 600};
    for (auto _ : state)
        SepiaRecolour(frame.Get(), all, tone);
    SetRatio(state);
}
BENCHMARK(BM_Sepia)->Unit(benchmark::kMicrosecond);

struct EngineFirst {
    EngineFirst() { Environment(); }
};

// A director on the harness with its real layers (the engine's factories
// made before the harness publishes its devices).
struct Stage : EngineFirst {
    Stage()
    {
        fakes = InstallFakeSeams();
        InstallSceneEffectMakers(GetDirectorSeams());
        player = ref_ptr<FakeScPlayer>(new FakeScPlayer());
        director = ref_ptr<TestDirector>(new TestDirector());
        director->Begin();
        director->Attach(player.Get());
        harness.PumpFrame();
    }
    ~Stage()
    {
        director->End();
        director->Detach();
        RemoveFakeSeams();
    }
    ref_ptr<VeskSprite> Picture(uint32_t seed)
    {
        ref_ptr<VeskSpriteBg> sprite = CreateSpriteBg();
        ref_ptr<IGBg> image = NoiseImage(800, 600, seed);
        sprite->SetBg(image.Get());
        return ref_ptr<VeskSprite>(sprite.Get());
    }
    ScopedManualClock clock{int64_t{1'000'000'000'000}};
    DirectorHarness harness;
    std::shared_ptr<InstalledFakes> fakes;
    ref_ptr<FakeScPlayer> player;
    ref_ptr<TestDirector> director;
};

void BM_LayerChangeFrame(benchmark::State& state)
{
    Stage stage;
    IGScLayer* layer = stage.director->GetLayer("bg");
    ref_ptr<VeskSprite> pictures[2] = {stage.Picture(4), stage.Picture(5)};
    layer->SetContent(pictures[0].Get(), 0);
    stage.harness.SetStep(500);
    stage.harness.PumpFrame();
    int which = 1;
    for (auto _ : state) {
        state.PauseTiming();
        layer->SetContent(pictures[which].Get(), 1000);
        which ^= 1;
        state.ResumeTiming();
        stage.harness.PumpFrame();  // 500 ms: both pictures blended
    }
    SetRatio(state);
}
BENCHMARK(BM_LayerChangeFrame)->Unit(benchmark::kMicrosecond);

void BM_ShakenLayerFrame(benchmark::State& state)
{
    Stage stage;
    IGScLayer* layer = stage.director->GetLayer("bg");
    ref_ptr<VeskSprite> picture = stage.Picture(6);
    layer->SetContent(picture.Get(), 0);
    ref_ptr<IGCDBNode> entry(new VeskCDBNode());
    SetTreeString(entry.Get(), "param/target", "bg");
    SetTreeString(entry.Get(), "param/x", "10,100,0");
    SetTreeString(entry.Get(), "param/y", "7,130,0");
    SetTreeString(entry.Get(), "param/id", "s");
    ref_ptr<Effect_ShakeLayer> shake(new Effect_ShakeLayer());
    shake->Init("shake", stage.director.Get());
    shake->Setup(entry.Get(), nullptr);
    stage.director->GetBaseJob()->AddChild(shake.Get(), 0);
    stage.harness.SetStep(17);
    stage.harness.PumpFrames(2);
    for (auto _ : state)
        stage.harness.PumpFrame();
    SetRatio(state);
    shake->Setup(nullptr, nullptr);
    stage.harness.PumpFrames(2);
}
BENCHMARK(BM_ShakenLayerFrame)->Unit(benchmark::kMicrosecond);

void BM_StandMoveFrame(benchmark::State& state)
{
    Stage stage;
    ref_ptr<VeskStandMng> stands(new VeskStandMng(nullptr));
    stage.director->GetBaseJob()->AddChild(stands.Get(), 0);
    stands->Reset();
    ref_ptr<IGCDBNode> node(new VeskCDBNode());
    SetTreeString(node.Get(), "name", "a");
    stands->SetStand(stage.Picture(10).Get(), 0, 0, node.Get());
    std::string path;
    for (int64_t i = 0; i < state.range(0); ++i)
        path += (i ? "|" : "") + std::to_string(i % 800 - 400) + "," + std::to_string(i % 600 - 300);
    stands->SetMove("a", path.c_str(), "700", 2, 0);
    stage.harness.SetStep(17);
    stage.harness.PumpFrames(2);
    for (auto _ : state)
        stands->Update();
    SetRatio(state);
    stands->Clear();
    stands->Detach();
    stage.harness.PumpFrame();
}
BENCHMARK(BM_StandMoveFrame)->Arg(100)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);

void BM_FocusOut400x300(benchmark::State& state)
{
    ref_ptr<IGBg> source = NoiseImage(400, 300, 7);
    ref_ptr<IGBg> out = NoiseImage(1, 1, 8);
    for (auto _ : state) {
        BgFocusOutFilter filter(source.Get(), 7);
        filter.Apply(out.Get());
    }
    SetRatio(state);
}
BENCHMARK(BM_FocusOut400x300)->Unit(benchmark::kMicrosecond);

// A page's effect command: its name and parameters.
struct EffectCommand {
    const char* name;
    std::vector<std::pair<const char*, const char*>> params;
};
const EffectCommand kEffectCommands[] = {
    {"se", {{"file", "knock.ogg"}}},
    {"se_loop", {{"file", "rain.ogg"}, {"fadein", "500"}}},
    {"se_auto_mute", {{"target_id", "env_se"}, {"true_name", "hero"}}},
    {"shake", {{"id", "s"}, {"target", "bg"}, {"x", "10,100,0"}, {"y", "7,130,0"}}},
    {"yugami", {{"id", "y"}, {"lx", "100"}, {"ly", "100"}}},
};

std::vector<uint8_t> OggTone(uint32_t frames, double hertz)
{
    std::vector<int16_t> samples(size_t(frames) * 2);
    for (uint32_t i = 0; i < frames; ++i)
        samples[2 * i] = samples[2 * i + 1] = int16_t(8000.0 * std::sin(6.283185307 * hertz * i / 44100.0));
    return EncodeOggVorbis(samples.data(), frames, 2, 44100, 0.4f);
}

void BM_EffectSetup(benchmark::State& state, const EffectCommand& command)
{
    Stage stage;
    if (!stage.harness.EnableSound(&stage.clock.clock())) {
        state.SkipWithError("no sound device on the harness");
        return;
    }
    ref_ptr<VeskSeMng> se(new VeskSeMng());
    se->Init(stage.harness.Device());
    VeskIfSingleton<IGSeMng>::Set(INSTID_SeMng, se.Get());
    stage.harness.onFrame = [&se](int32_t) { se->Update(); };
    const std::vector<uint8_t> knock = OggTone(44100 / 2, 660), rain = OggTone(44100 * 20, 220);
    stage.harness.WriteDataFile("se/knock.ogg", knock.data(), knock.size());
    stage.harness.WriteDataFile("se/rain.ogg", rain.data(), rain.size());
    ref_ptr<VeskSprite> picture = stage.Picture(9);
    stage.director->GetLayer("bg")->SetContent(picture.Get(), 0);
    stage.harness.SetStep(17);
    stage.harness.PumpFrames(2);
    double total = 0;
    for (auto _ : state) {
        IGCDBNode* page = stage.player->NextPage();
        IGCDBNode* line = page->GetOrCreateNode("effect/line/1");
        SetTreeString(line, "command", command.name);
        IGCDBNode* params = line->GetOrCreateNode("param");
        for (const auto& [key, value] : command.params)
            SetTreeString(params, key, value);
        const double start = NowNs();
        stage.director->RunPageEffects(page);
        stage.harness.PumpFrame();
        const double spent = NowNs() - start;
        total += spent;
        state.SetIterationTime(spent * 1e-9);
        // A page without the effect ends it; its fade-out and the one-shot
        // sound run out.
        stage.director->RunPageEffects(stage.player->NextPage());
        stage.harness.PumpFrames(60);
    }
    state.counters["ms"] = total / double(state.iterations()) / 1e6;
    stage.harness.onFrame = nullptr;
    VeskIfSingleton<IGSeMng>::Set(INSTID_SeMng, nullptr);
    se->Uninit();
}

}  // namespace

int main(int argc, char** argv)
{
    for (const EffectCommand& command : kEffectCommands)
        benchmark::RegisterBenchmark((std::string("BM_EffectSetup/") + command.name).c_str(),
                                     [&command](benchmark::State& state) { BM_EffectSetup(state, command); })
            ->UseManualTime()
            ->Iterations(20)
            ->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
