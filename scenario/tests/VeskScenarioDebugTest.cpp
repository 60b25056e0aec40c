// The debug wait mode on the null back end: command messages handed to the
// player's copy-data callback between frames, the input service over
// injected keys, the recording director, a project in a temporary folder
// and a fake music manager (whose stops count the commands done). The
// expected pages, positions and rebuilt states are worked from the scripts
// below by hand.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "kernel/IGWindow.h"
#include "kernel/VeskInput.h"
#include "kernel/VeskInstanceGuids.h"
#include "platform/CopyData.h"
#include "platform/Files.h"
#include "platform/Window.h"
#include "platform/null/InjectedInput.h"
#include "scenario/ScenarioTree.h"
#include "scenario/tests/ScenarioPlayerFixture.h"
#include "scenario/tests/ScenarioServiceFakes.h"
#include "scenario/tests/ScenarioStateFixture.h"
#include "sprite/VeskFontMaker.h"
#include "storage/IGStreamMng.h"

namespace {

const std::string kStart = "###AVG_DEBUG_EXCEL_DATA_BEGIN###\r\n";
const std::string kEnd = "###AVG_DEBUG_EXCEL_DATA_END###";

// Spreadsheet row n is index n - 1. Labels: "top" (open) at index 1,
// "chapter" (closed) at 3, its sub-label "chapter.part" at 5.
const std::vector<std::string> kScene01 = {
    "%line%,%seq%,%text%,%music%,%bg%,%st0_name%,%st1_name%",
    "1,@top,,,,,",
    "2,,t2,9,77,\"bob,coat\",",
    "3,&chapter,,,,,",
    "4,,t4,\"5,80\",11,\"amy,dress\",",
    "5,*part,,6,12,\"bob,suit\",",
    "6,,t6,,,,",
    "7,,t7,,,\"amy,coat\",\"bob,jeans\"",
    "8,,t8,5,,,",
    "9,,t9,,,,",
    "10,,t10,,,,",
    "11,,t11,,,,",
    "12,,t12,,,,",
};

std::string ExecThis(const std::string& rows)
{
    return kStart + "exec_this\r\nbegin\r\n" + rows + "end\r\n" + kEnd;
}

std::string ExecFrom(const std::string& file, const std::string& row)
{
    return kStart + "exec_from," + file + "," + row + kEnd;
}

// What a page the director was shown held.
struct Shown {
    std::string text;
    int32_t line = 0;
    int32_t music = -1;
    int32_t volume = -1;
    int32_t bg = -1;
    std::string amy;
    std::string bob;
};

class ScenarioDebugWait : public ScenarioPlayerTest {
protected:
    void SetUp() override
    {
        folder = FileMakeTempFolder();
        ASSERT_FALSE(folder.empty());
        ASSERT_TRUE(FileCreateFolder((folder + "/scenario").c_str()));
        IGStreamMng* streams = VeskIfSingleton<IGStreamMng>::GetOrCreate(CLSID_VeskStreamMng, CLSID_VeskStreamMng);
        ASSERT_NE(streams, nullptr);
        streams->SetSearchPath("scenario", (folder + "/scenario/").c_str());
        Write("_project.csv", Csv({"%filename%", "scene01"}));
        Write("scene01.csv", Csv(kScene01));
        ScenarioPlayerTest::SetUp();
        player->SetupInputActions();
        player->RegisterRequest("quit", MakeRequest([](const char*, const char*, IGScPlayer*) {
                                    return VESK_SC_SEQ_EXIT;
                                }).Get());
        root->GetOrCreateString("namemod/first")->Set("Hero");
        app->quitAtFrame = 3000;  // a test that hangs ends as a failure
        app->onFrame = [this](int32_t frame) { OnFrame(frame); };
        director->onPage = [this](IGScPlayer* p) -> VESK_SC_SEQ_RESULT {
            IGCDBNode* page = p->GetPageNode();
            Shown s;
            s.text = TreeString(page, "text/text");
            if (const ExecFrame* f = player->GetCurrentFrame())
                s.line = f->line;
            if (page->GetData("music/no"))
                s.music = TreeInt(page, "music/no");
            if (page->GetData("music/volume"))
                s.volume = TreeInt(page, "music/volume");
            if (page->GetData("plane/bg/no"))
                s.bg = TreeInt(page, "plane/bg/no");
            s.amy = TreeString(page, "cloth_info/amy");
            s.bob = TreeString(page, "cloth_info/bob");
            shown.push_back(s);
            hero.push_back(TreeString(p->GetGameNode(), "namemod/first"));
            if (onPage)
                return onPage();
            return VESK_SC_SEQ_CONTINUE;
        };
    }

