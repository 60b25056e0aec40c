// A director scene composed on the headless harness: an 800 x 600
// background, three 400 x 600 stands with soft alpha and a text window (a
// box at alpha 200 and a text sprite of 200 glyphs of IPA Gothic). (a) every
// sprite redrawn each frame; (b) the glyphs fading in as they are typed.
// The peer in the same run is a memcpy of the 800 x 600 frame; each case
// reports its time per frame and its ratio to that copy.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "director/harness/DirectorHarness.h"
#include "graphics/VeskBg.h"
#include "kernel/IGInterfaceMng.h"
#include "kernel/VeskClassGuids.h"
#include "kernel/VeskDiagnostics.h"
#include "kernel/VeskGlobals.h"
#include "kernel/VeskInstanceGuids.h"
#include "platform/Clock.h"
#include "secure/VeskSecureFactoryRows.h"
#include "sprite/FontStyleDesc.h"
#include "sprite/TextStyleDesc.h"
#include "sprite/VeskFont.h"
#include "sprite/VeskFontMaker.h"
#include "sprite/VeskSpriteBg.h"
#include "sprite/VeskSpriteBox.h"
#include "sprite/VeskTextAttrib.h"
#include "sprite/VeskTextSprite.h"
#include "sprite/VeskTextSpriteContainer.h"
#include "storage/VeskArchive2.h"

namespace {

// The machine's monotonic clock in nanoseconds (the harness's counter is
// its own, so the real clock is free for timing).
double NowNs()
{
    // frequency starts at 1 so the division below never has a zero divisor. Ticks become
    // nanoseconds as count * 1e9 / frequency: 3,000,000 ticks at 10,000,000 per second give
    // 300,000,000 ns.
    int64_t count = 0, frequency = 1;
    QueryPerformanceCounter(&count);
    QueryPerformanceFrequency(&frequency);
    return double(count) * 1e9 / double(frequency);
}

// The body's and the ruby's font set ids. Scene registers each with the font maker, and the text
// style names them to pick the fonts.
constexpr GUID kBodySet = {0x5E7B0D02, 0x0002, 0x0001, {2, 2, 2, 2, 2, 2, 2, 1}};
constexpr GUID kRubySet = {0x5E7B0D02, 0x0002, 0x0002, {2, 2, 2, 2, 2, 2, 2, 2}};

// 200 characters of body text.
const char kPage[] =
    "　春の終わりの夕暮れ、私は駅前の小さな喫茶店で彼女を待っていた。窓の外では雑踏が絶え間なく"
    "流れ、信号が変わるたびに人の波が押し寄せては引いていく。約束の時間はもう十分も過ぎている。それでも不思議と"
    "焦りはなかった。湯気の消えかけたコーヒーを一口飲み、ポケットの中の古い手紙に指先で触れる。あの日、彼女が"
    "最後に残した言葉を、私はまだ覚えている。扉の鈴が鳴り、振り返ると、そこには見慣れた笑顔があった。"
    "ごめんね、と彼女は言った。";

// The effector Restart hands to the text sprite when the character delay is positive. It turns
// each glyph's progress into that glyph's alpha.
class FadeIn final : public VeskTextSpriteEffector {
public:
    void Apply(VeskTextSpriteContainer* glyph, float progress) override
    {
        // A progress of 0.5 gives int(127.5) = 127. Any progress of 1 or more is pinned at 255
        // rather than scaled.
        glyph->SetAlpha(uint8_t(progress >= 1.0f ? 255 : int(255.0f * progress)));
    }
};

ref_ptr<IGBg> Picture(int32_t w, int32_t h, bool alpha, uint32_t seed)
{
    ref_ptr<IGBg> image;
    CreateInstance(CLSID_VeskBg, &image);
    image->Create(w, h, alpha, false);
    // Pixels are written straight into the row table, row y then column x, each one word with
    // alpha in the top byte.
    uint32_t* const* rows = image->GetRowTable();
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            // Red comes from x * 3 + seed and green from y + seed, each kept to one byte; blue is
            // fixed. At x = 100 with seed 40, red is (300 + 40) & 0xFF = 84.
            const uint32_t rgb = ((uint32_t(x) * 3 + seed) & 0xFF) << 16 | ((uint32_t(y) + seed) & 0xFF) << 8 | 0x40;
            // Soft alpha: opaque in the middle, fading toward the sides.
            const int32_t edge = std::min(x, w - 1 - x);
            // Alpha is twice the distance to the nearer side, capped at 255. In a 400-wide
            // picture, x = 0 gives 0, x = 10 gives 20, and from x = 128 to 271 every pixel gives
            // 255.
            const uint32_t a = alpha ? uint32_t(std::min(255, edge * 2)) : 255u;
            rows[y][x] = a << 24 | rgb;
        }
    return image;
}

