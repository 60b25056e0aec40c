// The script check report on small projects built here: the report's bytes
// (headers, row headers, missing and unused lines, worked out by hand from
// the report layout), which rows the checks see, the macro blocks, and the
// player put back afterwards (page trees, call stack, global save tree),
// also after a quit and after the report could not be opened.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "graphics/IGBgMng.h"
#include "kernel/VeskClassGuids.h"
#include "kernel/VeskInstanceGuids.h"
#include "platform/Files.h"
#include "platform/null/ManualClock.h"
#include "scenario/ScenarioTree.h"
#include "scenario/tests/ScenarioPlayerFixture.h"
#include "scenario/tests/ScenarioServiceFakes.h"
#include "sprite/VeskFontMaker.h"
#include "storage/IGStreamMng.h"

namespace {

const std::string kErrorHeader = "§スクリプトエラーチェック\r\n";
const std::string kExistHeader = "\r\n\r\n§ファイル存在チェック\r\n";
const std::string kUnusedHeader = "\r\n\r\n§ファイル未使用チェック\r\n";

// An image manager whose loads succeed for the paths it was given.
class FakeImageMng final : public VeskCounterMember<FakeImageMng, IGBgMng> {
public:
    HRESULT LoadFromStreamCached(IGStream*, IGBg**, const char*, int32_t) override { return VESK_E_FAIL; }
    HRESULT LoadBg(const char* path, IGBg** out, int32_t param) override
    {
        loads.push_back(std::string(path) + "@" + std::to_string(param));
        if (!present.count(path))
            return VESK_E_FAIL;
        // The out-parameter is counted for the caller.
        return GetInterfaceMng()->CreateInstance(CLSID_VeskBg, reinterpret_cast<IUnknown**>(out));
    }
    HRESULT LoadFromStream(IGStream*, IGBg**) override { return VESK_E_FAIL; }
    HRESULT LoadFile(const char*, IGBg**) override { return VESK_E_FAIL; }
    HRESULT ClearCache() override { return S_OK; }
    HRESULT SetCacheCapacity(int32_t) override { return S_OK; }
    HRESULT SetBaseFolder(const char*) override { return S_OK; }
    HRESULT PurgeCache() override { return S_OK; }
    HRESULT AddToCache(const char*, IGBg*, int32_t) override { return S_OK; }
    HRESULT LookupCache(const char*, IGBg**) override { return VESK_E_FAIL; }

    std::set<std::string> present;
    std::vector<std::string> loads;
};

// A director whose page check records the rows it sees and reports pages
// whose row holds "bad" in the text column.
class CheckingDirector final : public VeskRecordingDirector {
public:
    HRESULT CheckPage(IGScPlayer* player, IGCDBNode*, IGStream* errors) override
    {
        auto* scenario = static_cast<VeskScenario*>(player);
        const ExecFrame* frame = scenario->GetCurrentFrame();
        const std::string text = frame->file->table->GetCell(frame->file->columns.text, frame->row);
        checked.push_back(std::to_string(frame->row) + ":" + frame->label.fullName);
        if (text == "bad")
            errors->Write("bad page\r\n", 10);
        return S_OK;
    }
    std::vector<std::string> checked;
};

class ScenarioCheck : public ScenarioPlayerTest {
protected:
    void SetUp() override
    {
        folder = FileMakeTempFolder();
        ASSERT_FALSE(folder.empty());
        ASSERT_TRUE(FileCreateFolder((folder + "/music").c_str()));
        ASSERT_TRUE(FileCreateFolder((folder + "/pic").c_str()));
        IGStreamMng* streams = VeskIfSingleton<IGStreamMng>::GetOrCreate(CLSID_VeskStreamMng, CLSID_VeskStreamMng);
        ASSERT_NE(streams, nullptr);
        streams->SetSearchPath("music", (folder + "/music/").c_str());
        streams->SetSearchPath("pic", (folder + "/pic/").c_str());
        working = FileGetWorkingFolder();
        ASSERT_TRUE(FileSetWorkingFolder(folder.c_str()));
        ScenarioPlayerTest::SetUp();
        app->quitAtFrame = 100000;
        // Each frame moves the clock and the system counter that the
        // check's waits measure.
        app->onFrame = [this](int32_t) {
            clock.clock().AdvanceMilliseconds(100);
            counter->time += 100;
        };
    }

