// Effect cells run through the real player and the test director on the
// harness, the reader advancing whenever a page waits: a macro whose page
// calls the macro again nests runs until the player refuses one, then every
// run unwinds and the script goes on; continual effect ids that are no key
// of the page are refused and leave the page as it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "director/EffectLimits.h"
#include "director/VeskEffectDistortion.h"
#include "director/tests/DirectorFakes.h"
#include "director/tests/EffectFakes.h"
#include "director/tests/HarnessPainter.h"
#include "director/tests/TestDirector.h"
#include "kernel/VeskGlobals.h"
#include "kernel/VeskIfSingleton.h"
#include "kernel/VeskInstanceGuids.h"
#include "kernel/VeskRootJob.h"
#include "platform/null/ManualClock.h"
#include "platform/null/ScriptedMessageBoxes.h"
#include "scenario/ScenarioTree.h"
#include "scenario/VeskScenario.h"
#include "sound/VeskSeMng.h"
#include "sound/tests/SoundFixtures.h"
#include "storage/StorageCreators.h"
#include "storage/VeskMemStream.h"

namespace {

// Records the text and run depth of every page the player hands over.
class PageDirector final : public TestDirector {
public:
    VESK_SC_SEQ_RESULT ShowTextPage() override
    {
        if (IGScPlayer* player = GetPlayer()) {
            const auto* scenario = static_cast<VeskScenario*>(player);
            pages.push_back(TreeString(player->GetPageNode(), "text/text") + "@" +
                            std::to_string(scenario->GetRunDepth()));
        }
        const VESK_SC_SEQ_RESULT result = TestDirector::ShowTextPage();
        // The page as its effects and its reader left it.
        ref_ptr<IGCDBNode> shown = CreateCDBNode();
        if (IGScPlayer* player = GetPlayer())
            shown->CopyFrom(player->GetPageNode());
        shownPages.push_back(shown);
        if (onShown)
            onShown();
        return result;
    }
    std::vector<std::string> pages;
    std::vector<ref_ptr<IGCDBNode>> shownPages;
    // Called after each page, once the reader has gone on.
    std::function<void()> onShown;
};

struct Case {
    const char* name;
    std::vector<std::string> rows;
};

// A player initialised on a root tree, holding one script.
ref_ptr<VeskScenario> MakePlayer(const std::vector<std::string>& rows)
{
    ref_ptr<IGCDBNode> root = CreateCDBNode();
    root->GetOrCreateLong("global_savedata/init")->Set(1);
    ref_ptr<VeskScenario> player(new VeskScenario());
    EXPECT_EQ(player->Init(root.Get(), false), S_OK);
    std::string csv;
    for (size_t i = 0; i < rows.size(); ++i)
        csv += rows[i] + (i + 1 < rows.size() ? "\r\n" : "");
    ref_ptr<IGStream> stream(new VeskMemStream(csv.data(), uint32_t(csv.size())));
    EXPECT_EQ(player->AppendFile(stream.Get(), "main"), S_OK);
    return player;
}

// The distortion effectors on the root job.
int32_t DistortionsOnRoot(VeskRootJob* root)
{
    int32_t n = 0;
    JobEnum e = root->BeginChildren();
    while (VeskJob* job = root->NextChild(e))
        if (dynamic_cast<VeskEffectDistortion*>(job) != nullptr)
            ++n;
    root->EndChildren(e);
    return n;
}

// The continual effects of the page that run the command.
int32_t ContinualOf(IGCDBNode* page, const std::string& command)
{
    IGCDBNode* continual = page != nullptr ? page->GetNode("effect/continual") : nullptr;
    int32_t n = 0;
    if (continual == nullptr)
        return n;
    CDBHandle h = continual->BeginNodes();
    while (IGCDBNode* entry = continual->NextNode(h))
        n += TreeString(entry, "command") == command ? 1 : 0;
    continual->EndNodes(h);
    return n;
}

std::string Repeated(int32_t count, const std::string& before, const std::string& after)
{
    std::string text;
    for (int32_t i = 0; i < count; ++i)
        text += before + std::to_string(i) + after;
    return text;
}

// Runs the script from its label "start" to its end with the director, the
// reader advancing whenever the page waits; eachFrame (when given) runs in
// every frame before that.
void RunThroughPages(DirectorHarness& harness, VeskScenario* player, PageDirector* director,
                     const std::function<void()>& eachFrame = nullptr)
{
    director->Begin();
    director->text->textEffectMs = 0;
    harness.onFrame = [&](int32_t) {
        if (eachFrame)
            eachFrame();
        if (director->text->waitCursor)
            harness.Input().Tap(0x10000010);
    };
    ASSERT_EQ(player->Start("start"), S_OK);
    EXPECT_EQ(player->Run(director), S_OK);
    harness.onFrame = nullptr;
}

}  // namespace

