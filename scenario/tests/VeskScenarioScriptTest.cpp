// Script files and labels: the header columns, label kinds and names, the
// implicit label of each file, the row checks and their messages in order,
// removing a file.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ScenarioPlayerFixture.h"
#include "scenario/ScenarioTree.h"

using ScriptFiles = ScenarioPlayerTest;

TEST_F(ScriptFiles, RegistersLabelsOfEveryKind)
{
    ASSERT_EQ(Append("main", Csv({
                                 "%line%,%seq%,%text%",
                                 "1,,hello",
                                 "2,*pre,",
                                 "3,@A,",
                                 "4,*a1,",
                                 "5,&B,",
                                 "6,*b1,",
                                 "7,@C,",
                                 "8,*c1,",
                             })),
              S_OK);
    struct Expect {
        const char* full;
        const char* big;
        const char* sub;
        int32_t row;
        int32_t line;
        int32_t kind;
    };
    const Expect expected[] = {
        {"__label_0__", "__label_0__", "", 1, 0, 1},
        {"__label_0__.pre", "__label_0__", "pre", 2, 2, 2},
        {"A", "A", "", 3, 3, 1},
        {"A.a1", "A", "a1", 4, 4, 2},
        {"B", "B", "", 5, 5, 3},
        {"B.b1", "B", "b1", 6, 6, 4},
        {"C", "C", "", 7, 7, 1},
        {"C.c1", "C", "c1", 8, 8, 2},
    };
    const auto& labels = player->GetLabelTable();
    EXPECT_EQ(labels.size(), std::size(expected));
    for (const Expect& e : expected) {
        SCOPED_TRACE(e.full);
        auto it = labels.find(e.full);
        ASSERT_NE(it, labels.end());
        EXPECT_EQ(it->second.bigName, e.big);
        EXPECT_EQ(it->second.subName, e.sub);
        EXPECT_EQ(it->second.fullName, e.full);
        EXPECT_EQ(it->second.row, e.row);
        EXPECT_EQ(it->second.line, e.line);
        EXPECT_EQ(it->second.kind, e.kind);
        EXPECT_EQ(it->second.fileNumber, 0);
    }
    EXPECT_TRUE(TakeMessages().empty());
}

TEST_F(ScriptFiles, FindsColumnsWhateverTheirCase)
{
    ASSERT_EQ(Append("f", Csv({"%TEXT%,%Seq%,x,%LiNe%,%st3_FACE%,%line%", "a,,,1,,1"})), S_OK);
    const ScriptFile& file = *player->GetFileTable().begin()->second;
    EXPECT_EQ(file.columns.text, 0);
    EXPECT_EQ(file.columns.seq, 1);
    EXPECT_EQ(file.columns.line, 5);  // the later cell of the same name wins
    EXPECT_EQ(file.columns.standFace[3], 4);
    EXPECT_EQ(file.columns.standFace[2], -1);
    EXPECT_EQ(file.columns.name, -1);
}

