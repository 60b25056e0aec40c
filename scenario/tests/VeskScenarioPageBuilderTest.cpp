// The page builder: each row of the page table from small rows built in
// code, with the expected items worked from the row's cells (a zoom of 1.5
// is 1.5 * 4096 = 6144); stand cells with their patterns; the "↓" face
// rule; "$prior" and "$next" with and without a macro's pages; effect
// lines with their uids and scope; define marks in cells.
#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "ScenarioCommandFixture.h"
#include "scenario/ScenarioStandCells.h"

namespace {

// Column order shared by Row and Header, so a cell's column is its index here. Column 0 always
// carries the line number, and the names keep their '%' marks, which Row strips before looking up
// a cell.
const std::vector<std::string> kColumns = {
    "%line%", "%seq%",  "%bg%",    "%cg%",      "%st0_name%", "%st0_face%", "%st0_pos%", "%st1_name%", "%ov%",
    "%effect%", "%music%", "%pageflag%", "%text%", "%name%", "%truename%", "%voice%", "%comment%",
};

// One CSV row: the named cells (column names without '%'), the others empty.
std::string Row(int32_t line, const std::map<std::string, std::string>& cells)
{
    std::string text;
    for (size_t i = 0; i < kColumns.size(); ++i) {
        if (i > 0)
            text += ",";
        // Column 0 always gets the line argument, so a "line" entry in cells is never used.
        if (i == 0) {
            text += std::to_string(line);
            continue;
        }
        // Strips the surrounding '%' marks, so "%st0_name%" becomes the key "st0_name" that is
        // looked up in cells.
        const std::string name = kColumns[i].substr(1, kColumns[i].size() - 2);
        auto found = cells.find(name);
        // A column without a cell stays empty between its two commas, so every row has the same
        // number of columns.
        if (found == cells.end())
            continue;
        std::string cell = found->second;
        // A cell holding a comma or a double quote is quoted in CSV style with inner quotes
        // doubled. For example, <stop id="x"> becomes "<stop id=""x"">" and "12,100,50,1.5" stays
        // one cell.
        if (cell.find_first_of(",\"") != std::string::npos) {
            std::string quoted = "\"";
            for (char c : cell)
                quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
            cell = quoted + "\"";
        }
        text += cell;
    }
    return text;
}

// Joins the column names with commas into the header row that tells the loader which cell goes to
// which item.
std::string Header()
{
    std::string text;
    for (size_t i = 0; i < kColumns.size(); ++i)
        text += (i ? "," : "") + kColumns[i];
    return text;
}

// Gives the values of a long array item, or an empty vector when the path is absent or holds
// another type. A missing item then fails the comparison with {x, y} instead of being
// dereferenced.
std::vector<int32_t> Array(IGCDBNode* node, const char* path)
{
    std::vector<int32_t> values;
    IGCDBData* item = node->GetData(path);
    if (item == nullptr || item->GetType() != CDB_TYPE_LONG_ARRAY)
        return values;
    auto* array = static_cast<IGCDBDataLongArray*>(item);
    for (int32_t i = 0; i < array->GetCount(); ++i)
        values.push_back(array->Get(i));
    return values;
}

}  // namespace

// Each test gets a fresh player, so the file counter starts at 0 and the first built file of every
// test is "p0".
class ScenarioPageBuilder : public ScenarioCommandTest {
protected:
    void SetUp() override
    {
        ScenarioCommandTest::SetUp();
        // Loads a one-label file and starts at it, so the player has a current frame and page node
        // before any Build.
        ASSERT_EQ(Append("base", Csv({Header(), Row(1, {{"seq", "@base"}})})), S_OK);
        ASSERT_EQ(player->Start("base"), S_OK);
    }