    void TearDown() override
    {
        ScenarioPlayerTest::TearDown();
        FileRemoveTree(folder.c_str());
    }

    void Write(const std::string& name, const std::string& bytes)
    {
        ASSERT_TRUE(FileReplace((folder + "/scenario/" + name).c_str(), bytes.data(), bytes.size()));
    }

    // Hands bytes to the player as the window would.
    void Deliver(const std::string& bytes)
    {
        std::string copy = bytes;
        COPYDATASTRUCT record{0, DWORD(copy.size()), copy.data()};
        const LPARAM token = PointerToLParam(&record);
        VeskWindowCallbackInfo info;
        player->OnDebugCopyData(nullptr, WM_COPYDATA, 0, token, info);
        ReleasePointerLParam(token);
    }

    // One frame: input, the mode's job, then the script of the test: the
    // next message once the command before it is done, and after the last
    // one a press and release of the exit key (Backspace).
    void OnFrame(int32_t)
    {
        input->Poll(true);
        if (VeskScenario::DebugJob* job = player->GetDebugJob())
            job->Run();
        const size_t done = music->stops.size();
        if (!player->GetDebugText().empty() || done < next || exitSent)
            return;
        if (next < messages.size()) {
            Deliver(messages[next++]);
        } else if (!exitPressed) {
            keys.Press(0x08);
            exitPressed = true;
        } else {
            keys.Release(0x08);
            exitSent = true;
        }
    }

    std::vector<std::string> Texts() const
    {
        std::vector<std::string> texts;
        for (const Shown& s : shown)
            texts.push_back(s.text);
        return texts;
    }

    std::string folder;
    std::vector<std::string> messages;
    size_t next = 0;
    bool exitPressed = false;
    bool exitSent = false;
    std::vector<Shown> shown;
    std::vector<std::string> hero;
    std::function<VESK_SC_SEQ_RESULT()> onPage;