    void TearDown() override
    {
        ScenarioPlayerTest::TearDown();
        FileSetWorkingFolder(working.c_str());
        FileRemoveTree(folder.c_str());
    }

    std::string Report()
    {
        std::ifstream in(Cp932Path("debug.txt"), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    std::string Cp932Path(const std::string& name) { return FileResolvePath((folder + "/" + name).c_str()); }

    void Table(const std::string& path, const std::string& value)
    {
        SetTreeString(player->GetTableNode(), path.c_str(), value.c_str());
    }

    // The global save tree as the global file would hold it.
    std::string GlobalBytes()
    {
        ref_ptr<VeskMemStream> stream(new VeskMemStream());
        player->GetGlobalNode()->Save(stream.Get());
        std::string bytes(stream->GetSize(), '\0');
        stream->Seek(0);
        stream->Read(bytes.data(), uint32_t(bytes.size()));
        return bytes;
    }

    std::string folder;
    std::string working;
    ScopedManualClock clock;
    ref_ptr<CheckingDirector> checker{new CheckingDirector()};
    ref_ptr<FakeImageMng> images{new FakeImageMng()};
    ScopedService<IGBgMng> imageService{INSTID_ImageMng, images.Get()};
    ref_ptr<FakeCounter> counter{new FakeCounter()};
    ScopedService<IGCounter> counterService{INSTID_SystemCounter, counter.Get()};
    ref_ptr<VeskFontMaker> fontMaker{new VeskFontMaker()};
    ScopedInstance fontMakerService{INSTID_FontMakerFirst, fontMaker.Get()};
};

TEST_F(ScenarioCheck, CleanProjectWritesTheHeadersBackToBack)
{
    ASSERT_EQ(Append("main", Csv({"%line%,%seq%,%text%", "1,,one", "2,,two", "3,,three"})), S_OK);
    ASSERT_EQ(player->CheckScript(checker.Get()), S_OK);
    // No existence check (the root key is not 1); three empty lists.
    EXPECT_EQ(Report(), kErrorHeader + kUnusedHeader + "\n\n\n");
    EXPECT_EQ(Report().substr(0, 28).size(), 28u);
    // Every row once, row 1 included.
    EXPECT_EQ(checker->checked, (std::vector<std::string>{"1:__label_0__", "2:__label_0__", "3:__label_0__"}));
    EXPECT_TRUE(TakeMessages().empty());
}

TEST_F(ScenarioCheck, RowsWithErrorsGetAHeaderAndTheirLines)
{
    ASSERT_EQ(Append("main", Csv({"%line%,%seq%,%text%", "1,,fine", "2,,bad", "\x81\xAB,,bad"})), S_OK);
    ASSERT_EQ(player->CheckScript(checker.Get()), S_OK);
    const std::string expected = kErrorHeader + "■[エラー発生:       2行目(2)]\r\nbad page\r\n" +
                                 "■[エラー発生:       3行目(\x81\xAB)]\r\nbad page\r\n" + kUnusedHeader + "\n\n\n";
    EXPECT_EQ(Report(), expected);
    EXPECT_TRUE(TakeMessages().empty());  // no message box for script errors
}

TEST_F(ScenarioCheck, MacroBlocksAreNotCheckedButTheirLabelsArePassed)
{
    ASSERT_EQ(Append("main", Csv({"%line%,%seq%,%text%", "1,,t1", "2,#macro_begin,", "3,@inmacro,", "4,,bad",
                                  "5,$no_such_command,", "6,#macro_end,", "7,,t7"})),
              S_OK);
    checker->onCheck = [](IGCDBNode*) { return 0; };
    ASSERT_EQ(player->CheckScript(checker.Get()), S_OK);
    EXPECT_EQ(checker->checked, (std::vector<std::string>{"1:__label_0__", "7:inmacro"}));
    EXPECT_EQ(Report(), kErrorHeader + kUnusedHeader + "\n\n\n");
}

TEST_F(ScenarioCheck, ExistenceCheckListsMissingFiles)
{
    ASSERT_EQ(Append("main", Csv({"%line%,%seq%,%text%,%cg%,%bg%,%music%", "1,,t,1,7,\"12,80\""})), S_OK);
    root->GetOrCreateLong("check_avg/behavior/check_fileexist")->Set(1);
    images->present = {"pic/bg07", "pic/ev01"};
    Table("bg/7/filename", "bg07");
    Table("bg/8/filename", "bg08");
    Table("bg/8/info", "night");
    Table("cg/1/filename", "ev01");  // no thumbnail item
    Table("stand/rin/stx", "rin.stx");
    Table("music/0/filename", "none.ogg");
    Table("music/12/filename", "m12.ogg");
    Table("music/13/filename", "m13.ogg");
    {
        std::ofstream(Cp932Path("music/m13.ogg")) << "x";
    }
    ASSERT_EQ(player->CheckScript(checker.Get()), S_OK);
    const std::string expected = kErrorHeader + kExistHeader +
                                 "[ファイルが存在しない]:BG 8:bg08:night\n"
                                 "[ファイルが存在しない]:Thumbnail 1::\n"
                                 "[ファイルが存在しない]:STAND rin:rin.stx:\n"
                                 "[ファイルが存在しない]:MUSIC 12:m12.ogg:\n" +
                                 kUnusedHeader + "\n[ファイル未使用]:BG 8\n\n[ファイル未使用]:BGM 13\n[ファイル未使用]:BGM 0\n\n";
    // Unused entries in the table tree's order of children.
    EXPECT_EQ(Report(), expected);
    // Pictures are loaded through the image front end with the flag 5.
    EXPECT_EQ(images->loads,
              (std::vector<std::string>{"pic/bg07@5", "pic/bg08@5", "pic/ev01@5", "pic/@5"}));
}

TEST_F(ScenarioCheck, UnusedCheckComparesNamesExactly)
{
    ASSERT_EQ(Append("main", Csv({"%line%,%seq%,%text%,%cg%,%bg%,%music%", "1,,a,A1,7,\"12,80\"",
                                  "2,,b,<!ev>,,", "3,$cmd,,C3,9,13", "4,#,,C4,,", "5,,c,a2,,"})),
              S_OK);
    Table("cg/A1/filename", "x");
    Table("cg/A2/filename", "x");
    Table("cg/ev/filename", "x");
    Table("cg/C3/filename", "x");
    Table("bg/7/filename", "x");
    Table("bg/9/filename", "x");
    Table("music/12/filename", "x");
    Table("music/13/filename", "x");
    ASSERT_EQ(player->CheckScript(checker.Get()), S_OK);
    // "a2" is not "A2", a define is not resolved, command and comment rows
    // are no pages. Entries come in the table tree's order of children.
    const std::string expected = kErrorHeader + kUnusedHeader +
                                 "[ファイル未使用]:CG A2\n[ファイル未使用]:CG C3\n[ファイル未使用]:CG ev\n\n"
                                 "[ファイル未使用]:BG 9\n\n"
                                 "[ファイル未使用]:BGM 13\n\n";
    EXPECT_EQ(Report(), expected);
}

TEST_F(ScenarioCheck, PlayerIsPutBackAlsoAfterAQuit)
{
    ASSERT_EQ(Append("main", Csv({"%line%,%seq%,%text%", "1,@start,", "2,,one", "3,*sub,", "4,,two"})), S_OK);
    ASSERT_EQ(player->Start("start"), S_OK);
    IGCDBNode* page = player->GetPageNode();
    IGCDBNode* prev = player->GetPrevPageNode();
    const int32_t row = player->GetCurrentFrame()->row;
    const std::string global = GlobalBytes();

    ASSERT_EQ(player->CheckScript(checker.Get()), S_OK);
    EXPECT_EQ(player->GetPageNode(), page);
    EXPECT_EQ(player->GetPrevPageNode(), prev);
    ASSERT_EQ(player->GetCallStack().size(), 1u);
    EXPECT_EQ(player->GetCurrentFrame()->row, row);
    // The check passed "sub" and line 4, but no read mark is kept.
    EXPECT_EQ(GlobalBytes(), global);
    EXPECT_EQ(player->GetShowErrors(), 1);
    EXPECT_EQ(player->GetErrorOutput(), nullptr);

    app->frames = 0;
    app->quitAtFrame = 3;
    EXPECT_THROW(player->CheckScript(checker.Get()), VeskAppQuitException);
    EXPECT_EQ(GlobalBytes(), global);
    EXPECT_EQ(player->GetPageNode(), page);
    ASSERT_EQ(player->GetCallStack().size(), 1u);
    EXPECT_EQ(player->GetCurrentFrame()->row, row);
    EXPECT_EQ(player->GetShowErrors(), 1);
}

// A link or a second name at the report's name is replaced by the report,
// never written through: the player's file behind it keeps its bytes, and
// nothing is made behind a link that leads nowhere.
TEST_F(ScenarioCheck, AReportAtALinkOrASecondNameLeavesTheFileBehindAlone)
{
    namespace fs = std::filesystem;
    ASSERT_EQ(Append("main", Csv({"%line%,%seq%,%text%", "1,,one"})), S_OK);
    const fs::path at = Cp932Path("debug.txt");
    const fs::path diary = Cp932Path("diary");
    for (const char* kind : {"link", "second name", "link that leads nowhere"}) {
        SCOPED_TRACE(kind);
        fs::remove(at);
        fs::remove(diary);
        const std::string what(kind);
        if (what != "link that leads nowhere")
            std::ofstream(diary, std::ios::binary) << "the player's diary";
        if (what == "second name")
            fs::create_hard_link(diary, at);
        else
            fs::create_symlink(diary, at);
        ASSERT_EQ(player->CheckScript(checker.Get()), S_OK);
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(at))) << "the report is no file of its own";
        EXPECT_EQ(fs::hard_link_count(at), 1u);
        EXPECT_EQ(Report().substr(0, kErrorHeader.size()), kErrorHeader);
        if (what == "link that leads nowhere") {
            EXPECT_FALSE(fs::exists(diary)) << "a file was made behind the link";
        } else {
            std::ifstream in(diary, std::ios::binary);
            EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "the player's diary");
        }
    }
}

TEST_F(ScenarioCheck, ReportThatCannotBeOpenedEndsTheCheckAfterAMinute)
{
    ASSERT_TRUE(FileCreateFolder((folder + "/debug.txt").c_str()));
    ASSERT_EQ(Append("main", Csv({"%line%,%seq%,%text%", "1,,one"})), S_OK);
    const uint32_t start = GetTickCount();
    ASSERT_EQ(player->CheckScript(checker.Get()), S_OK);
    const uint32_t waited = GetTickCount() - start;
    EXPECT_GE(waited, 59000u);
    EXPECT_LE(waited, 61000u);
    EXPECT_EQ(TakeMessages(),
              std::vector<std::string>{"debug.txtがオープンできません。開いている場合は閉じてください。\n"});
    EXPECT_TRUE(checker->checked.empty());
}

}  // namespace