    // Builds the page of one row (a file of its own, label "p", row 2).
    IGCDBNode* Build(const std::map<std::string, std::string>& cells)
    {
        // Each Build loads a file under a new name (p0, p1, ...), because the same label cannot be
        // registered twice. The counter also names the file in the expected error messages.
        const std::string name = "p" + std::to_string(files++);
        EXPECT_EQ(Append(name, Csv({Header(), Row(1, {{"seq", "@" + name}}), Row(7, cells)})), S_OK);
        // Entered in place: what a page keeps carries over.
        EXPECT_EQ(player->GoEx(name.c_str()), S_OK);
        player->GetCurrentFrame()->row = 2;
        player->GetCurrentFrame()->line = 7;
        // The same page node is returned by every Build, so items written by earlier builds stay
        // unless a test deletes them.
        IGCDBNode* page = player->GetPageNode();
        EXPECT_EQ(player->BuildPage(page, page), S_OK);
        return page;
    }

    // Count of files built so far. After a Build, files - 1 is the number in the name of the file
    // just loaded.
    int32_t files = 0;
};

TEST_F(ScenarioPageBuilder, BackgroundAndEventPicture)
{
    // The cell parts are number, x, y and zoom. The zoom is scaled by 4096, so 1.5 gives 6144 on
    // both axes.
    IGCDBNode* page = Build({{"bg", "12,100,50,1.5"}});
    EXPECT_EQ(TreeInt(page, "plane/bg/no"), 12);
    EXPECT_EQ(Array(page, "plane/bg/plane_info/pos"), (std::vector<int32_t>{100, 50}));
    EXPECT_EQ(Array(page, "plane/bg/plane_info/zoom"), (std::vector<int32_t>{6144, 6144}));
    // The built plane is made fully opaque: 255.
    EXPECT_EQ(TreeInt(page, "plane/bg/plane_info/alpha"), 255);
    // No "%cg%" cell: the event picture is still made opaque.
    EXPECT_EQ(TreeInt(page, "plane/cg/plane_info/alpha"), 255);
    EXPECT_EQ(page->GetData("plane/cg/no"), nullptr);

    // Moved without a new number; the zoom stays as it was.
    Build({{"bg", ",30,40"}});
    // The empty first part writes no number, so the 12 from the build before stays, while x and y
    // are replaced.
    EXPECT_EQ(TreeInt(page, "plane/bg/no"), 12);
    EXPECT_EQ(Array(page, "plane/bg/plane_info/pos"), (std::vector<int32_t>{30, 40}));
    EXPECT_EQ(Array(page, "plane/bg/plane_info/zoom"), (std::vector<int32_t>{6144, 6144}));

    // Worked zooms on the 4096 scale: -0.5 gives -2048, and 0.0001 gives 0.41, which ends as 0.
    // The values 1e12 and -1e12 are clamped to the int32 limits, and text that is not a number
    // gives 0.
    const struct {
        const char* zoom;
        int32_t expected;
    } zooms[] = {{"1.5", 6144}, {"-0.5", -2048}, {"0.0001", 0}, {"1e12", INT32_MAX}, {"-1e12", INT32_MIN}, {"x", 0}};
    for (const auto& z : zooms) {
        SCOPED_TRACE(z.zoom);
        // "3,,," gives number 3 with empty position parts, and the fourth part is the zoom under
        // test.
        Build({{"cg", std::string("3,,,") + z.zoom}});
        EXPECT_EQ(TreeInt(page, "plane/cg/no"), 3);
        EXPECT_EQ(Array(page, "plane/cg/plane_info/zoom"), (std::vector<int32_t>{z.expected, z.expected}));
    }
}

