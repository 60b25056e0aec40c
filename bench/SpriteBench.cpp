// Frame composition of a page-like scene by the root job, against the same
// drawing calls made directly on a frame image in the same run: an 800 x 600
// background, three 400 x 600 pictures with alpha, a translucent box and 400
// small sprites of 24 x 24. Figures: the whole frame redrawn (all dirty),
// a frame where nothing changed, and a frame where one small sprite moves.
#include <benchmark/benchmark.h>

#include <vector>

#include "graphics/IGDrawTarget.h"
#include "graphics/VeskBg.h"
#include "kernel/IGInterfaceMng.h"
#include "kernel/VeskClassGuids.h"
#include "kernel/VeskGlobals.h"
#include "kernel/VeskRootJob.h"
#include "secure/VeskSecureFactoryRows.h"
#include "sprite/VeskSpriteBg.h"
#include "sprite/VeskSpriteBox.h"
#include "storage/VeskArchive2.h"

namespace {

constexpr int kSmall = 400;

ref_ptr<IGBg> Image(int w, int h, bool alpha, uint32_t colour)
{
    ref_ptr<IGBg> image;
    CreateInstance(CLSID_VeskBg, &image);
    image->Create(w, h, alpha, false);
    image->Fill(colour, nullptr);
    if (alpha) {
        // A gradient of alpha, so the blend does real work.
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                image->GetRowTable()[y][x] = (colour & 0xFFFFFF) | uint32_t((x + y) & 0xFF) << 24;
    }
    return image;
}

struct Scene {
    Scene()
    {
        static bool started = false;
        if (!started) {
            GlobalErrorReporter.enabled = false;
            AddSecureFactoryRows();
            AddStorageFactoryRows();
            AddGraphicsFactoryRows();
            AddSpriteFactoryRows();
            CreateInterfaceMng();
            started = true;
        }
        background = Image(800, 600, false, 0x203040);
        for (int i = 0; i < 3; ++i)
            pictures.push_back(Image(400, 600, true, 0x808080u + uint32_t(i) * 0x101010u));
        small = Image(24, 24, false, 0xC0A080);
        root = ref_ptr<VeskRootJob>(new VeskRootJob);
        const SIZE size{800, 600};
        root->Init(&size);
        // The scene keeps every sprite: a child that only its parent holds
        // leaves the tree.
        sprites.push_back(Add(background.Get(), 0, 0, 0));
        for (int i = 0; i < 3; ++i)
            sprites.push_back(Add(pictures[size_t(i)].Get(), i * 200, 0, 1 + i));
        box = CreateSpriteBox();
        box->SetColor(0x80000000u);
        box->SetPosition(100, 350, 0);
        box->SetSize(600, 200);
        root->AddChild(box.Get(), 10);
        for (int i = 0; i < kSmall; ++i)
            smallSprites.push_back(Add(small.Get(), 10 + (i % 25) * 31, 10 + (i / 25) * 36, 20));
        root->UpdateFrame();
    }
    ~Scene() { root->DetachAll(); }

    ref_ptr<VeskSpriteBg> Add(IGBg* image, int x, int y, int priority)
    {
        ref_ptr<VeskSpriteBg> s = CreateSpriteBg();
        s->SetBg(image);
        s->SetPosition(x, y, 0);
        root->AddChild(s.Get(), priority);
        return s;
    }

    // The same calls as the composed frame, straight on an image.
    void DrawDirect(IGBg* frame)
    {
        const RECT all{0, 0, 800, 600};
        frame->FillRect(0, 255, &all, &all, 0);
        frame->Blt(background.Get(), 0, 0, 255, background->GetRect(), background->GetSize(), &all, 0);
        for (int i = 0; i < 3; ++i)
            frame->Blt(pictures[size_t(i)].Get(), i * 200, 0, 255, pictures[size_t(i)]->GetRect(),
                       pictures[size_t(i)]->GetSize(), &all, 0);
        const RECT boxRect{100, 350, 700, 550};
        frame->FillRect(0, 128, &boxRect, &all, 0);
        for (int i = 0; i < kSmall; ++i)
            frame->Blt(small.Get(), 10 + (i % 25) * 31, 10 + (i / 25) * 36, 255, small->GetRect(), small->GetSize(),
                       &all, 0);
    }

    ref_ptr<IGBg> background;
    std::vector<ref_ptr<IGBg>> pictures;
    ref_ptr<IGBg> small;
    ref_ptr<VeskRootJob> root;
    ref_ptr<VeskSpriteBox> box;
    std::vector<ref_ptr<VeskSpriteBg>> sprites;
    std::vector<ref_ptr<VeskSpriteBg>> smallSprites;
};

void BM_ComposedAllDirty(benchmark::State& state)
{
    Scene scene;
    for (auto _ : state) {
        scene.root->GetDrawTarget()->GetMultiRects()->AddRect(nullptr);
        scene.root->UpdateFrame();
    }
}
BENCHMARK(BM_ComposedAllDirty)->Unit(benchmark::kMicrosecond);

void BM_DirectCalls(benchmark::State& state)
{
    Scene scene;
    ref_ptr<IGBg> frame = Image(800, 600, false, 0);
    // Both sides must make the same frame, or the figures compare nothing.
    scene.root->GetDrawTarget()->GetMultiRects()->AddRect(nullptr);
    scene.root->UpdateFrame();
    scene.DrawDirect(frame.Get());
    IGBg* composed = scene.root->GetDrawTarget()->GetImage();
    for (int y = 0; y < 600; ++y)
        for (int x = 0; x < 800; ++x)
            if ((composed->GetRowTable()[y][x] ^ frame->GetRowTable()[y][x]) & 0xFFFFFF) {
                state.SkipWithError("the composed frame differs from the direct one");
                return;
            }
    for (auto _ : state) {
        scene.DrawDirect(frame.Get());
        benchmark::DoNotOptimize(frame->GetBits());
    }
}
BENCHMARK(BM_DirectCalls)->Unit(benchmark::kMicrosecond);

void BM_ComposedUnchanged(benchmark::State& state)
{
    Scene scene;
    scene.root->UpdateFrame();
    for (auto _ : state)
        scene.root->UpdateFrame();
}
BENCHMARK(BM_ComposedUnchanged)->Unit(benchmark::kMicrosecond);

void BM_ComposedOneSpriteMoving(benchmark::State& state)
{
    Scene scene;
    VeskSpriteBg* mover = scene.smallSprites[200].Get();
    int step = 0;
    for (auto _ : state) {
        mover->SetPosition(300 + (step & 63), 300, 0);
        ++step;
        scene.root->UpdateFrame();
    }
}
BENCHMARK(BM_ComposedOneSpriteMoving)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
