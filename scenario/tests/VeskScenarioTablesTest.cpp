// The script tables: each table's items, the required columns and their
// messages, keys that would reach other nodes, tables in text that breaks
// the grammar, and the table archive.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ScenarioPlayerFixture.h"
#include "kernel/VeskClassGuids.h"
#include "kernel/VeskIfSingleton.h"
#include "platform/Files.h"
#include "storage/IGStreamMng.h"
#include "storage/VeskCDBNode.h"

namespace {

// Dumps the node into a memory stream and reads the text back, with exactly as many bytes as the
// stream holds. A null node gives an empty string. The archive test compares two trees through
// these dumps.
std::string DumpTree(IGCDBNode* node)
{
    ref_ptr<VeskMemStream> out(new VeskMemStream());
    if (node != nullptr)
        node->Dump(out.Get(), 0);
    std::string text(out->GetSize(), '\0');
    out->Seek(0);
    // The read is skipped for an empty dump, so no zero-length read is issued.
    if (!text.empty())
        out->Read(text.data(), uint32_t(text.size()));
    return text;
}

std::string StringAt(IGCDBNode* node, const char* path)
{
    IGCDBData* item = node ? node->GetData(path) : nullptr;
    if (item == nullptr || item->GetType() != CDB_TYPE_STRING)
        return "<none>";
    return static_cast<IGCDBDataString*>(item)->Get();
}

// Returns -12345 when the item is missing or is not a long. For example,
// stand/zed/face_map/formal/11 expects -12345 because the formal row has no cell in that column.
int32_t IntAt(IGCDBNode* node, const char* path)
{
    IGCDBData* item = node ? node->GetData(path) : nullptr;
    if (item == nullptr || item->GetType() != CDB_TYPE_LONG)
        return -12345;
    return static_cast<IGCDBDataLong*>(item)->Get();
}

std::vector<std::string> StringsAt(IGCDBNode* node, const char* path)
{
    std::vector<std::string> values;
    IGCDBData* item = node ? node->GetData(path) : nullptr;
    if (item == nullptr || item->GetType() != CDB_TYPE_STRING_ARRAY)
        return {"<none>"};
    auto* array = static_cast<IGCDBDataStringArray*>(item);
    for (int32_t i = 0; i < array->GetCount(); ++i)
        values.push_back(array->Get(i));
    return values;
}

}  // namespace

// A game folder with "scenario/" in a temporary folder, searched through the
// stream manager.
class ScriptTables : public ScenarioPlayerTest {
protected:
    // The "scenario" path maps to folder/scenario/, where Write puts every table. The "game" path
    // maps to the folder itself, which is how the archive test opens game/tables.qvd/... from
    // folder/tables.qvd. Both paths are registered before the base set-up runs.
    void SetUp() override
    {
        folder = FileMakeTempFolder();
        ASSERT_FALSE(folder.empty());
        ASSERT_TRUE(FileCreateFolder((folder + "/scenario").c_str()));
        streams = VeskIfSingleton<IGStreamMng>::GetOrCreate(CLSID_VeskStreamMng, CLSID_VeskStreamMng);
        ASSERT_NE(streams, nullptr);
        streams->SetSearchPath("scenario", (folder + "/scenario/").c_str());
        streams->SetSearchPath("game", (folder + "/").c_str());
        ScenarioPlayerTest::SetUp();
    }

    // The base fixture is torn down before the folder is deleted.
    void TearDown() override
    {
        ScenarioPlayerTest::TearDown();
        FileRemoveTree(folder.c_str());
    }

    // A failed ASSERT here returns only from this helper; the calling test goes on running.
    void Write(const std::string& name, const std::string& bytes)
    {
        ASSERT_TRUE(FileReplace((folder + "/scenario/" + name).c_str(), bytes.data(), bytes.size()));
    }

    // Pending messages are drained first, so a TakeMessages call after Load sees only what this
    // load reported.
    HRESULT Load()
    {
        TakeMessages();
        return player->LoadTables();
    }

    IGCDBNode* Tables() { return player->GetTableNode(); }

    std::string folder;
    // The process-wide stream manager, obtained through VeskIfSingleton.
    IGStreamMng* streams = nullptr;
};

