// Scene transitions from outside bytes. The input's fields (split at 0
// bytes) are a transition type, parameter pairs, and texts that give times
// and a stand path: the parameter function reads them from a page, the
// plug-in made for the page and each transition plug-in run Begin,
// BeginEx, Update and Draw on small pictures at the given times (the rule
// map's bytes come from the input too); the path and time texts go through
// a stand manager's SetMove and its frames.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "director/SceneFadeChoice.h"
#include "director/SfBlockFade.h"
#include "director/SfCrossFade.h"
#include "director/SfPanelFade.h"
#include "director/SfRasterFade.h"
#include "director/SfRotateFade.h"
#include "director/SfShadingOffFade.h"
#include "director/SfWipe.h"
#include "director/SfZoomFade.h"
#include "director/VeskScLayer.h"
#include "director/VeskStandMng.h"
#include "director/harness/DirectorHarness.h"
#include "director/tests/DirectorTestEnvironment.h"
#include "fuzz/FuzzStageSize.h"
#include "fuzz/FuzzStorageSetup.h"
#include "kernel/VeskClassGuids.h"
#include "kernel/VeskCreators.h"
#include "platform/null/ManualClock.h"
#include "storage/StorageCreators.h"

namespace {

// Shared state made once per process and never freed. Members are built in declaration order, so
// the manual clock exists before the environment and harness are made, and the constructor body
// runs only after all four exist. It adds `parent` under the harness root and pumps one frame, so
// every input's stand manager hangs from an already placed sprite.
struct World {
    World()
    {
        environment.SetUp();
        KeepSecureRegistry();
        // Director code that asks the seams for a layer gets a `VeskScLayer`.
        GetDirectorSeams().makeLayer = []() { return ref_ptr<IGScLayer>(new VeskScLayer()); };
        parent = ref_ptr<VeskSprite>(new VeskSprite());
        harness.Root()->AddChild(parent.Get(), 0);
        harness.PumpFrame();
        RemoveStageFolderAtExit(harness.DataFolder());
    }
    ScopedManualClock clock{int64_t{1'000'000'000'000}};
    DirectorEnvironment environment;
    DirectorHarness harness{25, kFuzzStageWidth, kFuzzStageHeight};
    ref_ptr<VeskSprite> parent;
};

ref_ptr<IGBg> Picture(int32_t w, int32_t h, uint32_t colour)
{
    ref_ptr<IGBg> image;
    CreateInstance(CLSID_VeskBg, &image);
    image->Create(w, h, false, false);
    image->Fill(colour, nullptr);
    return image;
}

// `hold` keeps the plugin for the whole call, so callers may pass a fresh `new` object. One
// `Update` runs after `Begin` but before `BeginEx`, with the first time or 0 when there are none.
// Each time then gets an `Update` and a `Draw` into `target`. The clip starts at x = -3 and
// reaches x = 40, past the 23×17 pictures on both sides.
void Drive(IGFaderPlugin* plugin, int32_t total, const std::vector<int32_t>& times)
{
    ref_ptr<IGFaderPlugin> hold(plugin);
    ref_ptr<IGBg> old = Picture(23, 17, 0xFFC82878u), now = Picture(23, 17, 0xFF1EDC5Au), target = Picture(23, 17, 0);
    const RECT clip{-3, 2, 40, 16};
    plugin->Begin(total, old.Get());
    plugin->Update(total, times.empty() ? 0 : times[0], now.Get());
    plugin->BeginEx(total, old.Get(), now.Get());
    for (int32_t t : times) {
        // Times are capped at `total` but not below: with `total` 500, a time of 600 becomes 500,
        // while -500 passes through unchanged.
        plugin->Update(total, t < total ? t : total, now.Get());
        plugin->Draw(target.Get(), &clip, now.Get());
    }
    plugin->End();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static World* world = new World();
    const std::string text(reinterpret_cast<const char*>(data), size);
    // Splitting at 0 bytes always leaves at least one field: "a\0b\0" gives "a", "b" and "".
    std::vector<std::string> fields(1);
    for (char c : text) {
        if (c == '\0')
            fields.emplace_back();
        else
            fields.back() += c;
    }
    ref_ptr<IGCDBNode> page = CreateCDBNode();
    page->GetOrCreateString("page_setting/scene_fade/type")->Set(fields[0].c_str());
    // Pairs start at field 1 and `i` stays under 40, so at most 20 parameters are set. Names
    // containing '/' or '\\' are skipped, so each one stays a single item directly under "param/".
    for (size_t i = 1; i + 1 < fields.size() && i < 40; i += 2)
        if (!fields[i].empty() && fields[i].find_first_of("/\\") == std::string::npos)
            page->GetOrCreateString(("page_setting/scene_fade/param/" + fields[i]).c_str())->Set(fields[i + 1].c_str());
    const SceneFadeParams params = ReadSceneFadeParams(page.Get());
    const std::string& last = fields.back();
    // C++ `%` keeps the sign, so `total` lies between -99999 and 99999.
    const int32_t total = ScriptInt(last.c_str()) % 100000;
    std::vector<int32_t> times;
    // At most six times, each `byte*37-500`: byte 0 gives -500, 'A' (65) gives 1905 and 255 gives
    // 8935.
    for (size_t i = 0; i < last.size() && times.size() < 6; ++i)
        times.push_back(int32_t(uint8_t(last[i])) * 37 - 500);
    SceneFadeTime(params.time, total, last);

    // Only a valid plugin from `MakeSceneFade` is driven.
    if (ref_ptr<IGFaderPlugin> made = MakeSceneFade(params); made.IsValid())
        Drive(made.Get(), total, times);
    Drive(new SfCrossFade(params.curve), total, times);
    ref_ptr<IGAlphaMap> rule;
    CreateInstance(CLSID_VeskAlphaMap, &rule);
    // The rule map is 1–7 by 1–5 from the input size, with its bytes cycled from the input. For
    // example, size 10 gives a 4×1 map holding `data[0..3]`.
    const int32_t rw = 1 + int32_t(size % 7), rh = 1 + int32_t(size % 5);
    rule->Create(rw, rh);
    for (int32_t i = 0; i < rw * rh; ++i)
        rule->GetBits()[i] = size > 0 ? data[size_t(i) % size] : 0;
    // The offset's x comes from the type field read as a script integer, and its y is `total`.
    const POINT offset{ScriptInt(fields[0].c_str()), total};
    Drive(new SfCrossFade(rule.Get(), params.range, params.invert, &offset, params.curve), total, times);
    for (int32_t kind = 0; kind < 3; ++kind)
        Drive(new SfShadingOffFade(kind, params.flush), total, times);
    Drive(new SfWipe(params.wipeWidth, params.wipeDir.c_str(), params.sudare), total, times);
    Drive(new SfBlockFade(params.blockSize, params.blockMove, params.blockFloat, params.timeRatio, params.blockRotate,
                          params.blockDir.c_str()),
          total, times);
    Drive(new SfRasterFade(params.rasterT, params.rasterL, params.rasterAs, params.rasterAd), total, times);
    Drive(new SfPanelFade(params.panelType), total, times);
    Drive(new SfRotateFade(params.rotateFlags, params.turns), total, times);
    ZoomPlane from, to;
    from.picture = Picture(5 + int32_t(size % 9), 3, 0xFF102030u);
    from.x = params.blockMove;
    from.zoomX = params.timeRatio;
    to.picture = Picture(23, 17, 0xFF302010u);
    to.zoomX = to.zoomY = params.turns;
    to.y = params.rasterAs;
    Drive(new SfZoomFade(from, to), total, times);

    // The stand manager goes under the shared parent and gets one stand named "a", which the move
    // names. The step is set to 1–400 for four frames, then the moves are finished. Finally the
    // step returns to 25 after `Detach`, so the next input starts from the default step.
    ref_ptr<VeskStandMng> mng(new VeskStandMng(nullptr));
    world->parent->AddChild(mng.Get(), 0);
    ref_ptr<IGCDBNode> stand = CreateCDBNode();
    stand->GetOrCreateString("name")->Set("a");
    mng->SetStand(new VeskSprite(), 0, 0, stand.Get());
    mng->SetMoveMode(fields[0].c_str());
    mng->SetMove("a", fields.size() > 1 ? fields[1].c_str() : "", last.c_str(), 2, int32_t(size % 3));
    mng->ApplyMoves();
    world->harness.SetStep(1 + int32_t(size % 400));
    world->harness.PumpFrames(4);
    mng->FinishMoves(2);
    world->harness.PumpFrames(2);
    mng->Clear();
    mng->Detach();
    world->harness.SetStep(25);
    world->harness.PumpFrame();
    return 0;
}