// Each benchmark builds its own Scene. That gives it a fresh harness, fonts and sprite tree over
// factories set up once per process.
struct Scene {
    Scene()
    {
        // Only the first Scene registers the factory rows and makes the interface manager; later
        // Scenes reuse them.
        static bool started = false;
        if (!started) {
            GlobalErrorReporter.enabled = false;
            DeviceLog.enabled = false;
            AddSecureFactoryRows();
            AddStorageFactoryRows();
            AddGraphicsFactoryRows();
            AddSpriteFactoryRows();
            AddFontFactoryRows();
            CreateInterfaceMng();
            started = true;
        }
        harness = std::make_unique<DirectorHarness>(25);
        maker = ref_ptr<VeskFontMaker>(new VeskFontMaker());
        // The font maker is published before the fonts are registered with it. The destructor
        // clears this instance again.
        GetInterfaceMng()->SetInstance(INSTID_FontMakerFirst, maker.Get());
        body = CreateFontObject();
        body->CreateFromFace(24, "ＭＳ ゴシック", 4);
        ruby = CreateFontObject();
        ruby->CreateFromFace(12, "ＭＳ ゴシック", 4);
        FontStyleDesc style{};
        ReadFontStyle("<font color=FFFFFFFF><edge size=1 color=000000FF>", &style);
        maker->RegisterFont(kBodySet, body.Get(), &style);
        maker->RegisterFont(kRubySet, ruby.Get(), &style);

        VeskRootJob* root = harness->Root();
        bg = CreateSpriteBg();
        bg->SetBg(Picture(800, 600, false, 0).Get());
        root->AddChild(bg.Get(), 0);
        // The stands sit at x = 0, 200 and 400 and are 400 wide, so neighbours overlap by 200
        // pixels. Their depths 10 to 12 put them above the background at 0.
        for (int i = 0; i < 3; ++i) {
            stands[i] = CreateSpriteBg();
            stands[i]->SetBg(Picture(400, 600, true, uint32_t(40 * i)).Get());
            stands[i]->SetPosition(i * 200, 0, 0);
            root->AddChild(stands[i].Get(), 10 + i);
        }
        // The box spans y 420 to 600, the frame's bottom. The text, at y 430 to 590 and depth 101,
        // lies inside it and draws above it.
        box = CreateSpriteBox();
        box->SetSize(800, 180);
        box->SetColor(0xFF202020u);
        box->SetAlpha(200);
        box->SetPosition(0, 420, 0);
        root->AddChild(box.Get(), 100);
        text = ref_ptr<VeskTextSprite>(new VeskTextSprite());
        TextStyleDesc first;
        first.bodySet = kBodySet;
        first.rubySet = kRubySet;
        text->SetTextStyle(first);
        text->StoreDefaultAttrib();
        text->SetSize(760, 160);
        text->SetPosition(20, 430, 0);
        root->AddChild(text.Get(), 101);
        // The text is set with no delay, and three frames are pumped here, outside any timed loop.
        Restart(0);
        harness->PumpFrames(3);
    }
    ~Scene()
    {
        // The sprites are detached and one frame pumped while the harness still exists. The font
        // maker is cleared before the harness is destroyed.
        harness->Root()->DetachAll();
        harness->PumpFrame();
        GetInterfaceMng()->SetInstance(INSTID_FontMakerFirst, nullptr);
        harness.reset();
    }
    void Restart(int32_t delay)
    {
        text->Clear();
        text->SetCharDelay(delay);
        // A delay of 0 removes the effector. A positive delay installs fade, so glyphs appear one
        // by one and fade in.
        text->SetEffector(delay > 0 ? &fade : nullptr, delay > 0 ? 300 : 0);
        text->SetText(kPage);
    }
    // Marks every sprite dirty, so the next PumpFrame redraws the whole scene.
    void InvalidateAll()
    {
        bg->Invalidate(0);
        for (auto& s : stands)
            s->Invalidate(0);
        box->Invalidate(0);
        text->Invalidate(0);
    }