TEST_F(ScriptTables, ReadsPicturesAndBackgrounds)
{
    // The row "x1" has a key that is not a number and yields no entry. The quoted "\"2\"" is still
    // read as key 2, and its empty thumbnail cell becomes an empty string.
    Write("_cg.csv", Csv({"%no%,%filename%,%conceal%,%thumbnail%,%info%,%type%", "1,cg01,c01,t01,first,ev",
                          "x1,skip,,,,", "\"2\",cg02,c02,,,"}));
    // Headers in upper or mixed case still match. defzoom is stored with six decimals: "1" gives
    // "1.000000", "1.5" gives "1.500000", and an empty cell gives "0.000000". The cg table has no
    // defzoom column, so it gets the string "1.0" instead.
    Write("_bg.csv", Csv({"%NO%,%FileName%,%defzoom%", "7,bg07,1", "8,bg08,1.5", "9,bg09,"}));
    ASSERT_EQ(Load(), S_OK);
    IGCDBNode* t = Tables();
    EXPECT_EQ(StringAt(t, "cg/1/filename"), "cg01");
    EXPECT_EQ(StringAt(t, "cg/1/thumbnail"), "t01");
    EXPECT_EQ(StringAt(t, "cg/1/conceal"), "c01");
    EXPECT_EQ(StringAt(t, "cg/1/info"), "first");
    EXPECT_EQ(StringAt(t, "cg/1/type"), "ev");
    EXPECT_EQ(StringAt(t, "cg/1/defzoom"), "1.0");  // no column
    EXPECT_EQ(StringAt(t, "cg/2/filename"), "cg02");
    EXPECT_EQ(StringAt(t, "cg/2/thumbnail"), "");
    // Checks that "x1" was not taken as key 0.
    EXPECT_EQ(t->GetNode("cg/0"), nullptr);  // a text key is no number
    EXPECT_EQ(StringAt(t, "bg/7/defzoom"), "1.000000");
    EXPECT_EQ(StringAt(t, "bg/8/defzoom"), "1.500000");
    EXPECT_EQ(StringAt(t, "bg/9/defzoom"), "0.000000");
    EXPECT_EQ(StringAt(t, "bg/7/info"), "<none>");  // no column, no item
    EXPECT_TRUE(TakeMessages().empty());
}

TEST_F(ScriptTables, ReadsStandsWithTheirFaces)
{
    // The %FACE_NO% row gives each face column its face number: %fb% is 10, the plain x column is
    // 11, and %fe% is 12. Each row between %def_begin% and %def_end% maps a cloth's face numbers
    // to cell values. "@" stands for the face number itself, and an empty cell maps nothing. The
    // first cloth listed becomes default_cloth.
    Write("_stand.csv", Csv({
                            "%sys%,%char_id%,%stx%,%cloth_id%,%fb%,x,y,%fe%",
                            "%FACE_NO%,,,,10,11,,12",
                            "%def_begin%,zed,zed.stx,,,,,",
                            ",,,casual,1,@,,3",
                            ",,,formal,5,,,",
                            "%def_end%,,,,,,,",
                            ",late,late.stx,after,1,1,1,1",
                        }));
    ASSERT_EQ(Load(), S_OK);
    IGCDBNode* t = Tables();
    EXPECT_EQ(StringAt(t, "stand/zed/stx"), "zed.stx");
    EXPECT_EQ(IntAt(t, "stand/zed/face_map/casual/10"), 1);
    EXPECT_EQ(IntAt(t, "stand/zed/face_map/casual/11"), 11);  // "@": the key itself
    EXPECT_EQ(IntAt(t, "stand/zed/face_map/casual/12"), 3);
    EXPECT_EQ(IntAt(t, "stand/zed/face_map/formal/10"), 5);
    EXPECT_EQ(IntAt(t, "stand/zed/face_map/formal/11"), -12345);
    EXPECT_EQ(StringAt(t, "stand/zed/default_cloth"), "casual");
    // The "late" row follows %def_end%, so no stand node is made for it.
    EXPECT_EQ(t->GetNode("stand/late"), nullptr);  // after the definition rows

    // Row "b" has a char_id but no stx inside the definition block. This fails the whole load, and
    // the message names b.
    Write("_stand.csv", Csv({"%sys%,%char_id%,%stx%,%cloth_id%", "%def_begin%,a,a.stx,", ",b,,",
                             "%def_end%,,,"}));
    EXPECT_EQ(Load(), VESK_E_FAIL);
    EXPECT_EQ(TakeMessages(), std::vector<std::string>{"stx:キャラクター定義にファイル名がありません(b)"});
}