TEST_F(ScenarioPageBuilder, PriorAndNextCopyTheMacroPages)
{
    IGCDBNode* game = player->GetGameNode();
    // The prior and next pages of the running macro live under macro_ref/page in the game node.
    // Only the items set here exist there.
    SetTreeInt(game, "macro_ref/page/prior/plane/cg/no", 5);
    SetTreeInt(game, "macro_ref/page/next/music/no", 9);
    SetTreeString(game, "macro_ref/page/prior/plane/stand/0/name", "old");
    // "$prior" and "$next" copy the plane, music or stand node from the macro's page. For
    // "$next,1" the part after the comma writes nothing: no volume appears.
    IGCDBNode* page = Build({{"cg", "$prior"}, {"music", "$next,1"}, {"st0_name", "$prior"}});
    EXPECT_EQ(TreeInt(page, "plane/cg/no"), 5);
    // Only what the source page holds is copied, and the source cg has no alpha, so none appears.
    EXPECT_EQ(page->GetData("plane/cg/plane_info/alpha"), nullptr);
    EXPECT_EQ(TreeInt(page, "music/no"), 9);
    EXPECT_EQ(page->GetData("music/volume"), nullptr);
    EXPECT_EQ(TreeString(page, "plane/stand/0/name"), "old");
    EXPECT_TRUE(TakeMessages().empty());

    // Outside a macro there is nothing to copy: the plane is emptied.
    game->DeleteNode("macro_ref");
    Build({{"bg", "$next"}, {"ov", "$prior"}});
    // The bg node remains but without a number. The report names the path that was looked up, and
    // the "ov" column maps to plane/overlap.
    EXPECT_EQ(page->GetNode("plane/bg")->GetData("no"), nullptr);
    EXPECT_EQ(TakeMessages(), (std::vector<std::string>{
                                  "file[p1(2):7] $next:参照するページがありません(macro_ref/page/next/plane/bg)",
                                  "file[p1(2):7] $prior:参照するページがありません(macro_ref/page/prior/plane/overlap)",
                              }));
}

TEST_F(ScenarioPageBuilder, StandsWithClothingFacesAndPositions)
{
    // The name cell is name,cloth and the face cell is face,manpu. The position cell is x,y,alpha,
    // so 128 becomes the alpha and the cloth is also recorded per name in cloth_info.
    IGCDBNode* page = Build({{"st0_name", "rin,coat"}, {"st0_face", "3,2"}, {"st0_pos", "100,200,128"}});
    EXPECT_EQ(TreeString(page, "plane/stand/0/name"), "rin");
    EXPECT_EQ(TreeInt(page, "plane/stand/0/face"), 3);
    EXPECT_EQ(TreeInt(page, "plane/stand/0/manpu"), 2);
    EXPECT_EQ(TreeString(page, "plane/stand/0/cloth"), "coat");
    EXPECT_EQ(TreeString(page, "cloth_info/rin"), "coat");
    EXPECT_EQ(Array(page, "plane/stand/0/plane_info/pos"), (std::vector<int32_t>{100, 200}));
    EXPECT_EQ(TreeInt(page, "plane/stand/0/plane_info/alpha"), 128);

    // A faceNo of -1 marks a case where no face items are expected.
    const struct {
        const char* name;
        const char* face;
        const char* pos;
        int32_t faceNo, manpu, x, y, alpha;
        const char* cloth;
    } cases[] = {
        {"rin", "4", "100,,50", 4, 0, 100, 0, 255, "coat"},      // an empty part ends the reading
        {"rin, suit extra", "5,1", "", 5, 1, 0, 0, 255, "suit"},  // the last part ends at a blank
        {"mio", "", " 5, 6,  7 8", -1, -1, 5, 6, 7, "default"},   // no face cell: no face items
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The page node persists between builds, so the stand slot is removed to start each case
        // empty.
        page->DeleteNode("plane/stand");
        Build({{"st0_name", c.name}, {"st0_face", c.face}, {"st0_pos", c.pos}});
        EXPECT_EQ(TreeString(page, "plane/stand/0/cloth"), c.cloth);
        if (c.faceNo >= 0) {
            EXPECT_EQ(TreeInt(page, "plane/stand/0/face"), c.faceNo);
            EXPECT_EQ(TreeInt(page, "plane/stand/0/manpu"), c.manpu);
        } else {
            EXPECT_EQ(page->GetData("plane/stand/0/face"), nullptr);
        }
        EXPECT_EQ(Array(page, "plane/stand/0/plane_info/pos"), (std::vector<int32_t>{c.x, c.y}));
        EXPECT_EQ(TreeInt(page, "plane/stand/0/plane_info/alpha"), c.alpha);
    }
    // The second case recorded "suit" for rin. Without a cloth part the stand takes the cloth
    // recorded for its name, which is why the first case still showed "coat" and the unrecorded
    // "mio" shows "default".
    EXPECT_EQ(TreeString(page, "cloth_info/rin"), "suit");

    // A name cell that begins with a comma names nobody.
    page->DeleteNode("plane/stand");
    TakeMessages();
    // With no name, the face cell writes nothing either. The report is for p4, because p0 to p3
    // were built above.
    Build({{"st0_name", ",coat"}, {"st0_face", "1"}});
    EXPECT_EQ(page->GetData("plane/stand/0/name"), nullptr);
    EXPECT_EQ(page->GetData("plane/stand/0/face"), nullptr);
    EXPECT_EQ(TakeMessages(), std::vector<std::string>{"file[p4(2):7] 立ち絵の名前がありません(,coat)"});
}

