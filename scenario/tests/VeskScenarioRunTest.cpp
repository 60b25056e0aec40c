// The run loop and the three run entry points, with the recording director
// and the counting application: row order, labels passed, "↓" rows, read
// marks, where label sections end, commands that move the position,
// RunMacro and RunMemory giving back what they found, the quit road, and
// the guards (no director, no Init, a loop without pages).
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>

#include "ScenarioPlayerFixture.h"
#include "platform/Files.h"
#include "platform/FindFiles.h"
#include "scenario/tests/ScenarioStateFixture.h"
#include "scenario/ScenarioTree.h"
#include "tests/support/AllocationWatch.h"

namespace {

// Text rows carry their text in the comment column so that the tests can
// tell pages apart by label and line alone.
const std::vector<std::string> kMain = {
    "%line%,%seq%,%text%",
    "1,@start,",
    "2,,first",
    "3,#comment,",
    "4,\"$cmd a,b\",",
    "5,*sub,",
    "6,,second",
    "\x81\xAB,,continued",
    "7,@next,",
    "8,,third",
    "9,&closed,",
    "10,,closed page",
    "11,*inner,",
    "12,,inner page",
    "13,@after,",
    "14,,after page",
    ",,",
    "15,@tail,",
    "16,,tail page",
};

}  // namespace

class ScenarioRun : public ScenarioPlayerTest {
protected:
    void SetUp() override
    {
        ScenarioPlayerTest::SetUp();
        ASSERT_EQ(Append("main", Csv(kMain)), S_OK);
        // "$jump L" moves to L; "$leave" asks to leave the run.
        director->onCommand = [this](IGScPlayer*, IGCDBNode* page) -> int32_t {
            const std::string command = TreeString(page, "sequence/command");
            if (command == "$jump") {
                auto* params = static_cast<IGCDBDataStringArray*>(page->GetData("sequence/param"));
                player->Go(params->Get(0));
            }
            if (command == "$leave")
                return VESK_SC_SEQ_EXIT;
            return 1;
        };
    }
};

TEST_F(ScenarioRun, PlaysRowsInOrderUntilTheSectionEnds)
{
    ASSERT_EQ(player->Start("start"), S_OK);
    ASSERT_EQ(player->Run(director.Get()), S_OK);
    EXPECT_EQ(director->events, (std::vector<std::string>{
                                    "label\tstart",
                                    "page\tstart\t2\t0\t\tfirst",
                                    "command\t$cmd\ta\tb",
                                    "label\tstart.sub",
                                    "page\tstart.sub\t6\t0\t\tsecond",
                                    // "↓" keeps the line, which was just shown
                                    "page\tstart.sub\t6\t1\t\tcontinued",
                                    "label\tnext",
                                    "page\tnext\t8\t0\t\tthird",
                                    // an '@' section stops before the '&' label
                                }));
    EXPECT_TRUE(player->IsCallStackEmpty());
    EXPECT_EQ(director->attachCount, 1);
    EXPECT_EQ(director->detachCount, 1);
    EXPECT_EQ(player->GetDirector(), nullptr);
    EXPECT_EQ(player->GetRunDepth(), 0);
}