TEST_F(ScriptTables, ReadsMusicScenesVariablesDefinesProjectAndChapters)
{
    // The loop cell is 0 only for "false" in any case. "0", "no" and an empty cell all give 1. The
    // pos column is stored as start_pos.
    Write("_music.csv", Csv({"%no%,%filename%,%volume%,%pos%,%loop%,%title%", "1,m1,-3,500,false,One",
                             "2,m2,,,FALSE,", "3,m3,,,0,", "4,m4,,,no,", "5,m5,,,,"}));
    // Event keys take their leading digits: "3a" becomes 3 and "abc" becomes 0. This differs from
    // the cg table, which drops a key that is not a number.
    Write("_event.csv", Csv({"%no%,%label%,%cg%", "3a,ev3,4", "abc,ev0,", ",skipped,"}));
    // type "global" goes to variable/global; an empty type or "Local" goes to variable/local.
    // "queer" lands in neither tree. An empty default becomes 0.
    Write("_variable.csv", Csv({"%name%,%type%,%default%", "g1,global,5", "l1,,7", "l2,Local,", "q,queer,1"}));
    Write("_define.csv", Csv({"%name%,%replace%", "hero,Zed", ",nothing"}));
    // Rows with an empty filename are dropped from project/files. Only "TRUE" marks a file as a
    // macro file; "" and "f" do not.
    Write("_project.csv", Csv({"%filename%,%macro%", "main,", "macros,TRUE", ",t", "extra,f"}));
    // A dotted label such as "B.s" stays one key. A chapter with no info column gets an empty info
    // string, whereas bg/7 gets no info item at all.
    Write("_chapter.csv", Csv({"%label%,%title%", "A,Chapter A", "B.s,Sub"}));
    ASSERT_EQ(Load(), S_OK);
    IGCDBNode* t = Tables();
    EXPECT_EQ(StringAt(t, "music/1/filename"), "m1");
    EXPECT_EQ(IntAt(t, "music/1/volume"), -3);
    EXPECT_EQ(IntAt(t, "music/1/start_pos"), 500);
    EXPECT_EQ(StringAt(t, "music/1/title"), "One");
    EXPECT_EQ(StringAt(t, "music/1/info"), "<none>");
    const int32_t loops[] = {0, 0, 1, 1, 1};
    for (int n = 1; n <= 5; ++n)
        EXPECT_EQ(IntAt(t, ("music/" + std::to_string(n) + "/loop").c_str()), loops[n - 1]) << n;
    EXPECT_EQ(StringAt(t, "event/3/label"), "ev3");
    EXPECT_EQ(IntAt(t, "event/3/cg"), 4);
    EXPECT_EQ(StringAt(t, "event/0/label"), "ev0");
    EXPECT_EQ(IntAt(t, "variable/global/g1"), 5);
    EXPECT_EQ(IntAt(t, "variable/local/l1"), 7);
    EXPECT_EQ(IntAt(t, "variable/local/l2"), 0);
    EXPECT_EQ(t->GetData("variable/global/q"), nullptr);
    EXPECT_EQ(t->GetData("variable/local/q"), nullptr);
    EXPECT_EQ(StringAt(t, "define/hero"), "Zed");
    EXPECT_EQ(StringsAt(t, "project/files"), (std::vector<std::string>{"main", "macros", "extra"}));
    EXPECT_EQ(StringsAt(t, "project/macrofiles"), std::vector<std::string>{"macros"});
    EXPECT_EQ(StringAt(t, "chapter/A/title"), "Chapter A");
    EXPECT_EQ(StringAt(t, "chapter/A/info"), "");
    EXPECT_EQ(StringAt(t, "chapter/B.s/title"), "Sub");
    EXPECT_TRUE(TakeMessages().empty());
}