    std::unique_ptr<DirectorHarness> harness;
    ref_ptr<VeskFontMaker> maker;
    ref_ptr<IGFont> body, ruby;
    ref_ptr<VeskSpriteBg> bg;
    ref_ptr<VeskSpriteBg> stands[3];
    ref_ptr<VeskSpriteBox> box;
    ref_ptr<VeskTextSprite> text;
    // Owned by the Scene; the text sprite is given only its address in Restart.
    FadeIn fade;
};

// Nanoseconds of one memcpy of an 800 x 600 x 4 frame (best of 50).
double MemcpyNanoseconds()
{
    // Each copy moves 800 * 600 * 4 = 1,920,000 bytes. Keeping the best of 50 single copies leaves
    // out runs slowed by interruptions.
    std::vector<uint32_t> a(800 * 600, 1), b(800 * 600);
    double best = 1e30;
    for (int i = 0; i < 50; ++i) {
        const double t0 = NowNs();
        std::memcpy(b.data(), a.data(), a.size() * 4);
        benchmark::DoNotOptimize(b.data());
        best = std::min(best, NowNs() - t0);
    }
    return best;
}

void Report(benchmark::State& state, double totalNs, int64_t frames)
{
    // With zero frames the result is 0 instead of a division by zero.
    const double perFrame = frames > 0 ? totalNs / double(frames) : 0;
    state.counters["ms_per_frame"] = perFrame / 1e6;
    // The copy is timed afresh on each call. For example, 6 ms per frame over a 0.5 ms copy
    // reports 12.
    state.counters["x_memcpy"] = perFrame / MemcpyNanoseconds();
}

void BM_AllRedrawn(benchmark::State& state)
{
    Scene scene;
    // All 200 glyphs are shown at once, so each frame redraws the full text with no typing.
    scene.text->ShowAll();
    double total = 0;
    int64_t frames = 0;
    for (auto _ : state) {
        // Only the invalidation and the frame are summed into total. The counters come from this
        // sum, not from the library's own timer.
        const double t0 = NowNs();
        scene.InvalidateAll();
        scene.harness->PumpFrame();
        total += NowNs() - t0;
        ++frames;
    }
    Report(state, total, frames);
}
BENCHMARK(BM_AllRedrawn)->Unit(benchmark::kMillisecond);

void BM_GlyphsFadingIn(benchmark::State& state)
{
    Scene scene;
    scene.Restart(40);
    double total = 0;
    int64_t frames = 0;
    for (auto _ : state) {
        // Once the page is fully typed, it restarts with the library's timer paused. t0 is taken
        // after the restart, so total excludes it too.
        if (scene.text->IsAllShown()) {
            state.PauseTiming();
            scene.Restart(40);
            state.ResumeTiming();
        }
        const double t0 = NowNs();
        scene.harness->PumpFrame();
        total += NowNs() - t0;
        ++frames;
    }
    Report(state, total, frames);
}
BENCHMARK(BM_GlyphsFadingIn)->Unit(benchmark::kMillisecond);

// The same copy as MemcpyNanoseconds, but timed by the library. ClobberMemory keeps each copy's
// stores from being dropped.
void BM_FrameMemcpy(benchmark::State& state)
{
    std::vector<uint32_t> a(800 * 600, 1), b(800 * 600);
    for (auto _ : state) {
        std::memcpy(b.data(), a.data(), a.size() * 4);
        benchmark::DoNotOptimize(b.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_FrameMemcpy)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