TEST_F(ScenarioRun, EndsSectionsByTheKindOfTheLabelEntered)
{
    const struct {
        const char* label;
        std::vector<std::string> pages;
    } cases[] = {
        // '&' sections stop before the next label of either kind.
        {"closed", {"page\tclosed\t10\t0\t\tclosed page", "page\tclosed.inner\t12\t0\t\tinner page"}},
        {"closed.inner", {"page\tclosed.inner\t12\t1\t\tinner page"}},  // read by the case before
        // An '@' section runs on through later '@' labels, up to an empty
        // line cell.
        {"after", {"page\tafter\t14\t0\t\tafter page"}},
        // The end of the file ends a section too.
        {"tail", {"page\ttail\t16\t0\t\ttail page"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        director->events.clear();
        ASSERT_EQ(player->Start(c.label), S_OK);
        ASSERT_EQ(player->Run(director.Get()), S_OK);
        EXPECT_EQ(Events("page"), c.pages);
        EXPECT_TRUE(player->IsCallStackEmpty());
    }
}

TEST_F(ScenarioRun, MarksPagesReadAndRaisesTheMark)
{
    IGCDBNode* global = player->GetGlobalNode();
    ASSERT_NE(global, nullptr);
    ASSERT_EQ(player->Start("next"), S_OK);
    ASSERT_EQ(player->Run(director.Get()), S_OK);
    EXPECT_EQ(TreeInt(global, "labels/next"), 8);
    EXPECT_EQ(Events("page"), std::vector<std::string>{"page\tnext\t8\t0\t\tthird"});

    director->events.clear();
    ASSERT_EQ(player->Start("next"), S_OK);
    ASSERT_EQ(player->Run(director.Get()), S_OK);
    EXPECT_EQ(Events("page"), std::vector<std::string>{"page\tnext\t8\t1\t\tthird"});

    // A mark below the page's line: unread, and raised.
    SetTreeInt(global, "labels/next", 7);
    director->events.clear();
    ASSERT_EQ(player->Start("next"), S_OK);
    ASSERT_EQ(player->Run(director.Get()), S_OK);
    EXPECT_EQ(Events("page"), std::vector<std::string>{"page\tnext\t8\t0\t\tthird"});
    EXPECT_EQ(TreeInt(global, "labels/next"), 8);
}

TEST_F(ScenarioRun, FollowsACommandThatMovesThePosition)
{
    ASSERT_EQ(Append("jumps", Csv({"%line%,%seq%,%text%", "1,@j,", "2,$jump j.far,", "3,,skipped", "4,*far,",
                                   "5,,landed", "6,$stay,", "7,,next"})),
              S_OK);
    ASSERT_EQ(player->Start("j"), S_OK);
    ASSERT_EQ(player->Run(director.Get()), S_OK);
    // After the jump the row it landed on runs next (the label row, then the
    // page); a command that leaves the position is followed by the next row.
    EXPECT_EQ(Events("page"), (std::vector<std::string>{"page\tj.far\t5\t0\t\tlanded", "page\tj.far\t7\t0\t\tnext"}));
    EXPECT_EQ(Events("label"), (std::vector<std::string>{"label\tj", "label\tj.far"}));
}

TEST_F(ScenarioRun, LeavesTheRunWhenACommandOrPageAsks)
{
    ASSERT_EQ(Append("leave", Csv({"%line%,%seq%,%text%", "1,@l,", "2,$leave,", "3,,never"})), S_OK);
    SetTreeString(player->GetRootNode(), "exit/code", "bye");
    ASSERT_EQ(player->Start("l"), S_OK);
    ASSERT_EQ(player->Run(director.Get()), S_OK);
    EXPECT_TRUE(Events("page").empty());
    EXPECT_EQ(TreeString(player->GetRootNode(), "exit/code"), "bye");
    EXPECT_TRUE(player->IsCallStackEmpty());

    director->events.clear();
    director->onPage = [](IGScPlayer*) { return VESK_SC_SEQ_EXIT; };
    SetTreeString(player->GetRootNode(), "exit/code", "page");
    ASSERT_EQ(player->Start("start"), S_OK);
    ASSERT_EQ(player->Run(director.Get()), S_OK);
    EXPECT_EQ(Events("page").size(), 1u);
    EXPECT_EQ(TreeString(player->GetRootNode(), "exit/code"), "page");
}

TEST_F(ScenarioRun, RunWithAnEmptyCallStackReadsNoRow)
{
    ASSERT_EQ(player->Start(nullptr), S_OK);
    ASSERT_EQ(player->Run(director.Get()), S_OK);
    EXPECT_TRUE(director->events.empty());
    EXPECT_EQ(director->attachCount, 1);
    EXPECT_EQ(director->detachCount, 1);
    // Frames: before attaching, after attaching, before detaching.
    EXPECT_EQ(app->frames, 3);
}

TEST_F(ScenarioRun, StartRefusesALabelQuietly)
{
    EXPECT_EQ(player->Start("nowhere"), VESK_E_FAIL);
    EXPECT_TRUE(TakeMessages().empty());
    EXPECT_TRUE(player->IsCallStackEmpty());
    ASSERT_EQ(player->Start("start.sub"), S_OK);
    ASSERT_EQ(player->GetCallStack().size(), 1u);
    EXPECT_EQ(player->GetCallStack().back().row, 5);
    EXPECT_EQ(player->GetCallStack().back().label.fullName, "start.sub");
}

TEST_F(ScenarioRun, RunMacroGivesBackStackDirectorAndArguments)
{
    ASSERT_EQ(Append("macros", Csv({"%line%,%seq%,%text%", "1,@mac,", "2,,in macro"})), S_OK);
    ASSERT_EQ(player->Start("start"), S_OK);
    const ExecFrame before = player->GetCallStack().back();
    std::vector<std::string> seen;
    director->onPage = [&](IGScPlayer* p) {
        seen.push_back(TreeString(p->GetGameNode(), "define/arg1") + "|" +
                       TreeString(p->GetGameNode(), "define/arg2") + "|" +
                       TreeString(p->GetGameNode(), "define/arg9"));
        return VESK_SC_SEQ_CONTINUE;
    };
    ASSERT_EQ(player->RunMacro(director.Get(), "mac", "one", nullptr, nullptr, nullptr, nullptr, nullptr,
                               nullptr, nullptr, "nine"),
              S_OK);
    EXPECT_EQ(seen, std::vector<std::string>{"one||nine"});
    EXPECT_EQ(GameString("define/arg1"), "");
    EXPECT_EQ(GameString("define/arg9"), "");
    ASSERT_EQ(player->GetCallStack().size(), 1u);
    EXPECT_EQ(player->GetCallStack().back().row, before.row);
    EXPECT_EQ(player->GetCallStack().back().label.fullName, "start");
    EXPECT_EQ(player->GetDirector(), nullptr);
    EXPECT_EQ(player->GetRunDepth(), 0);
    EXPECT_EQ(director->attachCount, 1);
    EXPECT_EQ(director->detachCount, 1);

    // A label that cannot be entered: nothing runs, arguments untouched.
    SetTreeString(player->GetGameNode(), "define/arg1", "kept");
    EXPECT_EQ(player->RunMacro(director.Get(), "missing", "x", nullptr, nullptr, nullptr, nullptr, nullptr,
                               nullptr, nullptr, nullptr),
              S_OK);
    EXPECT_EQ(GameString("define/arg1"), "kept");
    EXPECT_EQ(player->GetCallStack().size(), 1u);
    EXPECT_EQ(director->attachCount, 1);
}

TEST_F(ScenarioRun, RunMacroInsideARunUsesTheAttachedDirector)
{
    ASSERT_EQ(Append("macros", Csv({"%line%,%seq%,%text%", "1,@mac,", "2,,in macro", "3,$leave,",
                                    "4,,not shown"})),
              S_OK);
    int32_t depthInMacro = -1;
    director->onCommand = [&](IGScPlayer* p, IGCDBNode* page) -> int32_t {
        const std::string command = TreeString(page, "sequence/command");
        if (command == "$cmd") {
            p->RunMacro(nullptr, "mac", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                        nullptr);
        }
        if (command == "$leave") {
            depthInMacro = player->GetRunDepth();
            return VESK_SC_SEQ_EXIT;
        }
        return 1;
    };
    ASSERT_EQ(player->Start("start"), S_OK);
    ASSERT_EQ(player->Run(director.Get()), S_OK);
    // The macro's "leave" ends the macro only; the outer run goes on.
    EXPECT_EQ(depthInMacro, 2);
    EXPECT_EQ(Events("page"), (std::vector<std::string>{"page\tstart\t2\t0\t\tfirst", "page\tmac\t2\t0\t\tin macro",
                                                        "page\tstart.sub\t6\t0\t\tsecond", "page\tstart.sub\t6\t1\t\tcontinued",
                                                        "page\tnext\t8\t0\t\tthird"}));
    EXPECT_EQ(director->attachCount, 1);
    EXPECT_EQ(director->detachCount, 1);
}

// A page that runs its own macro again (the director's macro effect does
// that for a macro naming itself) nests runs until the depth limit; the
// run beyond it is refused with a report, and every run unwinds.
TEST_F(ScenarioRun, NestedRunsStopAtTheDepthLimit)
{
    ASSERT_EQ(Append("macros", Csv({"%line%,%seq%,%text%", "1,@mac,", "2,,in macro"})), S_OK);
    const struct {
        const char* name;
        std::function<HRESULT(IGScPlayer*, IGScDirector*)> run;
    } entries[] = {
        {"macro", [](IGScPlayer* p, IGScDirector* d) {
             return p->RunMacro(d, "mac", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                nullptr);
         }},
        {"memory replay", [](IGScPlayer* p, IGScDirector* d) { return p->RunMemory(d, "mac", true); }},
    };
    for (const auto& entry : entries) {
        SCOPED_TRACE(entry.name);
        std::vector<int32_t> depths;
        std::vector<HRESULT> nested;
        director->onPage = [&](IGScPlayer* p) {
            depths.push_back(player->GetRunDepth());
            nested.push_back(entry.run(p, nullptr));
            return VESK_SC_SEQ_CONTINUE;
        };
        TakeMessages();
        ASSERT_EQ(entry.run(player.Get(), director.Get()), S_OK);
        std::vector<int32_t> expected;
        for (int32_t depth = 1; depth <= VeskScenario::kMaxRunDepth; ++depth)
            expected.push_back(depth);
        EXPECT_EQ(depths, expected);
        // Every page's nested run came back, the deepest first: it was
        // refused, the others ran.
        std::vector<HRESULT> results(expected.size(), S_OK);
        results.front() = VESK_E_FAIL;
        EXPECT_EQ(nested, results);
        EXPECT_EQ(TakeMessages(), std::vector<std::string>{"file[macros(2):2] マクロの呼び出しが深すぎます(mac)"});
        EXPECT_EQ(player->GetRunDepth(), 0);
        EXPECT_EQ(player->GetDirector(), nullptr);
        EXPECT_EQ(player->GetFlag("%memory%"), 0);
    }
    director->onPage = nullptr;
}

// A macro whose page calls the macro again ("$macro" is a subroutine
// call) deepens the call stack by one entry a page. Each page's capture
// for saving takes the whole call stack; it must cost the same at any
// depth, so the second thousand pages allocate about as much as the first
// (a capture that rebuilt every entry made it three times as much).
TEST_F(ScenarioRun, ASelfCallingMacroCostsTheSameAtEveryDepth)
{
    ASSERT_EQ(Append("self", Csv({"%line%,%seq%,%text%", "1,@top,", "2,\"$macro m,after\",", "3,*after,",
                                  "4,&m,", "5,,page", "6,\"$macro m,ret\",", "7,*ret,", "8,$return,"})),
              S_OK);
    director->pageLimit = 2000;
    uint64_t firstHalf = 0;
    uint64_t whole = 0;
    {
        AllocationWatch watch;
        director->onPage = [&](IGScPlayer*) {
            if (director->pages == 1000)
                firstHalf = watch.Count();
            return VESK_SC_SEQ_CONTINUE;
        };
        ASSERT_EQ(player->Start("top"), S_OK);
        player->Run(director.Get());
        whole = watch.Count();
    }
    director->onPage = nullptr;
    EXPECT_EQ(director->pages, 2000);
    const uint64_t secondHalf = whole - firstHalf;
    EXPECT_LT(secondHalf, firstHalf * 3 / 2);
    EXPECT_TRUE(TakeMessages().empty());
}

TEST_F(ScenarioRun, RunMemorySetsTheReplayVariableForItsRun)
{
    std::vector<int32_t> memory;
    director->onPage = [&](IGScPlayer* p) {
        memory.push_back(p->GetFlag("%memory%"));
        return VESK_SC_SEQ_CONTINUE;
    };
    ASSERT_EQ(player->RunMemory(director.Get(), "next", false), S_OK);
    ASSERT_EQ(player->RunMemory(director.Get(), "next", true), S_OK);
    EXPECT_EQ(memory, (std::vector<int32_t>{2, 1}));
    EXPECT_EQ(player->GetFlag("%memory%"), 0);
    EXPECT_TRUE(player->IsCallStackEmpty());
    EXPECT_EQ(player->GetDirector(), nullptr);
    EXPECT_EQ(player->GetRunDepth(), 0);
}

TEST_F(ScenarioRun, QuitLeavesEveryRunCleanly)
{
    const std::string folder = FileMakeTempFolder();
    ASSERT_FALSE(folder.empty());
    const std::string globalFile = folder + "/gsave.dat";
    SetTreeString(player->GetRootNode(), "global_savedata/filename", globalFile.c_str());
    director->pageLimit = 1;
    director->quitOnLimit = true;
    // The page read mark is in the global save written on the way out.
    director->onPage = [&](IGScPlayer*) {
        FileRemoveTree(globalFile.c_str());
        return VESK_SC_SEQ_CONTINUE;
    };
    // The abort save of the interrupted run goes into the save folder.
    VeskScenarioTestAccess::SaveFolder(*player) = folder + "/";
    player->GetRootNode()->GetOrCreateLong("savedata/history/abort")->Set(1);
    ASSERT_EQ(player->Start("start"), S_OK);
    EXPECT_THROW(player->Run(director.Get()), VeskAppQuitException);
    EXPECT_EQ(FileGetKind(globalFile.c_str()), FilePathKind::File);
    WIN32_FIND_DATAA found;
    HANDLE abortSave = FindFirstFileA((folder + "/abort*.sav").c_str(), &found);
    EXPECT_NE(abortSave, INVALID_HANDLE_VALUE) << "no abort save after the quit";
    if (abortSave != INVALID_HANDLE_VALUE)
        FindClose(abortSave);
    VeskScenarioTestAccess::SaveFolder(*player).clear();
    SetTreeString(player->GetRootNode(), "global_savedata/filename", "");
    FileRemoveTree(folder.c_str());
    director->onPage = nullptr;
    EXPECT_EQ(director->detachCount, 1);
    EXPECT_EQ(player->GetDirector(), nullptr);
    EXPECT_EQ(player->GetRunDepth(), 0);

    ASSERT_EQ(Append("macros", Csv({"%line%,%seq%,%text%", "1,@mac,", "2,,one", "3,,two"})), S_OK);
    ASSERT_EQ(player->Start("start"), S_OK);
    director->pages = 0;
    EXPECT_THROW(player->RunMacro(director.Get(), "mac", "a", nullptr, nullptr, nullptr, nullptr, nullptr,
                                  nullptr, nullptr, nullptr),
                 VeskAppQuitException);
    EXPECT_EQ(director->detachCount, 2);
    EXPECT_EQ(player->GetDirector(), nullptr);
    EXPECT_EQ(player->GetRunDepth(), 0);
    EXPECT_EQ(GameString("define/arg1"), "");
    ASSERT_EQ(player->GetCallStack().size(), 1u);
    EXPECT_EQ(player->GetCallStack().back().label.fullName, "start");

    director->pages = 0;
    EXPECT_THROW(player->RunMemory(director.Get(), "mac", true), VeskAppQuitException);
    EXPECT_EQ(player->GetFlag("%memory%"), 0);
    EXPECT_EQ(player->GetRunDepth(), 0);
    EXPECT_EQ(player->GetCallStack().size(), 1u);

    // A quit from the frame pump goes the same road.
    director->pageLimit = 0;
    app->quitAtFrame = app->frames + 2;
    ASSERT_EQ(player->Start("start"), S_OK);
    EXPECT_THROW(player->Run(director.Get()), VeskAppQuitException);
    EXPECT_EQ(player->GetRunDepth(), 0);
    EXPECT_EQ(player->GetDirector(), nullptr);
}

TEST_F(ScenarioRun, RefusesRunsWithoutDirectorOrInit)
{
    ASSERT_EQ(player->Start("start"), S_OK);
    EXPECT_EQ(player->Run(nullptr), VESK_E_FAIL);
    EXPECT_EQ(player->RunMacro(nullptr, "start", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                               nullptr, nullptr),
              VESK_E_FAIL);
    EXPECT_EQ(player->RunMemory(nullptr, "start", true), VESK_E_FAIL);
    EXPECT_EQ(player->GetCallStack().size(), 1u);
    EXPECT_EQ(app->frames, 0);

    ref_ptr<VeskScenario> idle(new VeskScenario());
    EXPECT_EQ(idle->Start("x"), VESK_E_FAIL);
    EXPECT_EQ(idle->Run(director.Get()), VESK_E_FAIL);
    EXPECT_EQ(idle->RunMemory(director.Get(), "x", true), VESK_E_FAIL);
    EXPECT_EQ(idle->Term(), S_OK);
    EXPECT_EQ(director->attachCount, 0);

    ASSERT_EQ(idle->Init(nullptr, false), S_OK);
    ASSERT_NE(idle->GetRootNode(), nullptr);
    EXPECT_EQ(TreeInt(idle->GetRootNode(), "avg/auto_play/enable"), 1);
    EXPECT_EQ(idle->Term(), S_OK);
    EXPECT_EQ(idle->GetRootNode(), nullptr);
    EXPECT_EQ(idle->Start(nullptr), VESK_E_FAIL);
}

TEST_F(ScenarioRun, EntersOnlyTheLabelRegisteredAtTheRow)
{
    // The second file fails at its duplicate label but keeps its own
    // implicit label: running it must not wander into the first file's "A".
    ASSERT_EQ(Append("one", Csv({"%line%,%seq%,%text%", "1,@A,", "2,,one"})), S_OK);
    EXPECT_EQ(Append("two", Csv({"%line%,%seq%,%text%", "1,,two", "2,@A,", "3,,three"})), VESK_E_FAIL);
    TakeMessages();
    ASSERT_EQ(player->Start("__label_2__"), S_OK);
    ASSERT_EQ(player->Run(director.Get()), S_OK);
    EXPECT_EQ(Events("page"), (std::vector<std::string>{"page\t__label_2__\t1\t0\t\ttwo",
                                                        "page\t__label_2__\t3\t0\t\tthree"}));
    EXPECT_EQ(TakeMessages(), std::vector<std::string>{"file[two(2):2] ラベルが登録されていません(A)"});
}

TEST_F(ScenarioRun, PumpsAFrameWhenRowsGoOnWithoutPages)
{
    ASSERT_EQ(Append("loop", Csv({"%line%,%seq%", "1,@loop,", "2,$jump loop,"})), S_OK);
    int32_t guardFrames = 0;
    app->onFrame = [&](int32_t) {
        if (player->GetGuardFrameCount() > guardFrames) {
            guardFrames = player->GetGuardFrameCount();
            if (guardFrames == 2)
                throw VeskAppQuitException();
        }
    };
    ASSERT_EQ(player->Start("loop"), S_OK);
    EXPECT_THROW(player->Run(director.Get()), VeskAppQuitException);
    EXPECT_EQ(guardFrames, 2);
    EXPECT_EQ(player->GetRunDepth(), 0);
}

// The guard works in nested runs too: a macro that loops without a page
// (2,000 turns of five rows here) gets frames pumped, so a quit reaches it.
TEST_F(ScenarioRun, PumpsAFrameWhenAMacroLoopsWithoutPages)
{
    ASSERT_EQ(Append("loop", Csv({"%line%,%seq%,%text%", "1,@mac,", "2,*again,", "3,\"$fadd n,1\",",
                                  "4,\"$cmp n,<,2000\",", kDown + ",$true,", kDown + ",$go again,", "5,,done"})),
              S_OK);
    player->DefineFlag("n", true, 0, true);
    director->onCommand = [&](IGScPlayer* p, IGCDBNode* page) -> int32_t {
        if (TreeString(page, "sequence/command") == "$cmd")
            p->RunMacro(nullptr, "mac", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                        nullptr);
        return 1;
    };
    int32_t depthAtGuard = 0;
    app->onFrame = [&](int32_t) {
        if (player->GetGuardFrameCount() > 0) {
            depthAtGuard = player->GetRunDepth();
            throw VeskAppQuitException();
        }
    };
    ASSERT_EQ(player->Start("start"), S_OK);
    EXPECT_THROW(player->Run(director.Get()), VeskAppQuitException);
    EXPECT_EQ(depthAtGuard, 2);
    EXPECT_EQ(player->GetRunDepth(), 0);
    EXPECT_EQ(player->GetDirector(), nullptr);
    EXPECT_LT(player->GetFlag("n"), 2000) << "the loop was left at the guard's frame";
}

// A damaged script found by fuzzing (tests/fixtures/hostile): its "$macro"
// names a missing target after moving the caller to the return label just
// above it, so two rows run on without a page, reporting an error each
// time. The script harness leaves a run at the first frame the guard pumps:
// that frame comes after a few thousand rows, not after a hundred thousand
// (seconds in the sanitizer build).
using HostileScript = ScenarioPlayerTest;

TEST_F(HostileScript, APagelessErrorLoopReachesTheFramePumpSoon)
{
    std::ifstream in(VESK_TEST_FIXTURES "/hostile/script-slow.csv", std::ios::binary);
    ASSERT_TRUE(in.good());
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ref_ptr<VeskMemStream> errors(new VeskMemStream());
    player->SetErrorOutput(errors.Get(), false);
    Append("fuzz", bytes);
    director->pageLimit = 64;
    app->quitAtFrame = 16;
    app->onFrame = [&](int32_t) {
        if (player->GetGuardFrameCount() > 0)
            throw VeskAppQuitException();
    };
    ASSERT_EQ(player->Start("__label_0__"), S_OK);
    EXPECT_THROW(player->Run(director.Get()), VeskAppQuitException);
    EXPECT_EQ(player->GetGuardFrameCount(), 1);
    EXPECT_EQ(player->GetRunDepth(), 0);
    EXPECT_EQ(player->GetDirector(), nullptr);
    // One report for every turn of the two-row loop.
    std::string text(errors->GetSize(), '\0');
    errors->Seek(0);
    errors->Read(text.data(), uint32_t(text.size()));
    const std::string report = "file[fuzz(6):29] gosub:飛び先ラベルが見つからない(sub)\r\n";
    size_t reports = 0;
    for (size_t at = text.find(report); at != std::string::npos; at = text.find(report, at + report.size()))
        ++reports;
    EXPECT_GT(reports, 0u);
    EXPECT_LE(reports, 5000u);
    player->SetErrorOutput(nullptr, true);
}