TEST_F(ScriptTables, StopsAtAMissingRequiredColumn)
{
    const struct {
        const char* file;
        std::string csv;
        const char* message;
    } cases[] = {
        {"_cg.csv", "%no%,%filename%", "列定義が異常です（cg table)"},
        {"_bg.csv", "%filename%", "列定義が異常です（bg table)"},
        {"_music.csv", "%no%", "列定義が異常です（mu table)"},
        {"_event.csv", "%no%,%cg%", "列定義が異常です（event table)"},
        {"_variable.csv", "%name%", "列定義が異常です（va table)"},
        {"_define.csv", "%replace%", "列定義が異常です（def table)"},
        {"_project.csv", "%macro%", "列定義が異常です（pj table)"},
        {"_chapter.csv", "%title%", "列定義が異常です (cp table)"},
    };
    // Each case's file is written alone and then removed, so the next case sees only its own
    // table. Every header lacks a column that the table requires.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        Write(c.file, Csv({c.csv, "1,x"}));
        EXPECT_EQ(Load(), VESK_E_FAIL);
        EXPECT_EQ(TakeMessages(), std::vector<std::string>{c.message});
        FileRemoveTree((folder + "/scenario/" + c.file).c_str());
    }
    // The first failure stops the load: later tables are not read.
    Write("_bg.csv", Csv({"%filename%", "x"}));
    // _bg.csv fails while _define.csv is valid. The define node is still missing afterwards, which
    // shows that bg is read before define and that loading stops at the failure.
    Write("_define.csv", Csv({"%name%,%replace%", "a,b"}));
    EXPECT_EQ(Load(), VESK_E_FAIL);
    EXPECT_EQ(Tables()->GetNode("define"), nullptr);
    // No chapter table at all is no error.
    FileRemoveTree((folder + "/scenario/_bg.csv").c_str());
    // With _bg.csv gone, the load succeeds even though most tables are absent.
    EXPECT_EQ(Load(), S_OK);
    EXPECT_EQ(StringAt(Tables(), "define/a"), "b");
}

TEST_F(ScriptTables, SkipsKeysThatWouldWriteIntoOtherNodes)
{
    // Keys holding "/" or "\\" are refused, one message each, and the load still succeeds. "../x"
    // is caught by its slash. The remaining rows, such as "ok", are still read.
    Write("_define.csv", Csv({"%name%,%replace%", "../x,1", "a/b,2", "c\\d,3", "ok,4"}));
    Write("_chapter.csv", Csv({"%label%,%title%", "/root,T"}));
    ASSERT_EQ(Load(), S_OK);
    EXPECT_EQ(StringAt(Tables(), "define/ok"), "4");
    EXPECT_EQ(Tables()->GetNode("define/a"), nullptr);
    EXPECT_EQ(Tables()->GetNode("root"), nullptr);
    EXPECT_EQ(Tables()->GetNode("x"), nullptr);
    // Messages follow the reading order: the define rows in file order, then the chapter table.
    EXPECT_EQ(TakeMessages(), (std::vector<std::string>{
                                  "テーブルのキーに区切り文字があります(../x)",
                                  "テーブルのキーに区切り文字があります(a/b)",
                                  "テーブルのキーに区切り文字があります(c\\d)",
                                  "テーブルのキーに区切り文字があります(/root)",
                              }));
}