    ref_ptr<VeskInput> input{new VeskInput()};
    ref_ptr<FakeMusicMng> music{new FakeMusicMng()};
    ref_ptr<FakeMouse> mouse{new FakeMouse()};
    ref_ptr<FakeCounter> counter{new FakeCounter()};
    // Text sprites need a font maker; nothing here draws, so it has no fonts.
    ref_ptr<VeskFontMaker> fontMaker{new VeskFontMaker()};
    ScopedInstance fontMakerService{INSTID_FontMakerFirst, fontMaker.Get()};
    InjectedInput keys;
    ScopedService<IGInput> inputService{INSTID_Input, input.Get()};
    ScopedService<IGMusicMng> musicService{INSTID_MusicMng, music.Get()};
    ScopedService<IGMouse> mouseService{INSTID_Mouse, mouse.Get()};
    ScopedService<IGCounter> counterService{INSTID_SystemCounter, counter.Get()};
};

TEST_F(ScenarioDebugWait, StartMarkerWithoutLineBreakIsStoredThenEndsTheMode)
{
    const std::string bytes = "###AVG_DEBUG_EXCEL_DATA_BEGIN###exec_this" + kEnd;
    Deliver(bytes);
    EXPECT_EQ(player->GetDebugText(), bytes);

    VeskWindowCallbackInfo info;
    player->OnDebugCopyData(nullptr, WM_COPYDATA, 0, 0, info);  // no record: ignored
    EXPECT_EQ(player->GetDebugText(), bytes);
    ASSERT_EQ(player->DebugWait(director.Get()), S_OK);
    EXPECT_EQ(TakeMessages(), std::vector<std::string>{"異常データ"});
    EXPECT_TRUE(shown.empty());
    EXPECT_EQ(player->GetDebugJob(), nullptr);
    // The mode ends with the project loaded and no position.
    EXPECT_EQ(player->GetFileTable().size(), 1u);
    EXPECT_TRUE(player->IsCallStackEmpty());
}

TEST_F(ScenarioDebugWait, MessagesWithoutEndMarkerAreIgnored)
{
    Deliver(kStart + "exec_this\r\nbegin\r\n");
    Deliver("###avg_debug_excel_data_begin###\r\n" + kEnd);
    Deliver("");
    EXPECT_EQ(player->GetDebugText(), "");
    EXPECT_FALSE(player->HasPendingRequest());
    Deliver(ExecThis("x\r\n"));
    EXPECT_FALSE(player->GetDebugText().empty());
    EXPECT_TRUE(player->HasPendingRequest());
}

TEST_F(ScenarioDebugWait, RunRowsFoldsBlankLinesAndReportsBadCommands)
{
    messages = {
        ExecThis("%line%,%seq%,%text%\r\n\r\n1,,a1\r\n\r\n\r\n2,,a2\n\n3,,a3\r\n"),
        kStart + "exec_this\r\nbegin\r\n%line%,%seq%,%text%\r\n1,,b1\r\nEND\r\n" + kEnd,
        kStart + "exec_this\r\nbegin\r\n%line%,%text%\r\n1,c1\r\nend" + kEnd,
        kStart + "exec_this\r\n%line%,%text%\r\n1,d1\r\nend\r\n" + kEnd,
        kStart + "exec_that\r\n" + kEnd,
    };
    ASSERT_EQ(player->DebugWait(director.Get()), S_OK);
    EXPECT_EQ(Texts(), (std::vector<std::string>{"a1", "a2", "a3", "b1"}));
    EXPECT_EQ(TakeMessages(), (std::vector<std::string>{"コマンドエラー(1)", "コマンドエラー(0)", "異常コマンド"}));
    // The music stopped after each of the five commands.
    EXPECT_EQ(music->stops, (std::vector<int32_t>{0, 0, 0, 0, 0}));
    // The hero's name was known to the rows; "tmp" is gone afterwards.
    EXPECT_EQ(hero.front(), "Hero");
    for (const auto& [number, file] : player->GetFileTable())
        EXPECT_NE(file->name, "tmp");
}

TEST_F(ScenarioDebugWait, RunFromRowRebuildsMusicBackgroundAndCostumes)
{
    messages = {ExecFrom("SCENE01", "12"), ExecFrom("scene01", "8")};
    ASSERT_EQ(player->DebugWait(director.Get()), S_OK);
    EXPECT_TRUE(TakeMessages().empty());
    ASSERT_EQ(shown.size(), 10u);

    // Row 12 is index 11, line 11. Music: the nearer "5" (volume 0) wins
    // over "5,80"; background 11 (the "*" row's 12 is skipped); costumes
    // from index 7; the "&" row ends the walk before "bob,coat".
    const Shown& first = shown[0];
    EXPECT_EQ(first.line, 11);
    EXPECT_EQ(first.music, 5);
    EXPECT_EQ(first.volume, 0);
    EXPECT_EQ(first.bg, 11);
    EXPECT_EQ(first.amy, "coat");
    EXPECT_EQ(first.bob, "jeans");
    EXPECT_EQ(shown[1].text, "t11");
    EXPECT_EQ(shown[2].text, "t12");

    // Row 8 is index 7: "5,80" is the nearest music now.
    const Shown& second = shown[3];
    EXPECT_EQ(second.line, 7);
    EXPECT_EQ(second.music, 5);
    EXPECT_EQ(second.volume, 80);
    EXPECT_EQ(second.bg, 11);
    EXPECT_EQ(second.amy, "coat");
    EXPECT_EQ(second.bob, "jeans");
    EXPECT_EQ(shown[4].text, "t7");
    EXPECT_EQ(shown.back().text, "t12");
    EXPECT_EQ(director->attachCount, 2);
    EXPECT_EQ(director->detachCount, 2);
}

// A character name that cannot be the key of its clothing record is
// reported and dressed nobody; the background of the same walk stays.
TEST_F(ScenarioDebugWait, RunFromRowSkipsCostumesWhoseNameIsNoKey)
{
    Write("_project.csv", Csv({"%filename%", "scene01", "hostile"}));
    Write("hostile.csv", Csv({"%line%,%seq%,%text%,%bg%,%st0_name%,%st1_name%", "1,@h,,,,", "2,,h2,7,\"/plane/bg/no,x\",",
                              "3,,h3,,\",x\",\"amy,表\""}));
    ASSERT_EQ(player->LoadTables(), S_OK);
    messages = {ExecFrom("hostile", "4")};
    ASSERT_EQ(player->DebugWait(director.Get()), S_OK);
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown[0].bg, 7);
    EXPECT_EQ(shown[0].amy, "表");
    // The walk's two reports, then the page's own for the cell without a
    // name.
    EXPECT_EQ(TakeMessages(), (std::vector<std::string>{
                                  "file[hostile(3):3] 立ち絵の名前が不正です(,x)",
                                  "file[hostile(3):3] 立ち絵の名前が不正です(/plane/bg/no,x)",
                                  "file[hostile(3):3] 立ち絵の名前がありません(,x)",
                              }));
}