TEST_F(ScriptFiles, ChecksRowsWithTheirMessages)
{
    const struct {
        const char* name;
        std::string csv;
        HRESULT result;
        std::vector<std::string> messages;
    } cases[] = {
        {"no seq column", Csv({"%line%,%text%", "1,a"}), VESK_E_FAIL, {"seqは必須です"}},
        {"no line column", Csv({"%seq%,%text%", ",a"}), VESK_E_FAIL, {"lineは必須です"}},
        {"neither column", Csv({"%text%", "a"}), VESK_E_FAIL, {"seqは必須です", "lineは必須です"}},
        {"big label with an empty name, then a sub-label", Csv({"%line%,%seq%", "1,@", "2,*x"}), VESK_E_FAIL,
         {"不正な小ラベルです [*x]"}},
        {"line missing with text elsewhere", Csv({"%line%,%seq%,%text%", "1,,a", ",,b"}), VESK_E_FAIL,
         {"行番号が指定されていません At #0 (2)"}},
        {"wholly empty row", Csv({"%line%,%seq%,%text%", "1,,a", ",,", "2,,b"}), S_OK, {}},
        {"comment row without a line", Csv({"%line%,%seq%,%text%", ",#note,anything"}), S_OK, {}},
        {"label on a continuation row", Csv({"%line%,%seq%", "1,,", kDown + ",@L"}), S_OK,
         {"行番号行以外でのラベルは不正です [2]"}},
        {"label on an empty line cell", Csv({"%line%,%seq%", ",@L"}), VESK_E_FAIL,
         {"行番号行以外でのラベルは不正です [1]", "行番号が指定されていません At #0 (1)"}},
        {"unknown first byte", Csv({"%line%,%seq%", "1,xyz"}), VESK_E_FAIL,
         {"シーケンス行に不正な文字列があります。[xyz]"}},
        {"text that breaks the table grammar", Csv({"%line%,%seq%", "1,\"open"}), VESK_E_FAIL,
         {"VeskScenario::AppendFile　ファイルの書式が異常です [bad]"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A player of its own, so that the file number is 0.
        ref_ptr<VeskScenario> fresh(new VeskScenario());
        std::string bytes = c.csv;
        ref_ptr<IGStream> stream(new VeskMemStream(bytes.data(), uint32_t(bytes.size())));
        TakeMessages();
        EXPECT_EQ(fresh->AppendFile(stream.Get(), "bad"), c.result);
        EXPECT_EQ(TakeMessages(), c.messages);
    }

    // A label on a continuation row is registered all the same, with line 0.
    player->ClearScript();
    ASSERT_EQ(Append("f", Csv({"%line%,%seq%", "1,,", kDown + ",@L"})), S_OK);
    ASSERT_EQ(player->GetLabelTable().count("L"), 1u);
    EXPECT_EQ(player->GetLabelTable().at("L").line, 0);
    TakeMessages();

    EXPECT_EQ(player->AppendFile(nullptr, "x"), VESK_E_FAIL);
    EXPECT_EQ(TakeMessages(), std::vector<std::string>{"VeskScenario::AppendFile　ストリームが異常です"});
}

TEST_F(ScriptFiles, RefusesALabelNameTakenByAnotherFile)
{
    ASSERT_EQ(Append("one", Csv({"%line%,%seq%", "1,@A"})), S_OK);
    EXPECT_EQ(Append("two", Csv({"%line%,%seq%", "1,@B", "2,@A", "3,@C"})), VESK_E_FAIL);
    EXPECT_EQ(TakeMessages(), std::vector<std::string>{"同名のラベルが存在します[@A]"});
    // What came before the failure stays registered.
    const auto& labels = player->GetLabelTable();
    EXPECT_EQ(labels.at("A").fileNumber, 0);
    EXPECT_EQ(labels.at("B").fileNumber, 1);
    EXPECT_EQ(labels.count("C"), 0u);
    EXPECT_EQ(labels.count("__label_1__"), 1u);
}

namespace {

// The names of the items under the global save's "labels", and whether
// anything there is a node (a read mark is always an item).
std::vector<std::string> ReadMarks(IGCDBNode* global, bool* nested)
{
    std::vector<std::string> names;
    *nested = false;
    IGCDBNode* labels = global->GetNode("labels");
    if (labels == nullptr)
        return names;
    CDBHandle items = labels->BeginData();
    while (IGCDBData* item = labels->NextData(items))
        names.push_back(item->GetName());
    labels->EndData(items);
    CDBHandle nodes = labels->BeginNodes();
    *nested = labels->NextNode(nodes) != nullptr;
    labels->EndNodes(nodes);
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace

// A label's full name is the key of its read mark "labels/%s" in the global
// save: a separator would reach other items of that tree ("@/app/name"
// would overwrite the application name the global save is checked by). Such
// a label is reported and kept: the rest of the file loads, jumps to it
// work, and it only goes without a read mark.
TEST_F(ScriptFiles, KeepsLabelNamesWithASeparatorWithoutAReadMark)
{
    const struct {
        const char* name;
        std::string cell;
        const char* full;
        size_t pages;  // a closed label's section ends at the next '@'
        std::vector<std::string> marks;
    } cases[] = {
        {"big label from the root", "@/app/name", "/app/name", 2, {"after"}},
        {"big label with a backslash", "@a\\b", "a\\b", 2, {"after"}},
        {"closed label going up", "&../x", "../x", 1, {}},
        {"sub-label with a slash", "*sub/x", "ok.sub/x", 2, {"after"}},
        {"separator after a double-byte character", "@表/x", "表/x", 2, {"after"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        player->ClearScript();
        IGCDBNode* global = player->GetGlobalNode();
        global->RemoveChild("labels");
        SetTreeString(global, "app/name", "kept");
        TakeMessages();
        ASSERT_EQ(Append("f", Csv({"%line%,%seq%,%text%", "1,@ok,", "2,,one", "3," + c.cell + ",", "4,,two",
                                   "5,@after,", "6,,three"})),
                  S_OK);
        EXPECT_EQ(TakeMessages(), std::vector<std::string>{"ラベル名に区切り文字があります [" + c.cell + "]"});
        const auto& labels = player->GetLabelTable();
        EXPECT_EQ(labels.count(c.full), 1u);
        EXPECT_EQ(labels.count("after"), 1u);

        // Run from the label itself to the end of the file.
        director->events.clear();
        ASSERT_EQ(player->Start(c.full), S_OK);
        ASSERT_EQ(player->Run(director.Get()), S_OK);
        EXPECT_EQ(Events("page").size(), c.pages);
        EXPECT_TRUE(TakeMessages().empty());
        bool nested = false;
        EXPECT_EQ(ReadMarks(global, &nested), c.marks);
        EXPECT_FALSE(nested);
        EXPECT_EQ(TreeString(global, "app/name"), "kept");
    }

    // Double-byte characters whose second byte is 0x5C (ソ, 表, 十) are
    // ordinary names, and their read marks go under "labels".
    ASSERT_EQ(Append("sjis", Csv({"%line%,%seq%,%text%", "1,@ソフト,", "2,*表十,", "3,,page"})), S_OK);
    EXPECT_TRUE(TakeMessages().empty());
    ASSERT_EQ(player->Start("ソフト.表十"), S_OK);
    ASSERT_EQ(player->Run(director.Get()), S_OK);
    IGCDBNode* global = player->GetGlobalNode();
    ASSERT_NE(global->GetNode("labels"), nullptr);
    EXPECT_NE(global->GetNode("labels")->GetData("ソフト.表十"), nullptr);
}

// "@" alone is a big label with the empty name; its read mark would be
// "labels/" itself, so it has none.
TEST_F(ScriptFiles, WritesNoReadMarkForTheEmptyLabel)
{
    ASSERT_EQ(Append("f", Csv({"%line%,%seq%,%text%", "1,@,", "2,,page", "3,@next,", "4,,page"})), S_OK);
    EXPECT_TRUE(TakeMessages().empty());
    ASSERT_EQ(player->GetLabelTable().count(""), 1u);
    ASSERT_EQ(player->Start(""), S_OK);
    ASSERT_EQ(player->Run(director.Get()), S_OK);
    EXPECT_EQ(Events("page").size(), 2u);
    bool nested = false;
    EXPECT_EQ(ReadMarks(player->GetGlobalNode(), &nested), std::vector<std::string>{"next"});
    EXPECT_FALSE(nested);
}

TEST_F(ScriptFiles, RemovesOneFileAndItsLabels)
{
    ASSERT_EQ(Append("one", Csv({"%line%,%seq%", "1,@A"})), S_OK);
    ASSERT_EQ(Append("Two", Csv({"%line%,%seq%", "1,@B"})), S_OK);
    ASSERT_EQ(Append("three", Csv({"%line%,%seq%", "1,@C"})), S_OK);
    EXPECT_EQ(player->RemoveFile("TWO"), S_OK);
    EXPECT_EQ(player->RemoveFile("two"), VESK_E_FAIL);
    const auto& labels = player->GetLabelTable();
    EXPECT_EQ(labels.count("B"), 0u);
    EXPECT_EQ(labels.count("__label_1__"), 0u);
    EXPECT_EQ(labels.at("A").fileNumber, 0);
    EXPECT_EQ(labels.at("C").fileNumber, 2);
    // Numbers are never reused.
    ASSERT_EQ(Append("four", Csv({"%line%,%seq%", "1,@D"})), S_OK);
    EXPECT_EQ(labels.at("D").fileNumber, 3);
}