TEST_F(ScenarioPageBuilder, DownArrowKeepsTheFaceOfTheSameCharacter)
{
    // plane/last_stand holds the stands of the page before, as AdvancePage leaves them.
    IGCDBNode* page = player->GetPageNode();
    SetTreeString(page, "plane/last_stand/0/name", "rin");
    SetTreeInt(page, "plane/last_stand/0/face", 7);
    SetTreeInt(page, "plane/last_stand/0/manpu", 1);
    // kDown in the face cell, under the same name as last_stand slot 0, takes that slot's face 7
    // and manpu 1.
    Build({{"st0_name", "rin"}, {"st0_face", kDown}, {"st0_pos", "10,20"}});
    EXPECT_EQ(TreeString(page, "plane/stand/0/name"), "rin");
    EXPECT_EQ(TreeInt(page, "plane/stand/0/face"), 7);
    EXPECT_EQ(TreeInt(page, "plane/stand/0/manpu"), 1);
    EXPECT_EQ(Array(page, "plane/stand/0/plane_info/pos"), (std::vector<int32_t>{10, 20}));

    // Someone else stood there: the slot is cleared.
    page->DeleteNode("plane/stand");
    // The name differs from last_stand ("mio" against "rin"), so the whole slot is cleared. The
    // position cell and the cloth part are both ignored, and no cloth_info entry is written.
    Build({{"st0_name", "mio,coat"}, {"st0_face", kDown}, {"st0_pos", "10,20,30"}});
    EXPECT_EQ(TreeString(page, "plane/stand/0/name"), "");
    EXPECT_EQ(page->GetData("plane/stand/0/face"), nullptr);
    EXPECT_EQ(TreeString(page, "plane/stand/0/cloth"), "default");
    EXPECT_EQ(Array(page, "plane/stand/0/plane_info/pos"), (std::vector<int32_t>{0, 0}));
    EXPECT_EQ(TreeInt(page, "plane/stand/0/plane_info/alpha"), 255);
    EXPECT_EQ(page->GetData("cloth_info/mio"), nullptr);
}

TEST_F(ScenarioPageBuilder, EffectLinesCarryUidsAndScope)
{
    IGCDBNode* page = player->GetPageNode();
    // Lines take uids from uid_count in order, so two lines starting at 40 get 40 and 41, leaving
    // the count at 42.
    SetTreeInt(page, "effect/setting/uid_count", 40);
    Build({{"effect", "<shake time=10><flash color=red>"}});
    EXPECT_EQ(TreeInt(page, "effect/setting/uid_count"), 42);
    const struct {
        int32_t index;
        int32_t uid;
        const char* command;
        const char* key;
        const char* value;
    } lines[] = {{0, 40, "shake", "time", "10"}, {1, 41, "flash", "color", "red"}};
    for (const auto& l : lines) {
        SCOPED_TRACE(l.index);
        const std::string node = "effect/line/" + std::to_string(l.index) + "/";
        EXPECT_EQ(TreeInt(page, (node + "uid").c_str()), l.uid);
        EXPECT_EQ(TreeString(page, (node + "command").c_str()), l.command);
        EXPECT_EQ(TreeString(page, (node + "param/" + l.key).c_str()), l.value);
        // The label is "p0" because this is the first file built in this test.
        EXPECT_EQ(TreeString(page, (node + "sys/label").c_str()), "p0");
        EXPECT_EQ(TreeInt(page, (node + "sys/lifetime").c_str()), 0);
        EXPECT_EQ(TreeInt(page, (node + "sys/stack_level").c_str()), 1);
        EXPECT_EQ(TreeInt(page, (node + "sys/exec_count").c_str()), 0);
    }
    // A broken cell writes nothing.
    page->DeleteNode("effect/line");
    // An unclosed tag produces no line and uses no uid, so the count stays 42.
    Build({{"effect", "<shake"}});
    EXPECT_EQ(page->GetNode("effect/line"), nullptr);
    EXPECT_EQ(TreeInt(page, "effect/setting/uid_count"), 42);
}

