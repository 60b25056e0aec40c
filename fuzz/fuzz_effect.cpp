// The effect commands from outside bytes: the input becomes a command name
// and parameters (fields split at 0 bytes: name, then key, value, key,
// value ...). Each goes through the interpreter checking only, then
// running under a frame budget (a frame pump that throws after 40 frames),
// with the fake player, stand manager and SE manager; every job the
// factory makes gets its Setup and some frames; the splitters, the macro
// split and the voice manager (recording streams) take the raw text.
//
// The command is also the page's first effect line, and a macro the
// director runs shows that page again (the fake player's macro runs the
// page's effects, a few levels deep): a "macro" command names itself, any
// other command runs inside a macro.
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <cstdint>
#include <string>
#include <vector>

#include "director/SceneText.h"
#include "director/VeskScVoiceMng.h"
#include "director/harness/DirectorHarness.h"
#include "director/tests/DirectorFakes.h"
#include "director/tests/DirectorTestEnvironment.h"
#include "director/tests/EffectFakes.h"
#include "director/tests/FakeScPlayer.h"
#include "director/tests/TestDirector.h"
#include "director/tests/VoiceFakes.h"
#include "fuzz/FuzzStageSize.h"
#include "fuzz/FuzzStorageSetup.h"
#include "kernel/VeskApp.h"
#include "kernel/VeskIfSingleton.h"
#include "kernel/VeskInstanceGuids.h"
#include "platform/CrtNumbers.h"
#include "platform/null/ManualClock.h"
#include "scenario/ScenarioTree.h"

namespace {

// The engine's factories and interface manager, made before the harness
// publishes its application and devices.
struct Engine {
    Engine()
    {
        environment.SetUp();
        KeepSecureRegistry();
    }
    DirectorEnvironment environment;
};

struct World : Engine {
    World()
    {
        fakes = InstallFakeSeams();
        se = ref_ptr<FakeSeMng>(new FakeSeMng());
        VeskIfSingleton<IGSeMng>::Set(INSTID_SeMng, se.Get());
        player = ref_ptr<FakeScPlayer>(new FakeScPlayer());
        director = ref_ptr<TestDirector>(new TestDirector());
        director->Begin();
        director->Attach(player.Get());
        FakeScPlayer::A::Director(*player) = ref_ptr<IGScDirector>(director.Get());
        harness.PumpFrame();
        RemoveStageFolderAtExit(harness.DataFolder());
    }
    ScopedManualClock clock{int64_t{1'000'000'000'000}};
    DirectorHarness harness{25, kFuzzStageWidth, kFuzzStageHeight};
    std::shared_ptr<InstalledFakes> fakes;
    ref_ptr<FakeSeMng> se;
    ref_ptr<FakeScPlayer> player;
    ref_ptr<TestDirector> director;
};

// Frames until the budget is spent, then a quit out of the pump.
void Budgeted(World& world, int32_t frames, const std::function<void()>& body)
{
    world.harness.quitAtFrame = world.harness.FrameCount() + frames;
    try {
        body();
    } catch (const VeskAppQuitException&) {
    }
    world.harness.quitAtFrame = 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static World* world = new World();
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> fields(1);
    for (char c : text) {
        if (c == '\0')
            fields.emplace_back();
        else
            fields.back() += c;
    }
    FakeScPlayer* player = world->player.Get();
    player->NextPage();
    ref_ptr<IGCDBNode> command(new VeskCDBNode());
    SetTreeString(command.Get(), "command", fields[0].c_str());
    IGCDBNode* params = command->GetOrCreateNode("param");
    for (size_t i = 1; i + 1 < fields.size(); i += 2)
        if (IsPlainItemName(fields[i]))
            SetTreeString(params, fields[i].c_str(), fields[i + 1].c_str());

    player->Page()->GetOrCreateNode("effect/line/0")->CopyFrom(command.Get());
    int32_t depth = 0;
    player->onMacro = [&]() {
        if (depth >= 4)
            return;
        ++depth;
        world->director->RunPageEffects(player->Page());
        --depth;
    };

    world->director->ExecEffectCommand(command.Get(), player->Page(), true);
    SetTreeString(player->Page(), "text/true_name", fields.back().c_str());
    Budgeted(*world, 40, [&]() {
        world->director->ExecEffectCommand(command.Get(), player->Page(), false);
        world->director->RunPageEffects(player->Page());
        ref_ptr<VeskScEffect> job = world->director->CreateEffect(command.Get());
        if (job.IsValid()) {
            job->Init(fields[0].c_str(), world->director.Get());
            job->Setup(command.Get(), player->Page());
            world->director->GetBaseJob()->AddChild(job.Get(), 0);
            world->harness.PumpFrames(3);
            job->Setup(nullptr, player->Page());
            job->Run();
        }
        world->harness.PumpFrames(2);
    });
    // End every stored effect, so inputs do not pile up jobs. The effects
    // run out their time (1.25 s) in coarse frames: their later frames
    // reach the code the earlier ones did.
    player->Page()->DeleteNode("effect/continual");
    world->harness.SetStep(125);
    Budgeted(*world, 20, [&]() {
        world->director->RunPageEffects(player->Page());
        world->harness.PumpFrames(10);
    });
    world->harness.SetStep(25);

    std::vector<std::string> list;
    std::map<std::string, std::string> pairs;
    world->director->SplitParamList(text.c_str(), &list);
    world->director->ParseParamPairs(fields[0].c_str(), &pairs);
    SplitMacroArguments(text);
    SplitAtSpeakerMark(text);

    auto log = std::make_shared<VoiceLog>();
    log->files = {"voice/" + fields[0]};
    ref_ptr<RecordingDevice> device(new RecordingDevice(log));
    VeskScVoiceMng voices(player, device.Get());
    voices.PlayVoice(fields[0].c_str(), fields.back().c_str(), fields.size() > 2 ? CrtAtoi(fields[1].c_str()) : 0);
    voices.PlayAll();
    voices.StopAll(fields.size() > 1 ? CrtAtoi(fields[1].c_str()) : 0);
    player->onMacro = nullptr;
    // What the input made goes now rather than with the next input (the
    // page, the macros and errors it recorded), so that the allocations of
    // a run balance and libFuzzer's leak check does not run it again.
    player->macros = {};
    player->TakeErrors();
    player->NextPage();
    player->ForgetPreviousPage();
    return 0;
}