// Many double-byte characters end in the byte 0x5C, the backslash: ソ, 表, 十,
// 能, 予 and 申 among them. Inside a character it separates nothing, so keys
// made of them are ordinary keys; a separator after such a character still
// counts.
TEST_F(ScriptTables, KeepsKeysWhoseDoubleByteCharactersEndInABackslashByte)
{
    // The checks cover variable names, define names, chapter labels, the stand char_id and the
    // cloth_id. "十/x" and "申\\x" carry a real separator byte after a double-byte character and are
    // refused.
    Write("_variable.csv", Csv({"%name%,%type%,%default%", "表示済み,g,3", "十/x,g,1"}));
    Write("_define.csv", Csv({"%name%,%replace%", "ソフィア,Sophia", "申\\x,2"}));
    Write("_chapter.csv", Csv({"%label%,%title%", "十章,Ten"}));
    // The lowercase %face_no% header matches as well. Face number 1 sits under %fb%, so the cloth
    // row's 2 becomes face_map/予申/1.
    Write("_stand.csv", Csv({
                            "%sys%,%char_id%,%stx%,%cloth_id%,%fb%,%fe%",
                            "%face_no%,,,,1,",
                            "%def_begin%,能登,noto.stx,予申,2,",
                            "%def_end%,,,,,",
                        }));
    ASSERT_EQ(Load(), S_OK);
    IGCDBNode* t = Tables();
    const struct {
        const char* name;
        std::string actual;
        std::string expected;
    } cases[] = {
        {"variable", std::to_string(IntAt(t, "variable/global/表示済み")), "3"},
        {"define", StringAt(t, "define/ソフィア"), "Sophia"},
        {"chapter", StringAt(t, "chapter/十章/title"), "Ten"},
        {"stand", StringAt(t, "stand/能登/stx"), "noto.stx"},
        {"cloth", StringAt(t, "stand/能登/default_cloth"), "予申"},
        {"face", std::to_string(IntAt(t, "stand/能登/face_map/予申/1")), "2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.actual, c.expected);
    }
    // The real separators after a double-byte character are refused.
    EXPECT_EQ(t->GetNode("variable/global/十"), nullptr);
    EXPECT_EQ(t->GetNode("define/申"), nullptr);
    EXPECT_EQ(TakeMessages(), (std::vector<std::string>{
                                  "テーブルのキーに区切り文字があります(十/x)",
                                  "テーブルのキーに区切り文字があります(申\\x)",
                              }));
}

TEST_F(ScriptTables, RefusesATableThatBreaksTheGrammar)
{
    // An unclosed quote breaks the grammar. The load fails, and the message gives the file's path
    // under its search-path name.
    Write("_define.csv", Csv({"%name%,%replace%", "a,\"open"}));
    EXPECT_EQ(Load(), VESK_E_FAIL);
    EXPECT_EQ(TakeMessages(), std::vector<std::string>{"テーブルの書式が異常です(scenario/_define.csv)"});
}

TEST_F(ScriptTables, ReadsTheBinaryFormWhenThereIsNoText)
{
    VeskCsvRead table;
    // The same CSV text is saved through VeskCsvRead::SaveBinary as _define.bcs. No _define.csv
    // exists, so the loader reads the binary form.
    std::string csv = Csv({"%name%,%replace%", "a,b"});
    ref_ptr<IGStream> in(new VeskMemStream(csv.data(), uint32_t(csv.size())));
    ASSERT_TRUE(table.Load(in.Get()));
    ref_ptr<VeskMemStream> out(new VeskMemStream());
    ASSERT_TRUE(table.SaveBinary(out.Get()));
    std::string bytes(out->GetSize(), '\0');
    out->Seek(0);
    out->Read(bytes.data(), uint32_t(bytes.size()));
    Write("_define.bcs", bytes);
    ASSERT_EQ(Load(), S_OK);
    EXPECT_EQ(StringAt(Tables(), "define/a"), "b");
}

TEST_F(ScriptTables, WritesTheTableArchive)
{
    // The project lists "main", present as text, and "second", present only in binary form. Both
    // must end up in the archive.
    Write("_project.csv", Csv({"%filename%", "main", "second"}));
    Write("_define.csv", Csv({"%name%,%replace%", "a,b"}));
    const std::string main = Csv({"%line%,%seq%,%text%", "1,@start,", "2,,hello"});
    Write("main.csv", main);
    VeskCsvRead second;
    {
        std::string csv = Csv({"%line%,%seq%", "1,@two"});
        ref_ptr<IGStream> in(new VeskMemStream(csv.data(), uint32_t(csv.size())));
        ASSERT_TRUE(second.Load(in.Get()));
        ref_ptr<VeskMemStream> out(new VeskMemStream());
        second.SaveBinary(out.Get());
        std::string bytes(out->GetSize(), '\0');
        out->Seek(0);
        out->Read(bytes.data(), uint32_t(bytes.size()));
        Write("second.bcs", bytes);
    }
    ASSERT_EQ(Load(), S_OK);
    const std::string archive = folder + "/tables.qvd";
    // BuildTableArchive writes to folder/tables.qvd. The "game" search path maps that folder, so
    // entries open as game/tables.qvd/<entry>.
    ASSERT_EQ(player->BuildTableArchive(archive.c_str()), S_OK);

    ref_ptr<IGStream> tableData = OpenStreamByName("game/tables.qvd/tabledata");
    ASSERT_TRUE(tableData.IsValid());
    ref_ptr<IGCDBNode> tree = CreateCDBNode();
    // The tabledata entry is reloaded into a fresh tree, and its dump must equal the live table
    // tree.
    EXPECT_GT(tree->Load(tableData.Get()), 0);
    EXPECT_EQ(DumpTree(tree.Get()), DumpTree(Tables()));

    ref_ptr<IGStream> mainEntry = OpenStreamByName("game/tables.qvd/main");
    ASSERT_TRUE(mainEntry.IsValid());
    VeskCsvRead mainTable;
    ASSERT_TRUE(mainTable.Load(mainEntry.Get()));
    // GetCell counts the header as row 0 and columns from 0. Row 2 is "2,,hello", and column 2 is
    // its text cell.
    EXPECT_EQ(mainTable.GetCell(2, 2), "hello");
    EXPECT_EQ(mainTable.GetCell(1, 1), "@start");
    ref_ptr<IGStream> secondEntry = OpenStreamByName("game/tables.qvd/second");
    ASSERT_TRUE(secondEntry.IsValid());
    VeskCsvRead secondTable;
    ASSERT_TRUE(secondTable.Load(secondEntry.Get()));
    EXPECT_EQ(secondTable.GetCell(1, 1), "@two");

    // A script missing from the folder fails, and no file is left behind.
    Write("_project.csv", Csv({"%filename%", "main", "gone"}));
    ASSERT_EQ(Load(), S_OK);
    const std::string failed = folder + "/failed.qvd";
    EXPECT_EQ(player->BuildTableArchive(failed.c_str()), VESK_E_FAIL);
    EXPECT_EQ(TakeMessages(), std::vector<std::string>{"スクリプトファイルが見つかりません(gone)"});
    // A failed build must leave no archive file on disk.
    EXPECT_EQ(FileGetKind(failed.c_str()), FilePathKind::Missing);
}

// A label name with a separator is reported and loading goes on: the rest
// of its file and the later files of the project are all there.
TEST_F(ScriptTables, LoadsTheWholeProjectPastALabelWithASeparator)
{
    Write("_project.csv", Csv({"%filename%", "first", "second"}));
    Write("first.csv", Csv({"%line%,%seq%,%text%", "1,@day1/morning,", "2,,a", "3,@later,", "4,,b"}));
    Write("second.csv", Csv({"%line%,%seq%,%text%", "1,@two,", "2,,c"}));
    // A separate VeskScenario is initialised on its own root, apart from the fixture's player. Its
    // Init reads the project and every script file listed in it.
    ref_ptr<VeskScenario> fresh(new VeskScenario());
    ref_ptr<IGCDBNode> freshRoot = CreateCDBNode();
    freshRoot->GetOrCreateLong("global_savedata/init")->Set(1);
    TakeMessages();
    ASSERT_EQ(fresh->Init(freshRoot.Get(), true), S_OK);
    // The label "@day1/morning" is reported, yet it is still stored without the "@". So are the
    // label after it and the label in the next file.
    EXPECT_EQ(TakeMessages(), std::vector<std::string>{"ラベル名に区切り文字があります [@day1/morning]"});
    const auto& labels = fresh->GetLabelTable();
    EXPECT_EQ(labels.count("day1/morning"), 1u);
    EXPECT_EQ(labels.count("later"), 1u);
    EXPECT_EQ(labels.count("two"), 1u);
    EXPECT_EQ(fresh->GetFileTable().size(), 2u);
    // Term is called before the scenario is released.
    fresh->Term();
}