TEST_F(ScenarioPageBuilder, MusicTextVoiceAndPosition)
{
    // The voice cell is name,volume. Its volume goes to page_setting/voice_setting/volume, not
    // under text.
    IGCDBNode* page = Build({{"music", "7"}, {"text", "Hello"}, {"name", "Rin"}, {"voice", "v001,90"},
                             {"pageflag", "stop"}, {"ov", "sky"}});
    EXPECT_EQ(TreeInt(page, "music/no"), 7);
    // A music cell with only a number writes volume and start as 0.
    EXPECT_EQ(TreeInt(page, "music/volume"), 0);
    EXPECT_EQ(TreeInt(page, "music/from"), 0);
    EXPECT_EQ(TreeString(page, "text/text"), "Hello");
    EXPECT_EQ(TreeString(page, "text/name"), "Rin");
    EXPECT_EQ(GameString("x"), "<none>");
    EXPECT_EQ(TreeString(page, "text/voice"), "v001");
    EXPECT_EQ(TreeInt(page, "page_setting/voice_setting/volume"), 90);
    EXPECT_EQ(TreeString(page, "page_setting/page_skip/pageflag"), "stop");
    EXPECT_EQ(TreeString(page, "plane/overlap/name"), "sky");
    // The executing position is the label of the built file and the line Build set on the frame.
    EXPECT_EQ(TreeString(page, "exec_ptr/label"), "p0");
    EXPECT_EQ(TreeInt(page, "exec_ptr/lineno"), 7);

    // An empty number part keeps music 7, while volume 80 and start 1000 are written.
    Build({{"music", ",80,1000"}});
    EXPECT_EQ(TreeInt(page, "music/no"), 7);
    EXPECT_EQ(TreeInt(page, "music/volume"), 80);
    EXPECT_EQ(TreeInt(page, "music/from"), 1000);
    // Empty cells: the number and volume stay, the start goes back to 0;
    // the plain texts are written empty.
    Build({});
    EXPECT_EQ(TreeInt(page, "music/no"), 7);
    EXPECT_EQ(TreeInt(page, "music/volume"), 80);
    EXPECT_EQ(TreeInt(page, "music/from"), 0);
    for (const char* path : {"text/text", "text/name", "text/true_name", "text/comment",
                             "page_setting/page_skip/pageflag"}) {
        SCOPED_TRACE(path);
        IGCDBData* item = page->GetData(path);
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(TreeString(page, path), "");
    }
    EXPECT_EQ(TreeString(page, "text/voice"), "v001");  // kept: not written by an empty cell
}

TEST_F(ScenarioPageBuilder, DefineMarksAreReplacedInCells)
{
    // Define values live under define/ in the game node, and "<!name>" in a cell is replaced by
    // its value before the cell is read.
    SetTreeString(player->GetGameNode(), "define/hero", "Zed");
    SetTreeString(player->GetGameNode(), "define/place", "4,8");
    // The replaced "4,8" is read as number 4 and x 8. In the stand name the replacement happens
    // before the name is used as a cloth_info key.
    IGCDBNode* page = Build({{"name", "<!hero>"}, {"text", "Hi <!hero>."}, {"bg", "<!place>"},
                             {"st1_name", "<!hero>,cape"}});
    EXPECT_EQ(TreeString(page, "text/name"), "Zed");
    EXPECT_EQ(TreeString(page, "text/text"), "Hi Zed.");
    EXPECT_EQ(TreeInt(page, "plane/bg/no"), 4);
    EXPECT_EQ(Array(page, "plane/bg/plane_info/pos"), (std::vector<int32_t>{8, 0}));  // y as the page had it
    EXPECT_EQ(TreeString(page, "plane/stand/1/name"), "Zed");
    EXPECT_EQ(TreeString(page, "cloth_info/Zed"), "cape");
}