TEST_F(ScenarioDebugWait, RowOrFileOutsideTheProjectEndsTheMode)
{
    const struct {
        const char* name;
        std::string message;
    } cases[] = {
        {"unknown file", ExecFrom("scene02", "3")},
        {"row past the last one", ExecFrom("scene01", "14")},
        {"row far past the last one", ExecFrom("scene01", "99999999999")},
        {"row 0", ExecFrom("scene01", "0")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        messages = {c.message};
        next = 0;
        shown.clear();
        ASSERT_EQ(player->DebugWait(director.Get()), S_OK);
        EXPECT_TRUE(shown.empty());
        EXPECT_TRUE(TakeMessages().empty());
        EXPECT_EQ(director->attachCount, 0);
        EXPECT_EQ(player->GetDebugJob(), nullptr);
    }
}

TEST_F(ScenarioDebugWait, MessageDuringARunStopsItAndRunsNext)
{
    messages = {ExecThis("%line%,%seq%,%text%\r\n1,,a1\r\n2,,a2\r\n3,,a3\r\n"), ExecThis("%line%,%seq%,%text%\r\n1,,b1\r\n2,,b2\r\n")};
    onPage = [this]() {
        if (shown.size() == 1) {
            Deliver(messages[next++]);
            return player->CallRequest();  // the director's wait runs the posted "quit"
        }
        return VESK_SC_SEQ_CONTINUE;
    };
    ASSERT_EQ(player->DebugWait(director.Get()), S_OK);
    EXPECT_EQ(Texts(), (std::vector<std::string>{"a1", "b1", "b2"}));
}

TEST_F(ScenarioDebugWait, MiddleButtonReleaseEndsTheModeAfterTheRun)
{
    messages = {ExecThis("%line%,%seq%,%text%\r\n1,,a1\r\n2,,a2\r\n")};
    onPage = [this]() {
        // Released during the first page: the run goes on (nobody answers
        // the posted "quit" here), then the mode ends.
        if (shown.size() == 1) {
            mouse->buttons[2] = MouseButtonPressed | MouseButtonHeld;
            OnFrame(0);
            mouse->buttons[2] = 0;
            OnFrame(0);
        }
        return VESK_SC_SEQ_CONTINUE;
    };
    exitSent = true;  // no Backspace: the middle button ends it
    app->onFrame = [this](int32_t) {
        input->Poll(true);
        if (VeskScenario::DebugJob* job = player->GetDebugJob())
            job->Run();
        if (next < messages.size() && player->GetDebugText().empty())
            Deliver(messages[next++]);
    };
    ASSERT_EQ(player->DebugWait(director.Get()), S_OK);
    EXPECT_EQ(Texts(), (std::vector<std::string>{"a1", "a2"}));
    EXPECT_EQ(player->GetDebugJob(), nullptr);
}

TEST_F(ScenarioDebugWait, QuitLeavesNoJobBehind)
{
    messages = {ExecThis("%line%,%seq%,%text%\r\n1,,a1\r\n2,,a2\r\n")};
    director->pageLimit = 1;
    director->quitOnLimit = true;
    ref_ptr<VeskScenario::DebugJob> job;
    onPage = [&]() {
        job = ref_ptr<VeskScenario::DebugJob>(player->GetDebugJob());
        return VESK_SC_SEQ_CONTINUE;
    };
    EXPECT_THROW(player->DebugWait(director.Get()), VeskAppQuitException);
    EXPECT_EQ(player->GetDebugJob(), nullptr);
    ASSERT_TRUE(job.IsValid());
    EXPECT_EQ(job->GetPlayer(), nullptr);
    EXPECT_EQ(director->detachCount, director->attachCount);
}

}  // namespace