TEST(EffectsThroughPlayer, AMacroCallingItselfFromItsPageIsStoppedAtTheRunDepthLimit)
{
    const Case cases[] = {
        {"a macro naming itself",
         {"%line%,%seq%,%effect%,%text%", "1,@start,,", "2,,<macro label=m>,outer", "3,,,after",
          "4,&m,,", "5,,<macro label=m>,self"}},
        {"two macros naming each other",
         {"%line%,%seq%,%effect%,%text%", "1,@start,,", "2,,<macro label=m>,outer", "3,,,after",
          "4,&m,,", "5,,<macro label=n>,self", "6,&n,,", "7,,<macro label=m>,self"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedManualClock clock{int64_t{1'000'000'000'000}};
        DirectorHarness harness;
        auto fakes = InstallFakeSeams();
        ScriptedMessageBoxes boxes;
        GlobalErrorReporter.enabled = true;
        ref_ptr<VeskScenario> player = MakePlayer(c.rows);
        ref_ptr<PageDirector> director(new PageDirector());
        ASSERT_NO_FATAL_FAILURE(RunThroughPages(harness, player.Get(), director.Get()));

        // The outer page, one page for every nested run up to the limit,
        // then the row after the outer page.
        std::vector<std::string> expected{"outer@1"};
        for (int32_t depth = 2; depth <= VeskScenario::kMaxRunDepth; ++depth)
            expected.push_back("self@" + std::to_string(depth));
        expected.push_back("after@1");
        EXPECT_EQ(director->pages, expected);
        ASSERT_EQ(boxes.shown().size(), 1u);
        EXPECT_NE(boxes.shown()[0].text.find("マクロの呼び出しが深すぎます("), std::string::npos);
        EXPECT_EQ(player->GetRunDepth(), 0);
        EXPECT_TRUE(player->IsCallStackEmpty());
        GlobalErrorReporter.enabled = false;
        director->End();
        player->Term();
        RemoveFakeSeams();
    }
}

// "stop" with the id "/plane" would delete every picture plane of the page
// (and a save would keep the damage); an empty id stored by "se_loop" would
// replace the whole list of continual effects, and "continue" with one would
// mark the list itself.
TEST(EffectsThroughPlayer, ContinualIdsThatAreNoKeyLeaveThePageAlone)
{
    const struct {
        const char* name;
        const char* cell;
    } cases[] = {
        {"stop from the root", "<stop id=/plane>"},
        {"stop with an empty id", "<stop id=\"\">"},
        {"loop stored under an empty id", "<se_loop id=\"\" file=b.wav>"},
        {"mute stored into another node", "<se_auto_mute id=../plane target_id=rain true_name=x>"},
        {"distortion stored under an empty id", "<yugami id=\"\">"},
        {"continue with an empty id", "<continue id=\"\">"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedManualClock clock{int64_t{1'000'000'000'000}};
        DirectorHarness harness;
        auto fakes = InstallFakeSeams();
        ScriptedMessageBoxes boxes;
        GlobalErrorReporter.enabled = true;
        std::string cell = c.cell;
        std::string quoted = "\"";
        for (char ch : cell)
            quoted += ch == '"' ? std::string("\"\"") : std::string(1, ch);
        quoted += "\"";
        ref_ptr<VeskScenario> player = MakePlayer({"%line%,%seq%,%bg%,%effect%,%text%", "1,@start,,,",
                                                   "2,,3,<se_loop id=rain file=a.wav>,first",
                                                   "3,,," + quoted + ",second"});
        ref_ptr<PageDirector> director(new PageDirector());
        ASSERT_NO_FATAL_FAILURE(RunThroughPages(harness, player.Get(), director.Get()));

        EXPECT_EQ(director->pages, (std::vector<std::string>{"first@1", "second@1"}));
        EXPECT_EQ(director->shownPages.size(), 2u);
        IGCDBNode* page = director->shownPages.size() == 2 ? director->shownPages[1].Get() : nullptr;
        EXPECT_EQ(TreeInt(page, "plane/bg/no"), 3);
        EXPECT_EQ(TreeString(page, "effect/continual/rain/command"), "se_loop");
        IGCDBNode* continual = page ? page->GetNode("effect/continual") : nullptr;
        EXPECT_NE(continual, nullptr);
        if (continual != nullptr) {
            EXPECT_EQ(continual->GetNode("sys"), nullptr);
            EXPECT_EQ(continual->GetData("command"), nullptr);
        }
        EXPECT_NE(director->GetRunningEffect("rain"), nullptr);
        std::vector<std::string> shown;
        for (const auto& box : boxes.shown())
            shown.push_back(box.text);
        EXPECT_EQ(shown, std::vector<std::string>{"file[main(3):3] 継続エフェクトのIDが不正です(" + cell + ")"});
        GlobalErrorReporter.enabled = false;
        director->End();
        player->Term();
        RemoveFakeSeams();
    }
}

// Counts in one cell that have a natural bound: at most four distortions
// (each a screen-sized layer redrawn whole every frame) and sixteen looping
// sounds (half the sound-effect voices) at once. A page past them gets one
// script error and stores no more; before, thirty distortions slowed every
// frame thirtyfold, a thousand took 1.6 GB, and a thousand loops stalled
// the mixer. A distortion stored again on every page with a fade-out of a
// day leaves the older ones fading: they give way, so that no more than four
// are ever drawn.
TEST(EffectsThroughPlayer, CountsPastTheirBoundAreOneScriptErrorAPage)
{
    ASSERT_EQ(kMaxDistortions, 4);
    ASSERT_EQ(kMaxContinualLoops, 16);
    const std::string again = "<yugami id=y fadeout_time=86400000>";
    const struct {
        const char* name;
        std::vector<std::string> cells;  // one page each
        std::vector<int32_t> distortions;  // drawn after each page
        int32_t entries;                   // distortion entries of the last page
        int32_t loops;                     // loop entries of the last page, and plays
        // The beginnings of the boxes shown: the id refused first depends on
        // the order the page's tree keeps the commands in.
        std::vector<std::string> boxes;
    } cases[] = {
        {"thirty distortions", {Repeated(30, "<yugami id=y", ">"), ""}, {4, 4}, 4, 0,
         {"file[main(2):2] yugami:同時に使える歪みエフェクトは4個までです(y"}},
        {"a thousand distortions", {Repeated(1000, "<yugami id=y", ">"), ""}, {4, 4}, 4, 0,
         {"file[main(2):2] yugami:同時に使える歪みエフェクトは4個までです(y"}},
        {"a hundred looping sounds", {Repeated(100, "<se_loop file=a.wav id=l", ">")}, {0}, 0, 16,
         {"file[main(2):2] se_loop:同時に鳴らせるループ効果音は16個までです(l"}},
        {"a thousand looping sounds", {Repeated(1000, "<se_loop file=a.wav id=l", ">")}, {0}, 0, 16,
         {"file[main(2):2] se_loop:同時に鳴らせるループ効果音は16個までです(l"}},
        {"both at their bound", {Repeated(4, "<yugami id=y", ">") + Repeated(16, "<se_loop file=a.wav id=l", ">")},
         {4}, 4, 16, {}},
        {"one distortion stored again on every page",
         {again, again, again, again, again, again, again, again},
         {1, 2, 3, 4, 4, 4, 4, 4}, 1, 0, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedManualClock clock{int64_t{1'000'000'000'000}};
        DirectorHarness harness;
        auto fakes = InstallFakeSeams();
        ref_ptr<FakeSeMng> se(new FakeSeMng());
        VeskIfSingleton<IGSeMng>::Set(INSTID_SeMng, se.Get());
        ScriptedMessageBoxes boxes;
        GlobalErrorReporter.enabled = true;
        std::vector<std::string> rows{"%line%,%seq%,%effect%,%text%", "1,@start,,"};
        for (size_t i = 0; i < c.cells.size(); ++i)
            rows.push_back(std::to_string(i + 2) + ",," + c.cells[i] + ",p" + std::to_string(i));
        ref_ptr<VeskScenario> player = MakePlayer(rows);
        ref_ptr<PageDirector> director(new PageDirector());
        std::vector<int32_t> distortions;
        director->onShown = [&]() { distortions.push_back(DistortionsOnRoot(harness.Root())); };
        ASSERT_NO_FATAL_FAILURE(RunThroughPages(harness, player.Get(), director.Get()));

        EXPECT_EQ(distortions, c.distortions);
        ASSERT_FALSE(director->shownPages.empty());
        IGCDBNode* last = director->shownPages.back().Get();
        EXPECT_EQ(ContinualOf(last, "yugami"), c.entries);
        EXPECT_EQ(ContinualOf(last, "se_loop"), c.loops);
        int32_t plays = 0;
        for (const std::string& line : se->log)
            plays += line.rfind("play se/a.wav loop", 0) == 0 ? 1 : 0;
        EXPECT_EQ(plays, c.loops);
        std::vector<std::string> shown;
        for (size_t i = 0; i < boxes.shown().size(); ++i)
            shown.push_back(boxes.shown()[i].text.substr(0, i < c.boxes.size() ? c.boxes[i].size() : std::string::npos));
        EXPECT_EQ(shown, c.boxes);
        GlobalErrorReporter.enabled = false;
        director->End();
        player->Term();
        VeskIfSingleton<IGSeMng>::Set(INSTID_SeMng, nullptr);
        RemoveFakeSeams();
    }
}

// A page at the bound that ends one effect and starts another shows the new
// one: the job whose entry went is taken out before the page's new jobs are
// made. Before, the stopped distortion still counted when the new one asked
// for room, and the page showed three distortions, without a word why.
TEST(EffectsThroughPlayer, ADistortionStoppedAtTheBoundMakesRoomOnItsPage)
{
    ScopedManualClock clock{int64_t{1'000'000'000'000}};
    DirectorHarness harness;
    auto fakes = InstallFakeSeams();
    ScriptedMessageBoxes boxes;
    GlobalErrorReporter.enabled = true;
    ref_ptr<VeskScenario> player =
        MakePlayer({"%line%,%seq%,%effect%,%text%", "1,@start,,", "2,," + Repeated(4, "<yugami id=y", ">") + ",p0",
                    "3,,<stop id=y0><yugami id=y4>,p1"});
    ref_ptr<PageDirector> director(new PageDirector());
    std::vector<int32_t> distortions;
    std::vector<bool> newOneRuns;
    director->onShown = [&]() {
        distortions.push_back(DistortionsOnRoot(harness.Root()));
        newOneRuns.push_back(director->GetRunningEffect("y4") != nullptr);
    };
    ASSERT_NO_FATAL_FAILURE(RunThroughPages(harness, player.Get(), director.Get()));

    EXPECT_EQ(distortions, (std::vector<int32_t>{4, 4}));
    EXPECT_EQ(newOneRuns, (std::vector<bool>{false, true}));
    EXPECT_EQ(director->GetRunningEffect("y0"), nullptr);
    EXPECT_TRUE(boxes.shown().empty());
    GlobalErrorReporter.enabled = false;
    director->End();
    player->Term();
    RemoveFakeSeams();
}

// Looping sounds fading out count toward the bound of looping sounds: a
// page that stores its sixteen loops again with other sounds (the old ones
// fading over a minute) lets the oldest fading ones go as the new ones
// start, so the loops never hold more than half the sound-effect manager's
// voices and a one-shot sound (a button's) still finds one. Before, the
// fading loops kept theirs: all 32 voices were taken and the one-shot sound
// was refused.
TEST(EffectsThroughPlayer, LoopsFadingOutLeaveVoicesForOneShotSounds)
{
    ASSERT_EQ(kMaxContinualLoops, 16);
    ScopedManualClock clock{int64_t{1'000'000'000'000}};
    DirectorHarness harness;
    auto fakes = InstallFakeSeams();
    ASSERT_TRUE(harness.EnableSound(&clock.clock()));
    ref_ptr<VeskSeMng> se(new VeskSeMng());
    ASSERT_EQ(se->Init(harness.Device()), S_OK);
    VeskIfSingleton<IGSeMng>::Set(INSTID_SeMng, se.Get());
    const sound_test::Bytes wav = sound_test::PcmWav(sound_test::Tone(44100, 2, 44100, 440), 2, 44100);
    for (const char* name : {"se/a.wav", "se/b.wav", "se/button.wav"})
        ASSERT_TRUE(harness.WriteDataFile(name, wav.data(), wav.size()));
    ScriptedMessageBoxes boxes;
    GlobalErrorReporter.enabled = true;
    ref_ptr<VeskScenario> player =
        MakePlayer({"%line%,%seq%,%effect%,%text%", "1,@start,,",
                    "2,," + Repeated(16, "<se_loop file=a.wav fadeout=60000 id=l", ">") + ",p0",
                    "3,," + Repeated(16, "<se_loop file=b.wav id=l", ">") + ",p1"});
    ref_ptr<PageDirector> director(new PageDirector());
    size_t mostVoices = 0;
    std::vector<HRESULT> oneShots;
    std::vector<int32_t> loopsPlaying;
    director->onShown = [&]() {
        int32_t playing = 0;
        for (int32_t i = 0; i < 16; ++i) {
            const std::string id = "effect/continual/l" + std::to_string(i) + "/usr/ctrl_id";
            playing += se->IsPlaying(TreeInt(player->GetPageNode(), id.c_str())) ? 1 : 0;
        }
        loopsPlaying.push_back(playing);
        int32_t id = -1;
        oneShots.push_back(se->PlayFile("se/button.wav", false, &id));
        se->Stop(id);
    };
    ASSERT_NO_FATAL_FAILURE(RunThroughPages(harness, player.Get(), director.Get(), [&]() {
        se->Update();
        mostVoices = std::max(mostVoices, se->PlayingCountForTesting());
    }));

    EXPECT_EQ(loopsPlaying, (std::vector<int32_t>{16, 16}));
    EXPECT_EQ(oneShots, (std::vector<HRESULT>{S_OK, S_OK}));
    EXPECT_EQ(mostVoices, size_t(kMaxContinualLoops));
    EXPECT_TRUE(boxes.shown().empty());
    GlobalErrorReporter.enabled = false;
    director->End();
    player->Term();
    VeskIfSingleton<IGSeMng>::Set(INSTID_SeMng, nullptr);
    se->Uninit();
    RemoveFakeSeams();
}