// Names from cells that become one key of a page path: a character's name
// ("cloth_info/%s"), an effect command's parameter name ("param/%s") and a
// continual effect's id ("effect/continual/%s"). A separator outside a
// double-byte character, or an empty id, is reported with the cell and the
// page stays as it was.
TEST_F(ScenarioPageBuilder, NamesThatCannotBeKeysLeaveThePageAlone)
{
    IGCDBNode* page = player->GetPageNode();
    // Serializes the whole page tree into a memory stream. Equal dumps before and after a call
    // show the call changed nothing.
    const auto dump = [&]() {
        ref_ptr<VeskMemStream> out(new VeskMemStream());
        page->Dump(out.Get(), 0);
        std::string text(out->GetSize(), '\0');
        out->Seek(0);
        if (!text.empty())
            out->Read(text.data(), uint32_t(text.size()));
        return text;
    };
    // Restores known items, removes stands and effect lines and drains the message queue, so each
    // case starts from the same page.
    const auto prepare = [&]() {
        SetTreeInt(page, "plane/bg/no", 12);
        SetTreeString(page, "cloth_info/rin", "coat");
        SetTreeInt(page, "effect/continual/rain/sys/lifetime", 3);
        page->DeleteNode("plane/stand");
        page->DeleteNode("effect/line");
        TakeMessages();
    };

    // Stand name cells.
    const struct {
        const char* name;
        const char* cell;
    } stands[] = {
        {"from the root", "/plane/bg/no,x"},
        {"into a child", "rin/x,suit"},
        {"with a backslash", "..\\cloth_info,x"},
        {"separator after a double-byte character", "表/bg,x"},
    };
    for (const auto& c : stands) {
        SCOPED_TRACE(c.name);
        prepare();
        // A face cell is given so that an accepted name would also have written a face item.
        Build({{"st0_name", c.cell}, {"st0_face", "1"}});
        // files - 1 is the number of the file this Build just loaded.
        EXPECT_EQ(TakeMessages(), std::vector<std::string>{"file[p" + std::to_string(files - 1) +
                                                           "(2):7] 立ち絵の名前が不正です(" + c.cell + ")"});
        EXPECT_EQ(TreeInt(page, "plane/bg/no"), 12);
        EXPECT_EQ(TreeString(page, "cloth_info/rin"), "coat");
        EXPECT_EQ(page->GetNode("plane/stand/0")->GetData("name"), nullptr);
        EXPECT_EQ(page->GetNode("plane/stand/0")->GetData("face"), nullptr);
    }

    // A parameter name with a separator is left out; the others are kept.
    prepare();
    // Two parameter names are refused ("/plane/bg/no" and "b\c"), giving one report each that
    // quotes the whole cell. "file=a" is still written.
    Build({{"effect", "<se /plane/bg/no=x file=a b\\c=1>"}});
    EXPECT_EQ(TakeMessages(),
              (std::vector<std::string>{
                  "file[p4(2):7] コマンドのパラメータ名が不正です(<se /plane/bg/no=x file=a b\\c=1>)",
                  "file[p4(2):7] コマンドのパラメータ名が不正です(<se /plane/bg/no=x file=a b\\c=1>)",
              }));
    EXPECT_EQ(TreeInt(page, "plane/bg/no"), 12);
    EXPECT_EQ(TreeString(page, "effect/line/0/param/file"), "a");
    EXPECT_EQ(page->GetNode("effect/line/0/param/b"), nullptr);

    // Continual effect ids, as the director hands them over for this row.
    ref_ptr<IGCDBNode> effect = CreateCDBNode();
    SetTreeString(effect.Get(), "command", "se_loop");
    const struct {
        const char* name;
        const char* id;
        std::function<HRESULT(const char*)> call;
    } ids[] = {
        {"stored under an empty id", "", [&](const char* id) { return player->SetContinualEffect(id, effect.Get()); }},
        {"stored over the planes", "/plane", [&](const char* id) { return player->SetContinualEffect(id, effect.Get()); }},
        {"stopped with an empty id", "", [&](const char* id) { return player->DeleteContinualEffect(id); }},
        {"stopping the planes", "/plane", [&](const char* id) { return player->DeleteContinualEffect(id); }},
        {"stopping a child", "rain/sys", [&](const char* id) { return player->DeleteContinualEffect(id); }},
        {"kept with an empty id", "", [&](const char* id) { return player->KeepContinualEffect(id); }},
        {"keeping another node", "..\\rain", [&](const char* id) { return player->KeepContinualEffect(id); }},
    };
    for (const auto& c : ids) {
        SCOPED_TRACE(c.name);
        prepare();
        // The row's effect cell is what the reports quote, so every expected message names <stop
        // id="x">.
        Build({{"effect", "<stop id=\"x\">"}});
        TakeMessages();
        const std::string before = dump();
        // Every refused id gives VESK_E_FAIL, one report, and a page dump equal to the one taken
        // before the call.
        EXPECT_EQ(c.call(c.id), VESK_E_FAIL);
        EXPECT_EQ(dump(), before);
        EXPECT_EQ(TakeMessages(), std::vector<std::string>{"file[p" + std::to_string(files - 1) +
                                                           "(2):7] 継続エフェクトのIDが不正です(<stop id=\"x\">)"});
    }

    // Double-byte characters whose second byte is 0x5C are ordinary names.
    prepare();
    // These names pass through all three key uses: the cloth_info key, then store, keep and delete
    // of a continual effect.
    Build({{"st0_name", "ソフィア,表"}});
    EXPECT_EQ(TreeString(page, "cloth_info/ソフィア"), "表");
    EXPECT_EQ(player->SetContinualEffect("十能", effect.Get()), S_OK);
    EXPECT_EQ(TreeString(page, "effect/continual/十能/command"), "se_loop");
    EXPECT_EQ(player->KeepContinualEffect("十能"), S_OK);
    EXPECT_EQ(TreeInt(page, "effect/continual/十能/sys/continual"), 1);
    EXPECT_EQ(player->DeleteContinualEffect("十能"), S_OK);
    EXPECT_EQ(page->GetNode("effect/continual/十能"), nullptr);
    EXPECT_TRUE(TakeMessages().empty());
}

