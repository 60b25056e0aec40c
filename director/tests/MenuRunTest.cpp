// The choice-menu loop on the fake menu window, and the page check's
// reports against a table built in the test.
#include <gtest/gtest.h>

#include "director/tests/DirectorFixture.h"

namespace {

TEST_F(DirectorTest, MenuDecidedWithARequestPostedReturnsOneAndKeepsTheRequest)
{
    ref_ptr<IGCDBNode> menu(new VeskCDBNode());
    // The menu decides on id 3 after two frames. onDecide posts a system request at that moment,
    // so RunMenu returns CONTINUE with the request left pending instead of calling it, and the log
    // of called requests stays empty.
    director->menu->decideId = 3;
    director->menu->decideAfterFrames = 2;
    auto log = RecordRequests(player.Get(), {"system"});
    director->menu->onDecide = [&] { player->PostRequest("system", "free"); };
    EXPECT_EQ(director->RunMenu(menu.Get()), VESK_SC_SEQ_CONTINUE);
    // Cleared before the checks so the callback cannot post again from any later frame.
    director->menu->onDecide = nullptr;
    EXPECT_TRUE(log->empty());
    EXPECT_TRUE(player->HasPendingRequest()) << "the request waits for the next wait";
    // The decided id is written into the node passed to RunMenu, under result/id.
    EXPECT_EQ(menu->GetOrCreateLong("result/id")->Get(), 3);
    EXPECT_EQ(director->menu->GetParent(), nullptr) << "the window leaves the tree";
    // effects records the window's effects in order, so the first must be the open and the last
    // the close.
    EXPECT_EQ(director->menu->effects.front(), "open");
    EXPECT_EQ(director->menu->effects.back(), "close");
}

TEST_F(DirectorTest, MenuRequestReturningTwoClosesTheMenu)
{
    ref_ptr<IGCDBNode> menu(new VeskCDBNode());
    // With decideAfterFrames at -1 the fake window does not decide in this test, so the loop ends
    // only through the posted request.
    director->menu->decideAfterFrames = -1;
    // The qload handler returns EXIT, which RunMenu hands back as its own result.
    player->RegisterRequest("qload", MakeRequest([](const char*, const char*, IGScPlayer*) {
                                return VESK_SC_SEQ_EXIT;
                            }).Get());
    int32_t frames = 0;
    harness.onFrame = [&](int32_t) {
        // frames counts onFrame calls, so the request is posted during the twelfth pumped frame of
        // the menu loop.
        if (++frames == 12)
            player->PostRequest("qload", nullptr);
    };
    EXPECT_EQ(director->RunMenu(menu.Get()), VESK_SC_SEQ_EXIT);
    harness.onFrame = nullptr;
    EXPECT_EQ(director->menu->effects.back(), "close");
    EXPECT_EQ(director->menu->GetParent(), nullptr);
}

TEST_F(DirectorTest, QuitDuringAMenuDetachesTheWindowAndPassesOneQuit)
{
    ref_ptr<IGCDBNode> menu(new VeskCDBNode());
    director->menu->decideAfterFrames = -1;
    // Quit is scheduled ten frames ahead, and the harness throws VeskAppQuitException out of
    // RunMenu at that frame.
    harness.quitAtFrame = harness.FrameCount() + 10;
    EXPECT_THROW(director->RunMenu(menu.Get()), VeskAppQuitException);
    // Clearing the quit frame lets the following PumpFrame run without another quit, so no second
    // exception reaches the test.
    harness.quitAtFrame = 0;
    harness.PumpFrame();
    EXPECT_EQ(director->menu->GetParent(), nullptr);
}

// The fixture tables define bg 1 and cg 2, aki with default cloth uniform and face maps uniform/1
// and casual/2, and ben with an stx but no face map.
class CheckPageTest : public DirectorTest {
protected:
    void SetUp() override
    {
        DirectorTest::SetUp();
        IGCDBNode* t = player->Tables();
        t->GetOrCreateString("bg/1/filename")->Set("bg1.pgx");
        t->GetOrCreateString("cg/2/filename")->Set("cg2.pgx");
        t->GetOrCreateString("stand/aki/stx")->Set("aki.stx");
        t->GetOrCreateString("stand/aki/default_cloth")->Set("uniform");
        t->GetOrCreateLong("stand/aki/face_map/uniform/1")->Set(0);
        t->GetOrCreateLong("stand/aki/face_map/casual/2")->Set(1);
        t->GetOrCreateString("stand/ben/stx")->Set("ben.stx");
        row = ref_ptr<IGCDBNode>(new VeskCDBNode());
        // Drains anything reported during setup, so each Check sees only its own reports.
        player->TakeErrors();
    }
    // The reports of one check, without the script position prefix.
    std::vector<std::string> Check()
    {
        director->CheckPage(player.Get(), row.Get(), nullptr);
        std::vector<std::string> lines;
        // Splits the taken text on '\n', drops a trailing '\r' and empty lines, and keeps what
        // follows the first "] ": for example "abc] msg:9\r" becomes "msg:9".
        const std::string all = player->TakeErrors();
        size_t start = 0;
        while (start < all.size()) {
            size_t end = all.find('\n', start);
            if (end == std::string::npos)
                end = all.size();
            std::string line = all.substr(start, end - start);
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            const size_t space = line.find("] ");
            if (!line.empty())
                lines.push_back(space != std::string::npos ? line.substr(space + 2) : line);
            start = end + 1;
        }
        return lines;
    }
    // Fills plane/stand/<i>/name, cloth and face in the row.
    void Stand(int i, const char* name, const char* cloth, int face)
    {
        const std::string base = "plane/stand/" + std::to_string(i);
        row->GetOrCreateString((base + "/name").c_str())->Set(name);
        row->GetOrCreateString((base + "/cloth").c_str())->Set(cloth);
        row->GetOrCreateLong((base + "/face").c_str())->Set(face);
    }
    ref_ptr<IGCDBNode> row;
};

TEST_F(CheckPageTest, ReportsWhatTheTablesDoNotDefine)
{
    // bg 9 has no table entry, but cg 2 has one, so only the bg is reported.
    row->GetOrCreateLong("plane/bg/no")->Set(9);
    row->GetOrCreateLong("plane/cg/no")->Set(2);
    Stand(0, "n", "", 0);             // "n" is never reported
    Stand(1, "zed", "", 0);           // unknown character
    Stand(2, "aki", "default", 1);    // default cloth: uniform, face 1 known
    Stand(3, "aki", "default", 5);    // unknown face in the default cloth
    Stand(4, "aki", "swim", 1);       // unknown cloth
    Stand(5, "aki", "", 2);           // any cloth has face 2
    Stand(6, "aki", "", 7);           // no cloth has face 7
    Stand(7, "ben", "", 0);           // no face map at all
    // The bg report comes first, then the stand reports in index order. Stands 0, 2 and 5 add
    // none.
    EXPECT_EQ(Check(), (std::vector<std::string>{
                           "未定義のＢＧが使用されている:9",
                           "未定義のキャラＩＤが使用されている:zed",
                           "未定義の表情番号が使用されている:5",
                           "未定義の服装ＩＤが使用されている:swim",
                           "未定義の表情番号が使用されている:7",
                           "テーブルデータが異常:ben",
                       }));
}

TEST_F(CheckPageTest, TextFitAndSequenceRows)
{
    row->GetOrCreateString("text/name")->Set("N");
    row->GetOrCreateString("text/text")->Set("T");
    // With both flags false the fake text window reports that neither the name nor the text fits,
    // giving one report each.
    director->text->nameFits = false;
    director->text->textFits = false;
    EXPECT_EQ(Check(), (std::vector<std::string>{"名前がはみ出している:N", "テキストがはみ出している:T"}));
    EXPECT_TRUE(director->text->text.empty()) << "the window is left empty";
    // With sequence/command set the row counts as a sequence row, and CheckPage reports nothing
    // for it.
    row->GetOrCreateString("sequence/command")->Set("call");
    EXPECT_TRUE(Check().empty()) << "only page rows are checked";
}

TEST_F(CheckPageTest, VoiceFilesOnlyWhenAskedAndSplitOnWholeCharacters)
{
    // A single zero byte is enough for v1.ogg to exist, so only the second name is reported.
    const char data = 0;
    ASSERT_TRUE(harness.WriteDataFile("voice/v1.ogg", &data, 1));
    row->GetOrCreateString("text/voice")->Set("v1.ogg＠於.ogg");
    EXPECT_TRUE(Check().empty()) << "not asked for";
    player->Root()->GetOrCreateLong("check_avg/behavior/check_fileexist")->Set(1);
    // 於 (89 97) holds the separator's second byte; it stays one name.
    EXPECT_EQ(Check(), (std::vector<std::string>{"ボイスファイルが存在しない:於.ogg"}));
}

TEST_F(CheckPageTest, PlayerIsPutBack)
{
    // A second player with copied tables, so the director's attached player must be back in place
    // after CheckPage.
    ref_ptr<FakeScPlayer> other(new FakeScPlayer());
    other->Tables()->CopyFrom(player->Tables());
    director->CheckPage(other.Get(), row.Get(), nullptr);
    EXPECT_EQ(director->GetPlayer(), player.Get());
}

} // namespace
