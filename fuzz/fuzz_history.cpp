// Both history screens over an outside history tree: the input's first
// byte picks the keys pressed each frame, the rest is loaded as the tree
// (an empty tree when it does not load). The game's screen and the
// engine's screen each run a few frames on the headless stage; voices name
// files that do not exist. The stage is made once (FuzzStage).
#include <cstddef>
#include <cstdint>
#include <vector>

#include "director/HisotryTextJob.h"
#include "director/harness/DirectorHarness.h"
#include "director/tests/FakeScPlayer.h"
#include "fuzz/FuzzDirectorSetup.h"
#include "game/GameScenarioPlayer.h"
#include "kernel/VeskIfSingleton.h"
#include "kernel/VeskInstanceGuids.h"
#include "screens/HistoyScreenJob.h"
#include "sprite/VeskFontMaker.h"
#include "storage/VeskCDBNode.h"
#include "storage/VeskMemStream.h"

namespace {

constexpr int32_t kKeys[] = {0x1000, 0x1001, 0x1002, 0x1003, 0x10000015, 0x10000016, 0x10000020, 1};

void Frames(DirectorHarness& harness, uint8_t keys, int count)
{
    for (int i = 0; i < count; ++i) {
        for (int k = 0; k < 8; ++k)
            if (keys & (1u << ((k + i) % 8)))
                harness.Input().Tap(kKeys[k]);
        harness.PumpFrame();
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    SetUpStageForFuzzing();
    FuzzStage::Get().WithoutDataFiles();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > 65536)
        return 0;
    const uint8_t keys = data[0];
    ref_ptr<IGCDBNode> tree(new VeskCDBNode());
    {
        std::vector<uint8_t> bytes(data + 1, data + size);
        ref_ptr<VeskMemStream> source(new VeskMemStream(bytes.data(), uint32_t(bytes.size())));
        if (tree->Load(source.Get()) == 0)
            tree = ref_ptr<IGCDBNode>(new VeskCDBNode());
    }
    FuzzStage& stage = FuzzStage::Get();
    DirectorHarness& harness = stage.Begin(25);
    ref_ptr<FakeScPlayer> player(new FakeScPlayer());
    SetScenarioPlayer(player.Get());
    player->GetConfigNode()->GetOrCreateString("control/voice_auto_replay")->Set("enable");

    {
        ref_ptr<HistoyScreenJob> game(new HistoyScreenJob(player.Get(), tree.Get(), nullptr));
        harness.Root()->AddChild(game.Get(), 900);
        Frames(harness, keys, 6);
        game->Detach();
        harness.PumpFrame();
        ref_ptr<HisotryTextJob> engine(new HisotryTextJob(player.Get(), tree.Get()));
        harness.Root()->AddChild(engine.Get(), 900);
        Frames(harness, keys, 12);
        engine->Detach();
        harness.PumpFrame();
        stage.End();
    }
    SetScenarioPlayer(nullptr);
    return 0;
}