// ScanStandCell reads at most count comma-separated parts. Reading stops at an empty part
// ("100,,50" gives only "100"), and the last part ends at its first blank after leading blanks are
// skipped. Earlier parts keep their blanks, and a 300-character part shows there is no length
// limit.
TEST(ScenarioStandCells, ReadsThePatternsWithoutALimit)
{
    const std::string longName(300, 'n');
    const struct {
        const char* name;
        std::string text;
        size_t count;
        std::vector<std::string> parts;
    } cases[] = {
        {"two parts", "rin,coat", 2, {"rin", "coat"}},
        {"no second part", "rin", 2, {"rin"}},
        {"empty first part", ",coat", 2, {}},
        {"blanks before the last part", "rin,  coat x", 2, {"rin", "coat"}},
        {"only blanks after the comma", "rin,   ", 2, {"rin"}},
        {"three parts", "1,2,3", 3, {"1", "2", "3"}},
        {"empty middle part", "100,,50", 3, {"100"}},
        {"the middle keeps its blanks", " 1, 2 ,3", 3, {" 1", " 2 ", "3"}},
        {"a long part", longName + ",x", 2, {longName, "x"}},
        {"double-byte text", "\x88\x9F,\x88\xA0", 2, {"\x88\x9F", "\x88\xA0"}},
        {"empty", "", 3, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ScanStandCell(c.text, c.count), c.parts);
    }
}
