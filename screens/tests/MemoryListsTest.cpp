// The memory screen's lists from trees built in code: category filters,
// picture groups, percentages (also over a sealed global save loaded by the
// real player), scene locks, entry set-up, thumbnail paths and the music
// room's tracks. Expected values are worked out by hand from the rules.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "kernel/ref_ptr.h"
#include "platform/Files.h"
#include "scenario/VeskScenario.h"
#include "screens/MemoryLists.h"
#include "storage/StorageCreators.h"
#include "storage/VeskMemStream.h"
#include "storage/VeskSealStream.h"

namespace {

// The tree as text, to prove a read changed nothing.
std::string DumpOf(IGCDBNode* node)
{
    // The dump goes into a memory stream, so the text is sized from the stream's length and read
    // back from offset 0; with an empty dump the read is skipped, and the result is an empty
    // string.
    ref_ptr<VeskMemStream> out(new VeskMemStream());
    node->Dump(out.Get(), 0);
    std::string text(out->GetSize(), '\0');
    out->Seek(0);
    if (!text.empty())
        out->Read(text.data(), uint32_t(text.size()));
    return text;
}

// Picture or scene rows: name, type (null: no type item).
struct Row {
    const char* name;
    // A null type leaves the row with no type item, which is not the same as an empty string:
    // AddRows writes the item only when this is non-null.
    const char* type;
};

void AddRows(IGCDBNode* tables, const char* table, const std::vector<Row>& rows)
{
    for (const Row& row : rows) {
        // GetOrCreateNode makes the row exist even when no column is written, so a row with a null
        // type still appears in the table.
        IGCDBNode* node = tables->GetOrCreateNode((std::string(table) + "/" + row.name).c_str());
        if (row.type != nullptr)
            node->GetOrCreateString("type")->Set(row.type);
    }
}

// Keeps only the first count numbers of each record and drops the seen bits, so whole lists
// compare with one EXPECT_EQ.
std::vector<std::vector<int32_t>> Groups(const CgList& list)
{
    std::vector<std::vector<int32_t>> groups;
    for (const CgGroupRecord& r : list.records)
        groups.emplace_back(r.numbers, r.numbers + r.count);
    return groups;
}

}  // namespace

// The cases show the rule: a share between none and all stays off both ends, so 1 of 200 (0.5)
// reads 1 and 199 of 200 (99.5) reads 99, while 2 of 3 (66.6) drops to 66. A total of 0 reads 0,
// and two equal maximum counts read 100.
TEST(MemoryLists, PercentagesRoundTowardTheEndsOnlyWhenExact)
{
    struct Case {
        uint32_t seen, total;
        int32_t want;
    } cases[] = {{0, 3, 0}, {1, 200, 1}, {199, 200, 99}, {3, 3, 100}, {0, 0, 0}, {2, 3, 66}, {0xFFFFFFFFu, 0xFFFFFFFFu, 100}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.seen) + " of " + std::to_string(c.total));
        EXPECT_EQ(CompletionPercent(c.seen, c.total), c.want);
    }
}

TEST(MemoryLists, PicturesGroupByTensInPlaceOrderAndCloseWhenFull)
{
    struct Case {
        const char* name;
        std::vector<Row> rows;
        const char* code;
        std::vector<std::vector<int32_t>> want;
    } cases[] = {
        {"tens share an entry", {{"15", "T"}, {"10", "T"}, {"20", "T"}, {"11", "T"}}, "T", {{10, 11, 15}, {20}}},
        {"untyped rows in every tab", {{"10", "T"}, {"11", ""}, {"15", "K"}, {"20", nullptr}}, "K", {{11, 15}, {20}}},
        {"type compared exactly", {{"10", "t"}, {"11", "TK"}, {"12", "T"}}, "T", {{12}}},
        {"minus five and five share group 0", {{"5", ""}, {"-5", ""}}, "C", {{-5, 5}}},
        // Rows -9 to 9 all read n / 10 = 0: a full record closes.
        {"nineteen numbers of group 0",
         {{"-9", ""}, {"-8", ""}, {"-7", ""}, {"-6", ""}, {"-5", ""}, {"-4", ""}, {"-3", ""}, {"-2", ""}, {"-1", ""},
          {"1", ""}, {"2", ""}, {"3", ""}, {"4", ""}, {"5", ""}, {"6", ""}, {"7", ""}, {"8", ""}, {"9", ""}, {"0", ""}},
         "H",
         {{-9, -8, -7, -6, -5, -4, -3, -2, -1, 0}, {1, 2, 3, 4, 5, 6, 7, 8, 9}}},
        {"names read as atoi", {{"12abc", ""}, {"x", ""}}, "T", {{0}, {12}}},
        {"no rows", {}, "T", {}},
    };
    // Each case starts from a new tree, so rows from one case never reach the next. Numbers share
    // a record when n / 10 matches. Within a record they are in numeric order (15, 10, 11 become
    // 10, 11, 15). A record holds at most ten numbers, so 0 joins -9 to -1 and 1 to 9 start a new
    // one. Names read as atoi: "12abc" is 12 and "x" is 0, which puts them in groups 1 and 0.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ref_ptr<IGCDBNode> tables = CreateCDBNode();
        AddRows(tables.Get(), "cg", c.rows);
        const CgList list = BuildCgList(tables.Get(), nullptr, c.code);
        EXPECT_EQ(Groups(list), c.want);
        // With no global tree passed, nothing counts as seen.
        EXPECT_EQ(list.seen, 0u);
    }
}

TEST(MemoryLists, SeenBitsFollowPlacesAndReadsCreateNoMark)
{
    ref_ptr<IGCDBNode> tables = CreateCDBNode();
    AddRows(tables.Get(), "cg", {{"10", ""}, {"11", ""}, {"15", ""}, {"20", ""}, {"31", ""}});
    ref_ptr<IGCDBNode> global = CreateCDBNode();
    global->GetOrCreateLong("cg/11")->Set(1);
    global->GetOrCreateLong("cg/15")->Set(7);
    global->GetOrCreateLong("cg/20")->Set(0);
    global->GetOrCreateString("cg/31")->Set("1");  // not an integer: unseen
    const std::string before = DumpOf(global.Get());

    // Records come out as {10, 11, 15}, {20} and {31}. Total counts all five numbers.
    const CgList list = BuildCgList(tables.Get(), global.Get(), "T");
    ASSERT_EQ(list.records.size(), 3u);
    // Bit i stands for the record's i-th number: 11 (place 1) and 15 (place 2) give 0x6. 15 holds
    // 7, so any non-zero value counts as seen. 10 has no item, and 20 holds 0.
    EXPECT_EQ(list.records[0].seen, 0x6u);
    EXPECT_EQ(list.records[1].seen, 0u);
    EXPECT_EQ(list.seen, 2u);
    EXPECT_EQ(list.total, 5u);
    // 31 is stored as a string, so only two numbers are seen: 2 of 5 gives 40.
    EXPECT_EQ(list.percentage, 40);
    // The text dump before and after matches, so building the list created no item in the global
    // tree, not even for 10, which had none.
    EXPECT_EQ(DumpOf(global.Get()), before);
}

TEST(MemoryLists, ScenesUnlockOnlyThroughAReadLabel)
{
    ref_ptr<IGCDBNode> tables = CreateCDBNode();
    struct Scene {
        const char* name;
        const char* label;  // null: no label item
    } scenes[] = {{"3", "read"}, {"1", "unread"}, {"2", nullptr}, {"4", ""}, {"5", "zero"}};
    for (const Scene& s : scenes) {
        IGCDBNode* row = tables->GetOrCreateNode((std::string("event/") + s.name).c_str());
        row->GetOrCreateString("type")->Set("K");
        if (s.label != nullptr)
            row->GetOrCreateString("label")->Set(s.label);
    }
    ref_ptr<IGCDBNode> global = CreateCDBNode();
    global->GetOrCreateLong("labels/read")->Set(12);
    global->GetOrCreateLong("labels/zero")->Set(0);
    global->GetOrCreateLong("labels/")->Set(1);  // must not unlock an empty label
    const std::string before = DumpOf(global.Get());

    // Records come back sorted by number (1 to 5) whatever order the rows were made in.
    const SceneList list = BuildSceneList(tables.Get(), global.Get(), "K");
    ASSERT_EQ(list.records.size(), 5u);
    // Only scene 3 (index 2) unlocks. Its label "read" holds 12. "unread" has no item, "zero"
    // holds 0, and both the missing label and the empty one stay locked.
    const bool want[] = {false, false, true, false, false};
    for (size_t i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(list.records[i].number, int32_t(i + 1));
        EXPECT_EQ(list.records[i].unlocked, want[i]);
    }
    // One unlocked scene of five gives 20.
    EXPECT_EQ(list.percentage, 20);
    // Every scene has type "K", so asking for "T" gives no records.
    EXPECT_TRUE(BuildSceneList(tables.Get(), global.Get(), "T").records.empty());
    // A second look shows the same: reading created no mark.
    EXPECT_EQ(BuildSceneList(tables.Get(), global.Get(), "K").seen, 1u);
    EXPECT_EQ(DumpOf(global.Get()), before);
}

TEST(MemoryLists, EntrySetupFindsFirstSeenAndAllSeen)
{
    struct Case {
        const char* name;
        // Braced as the numbers, the seen bits, then the count.
        CgGroupRecord record;
        bool unlocked, allSeen;
        int32_t firstSeen;
        bool opens;
    } cases[] = {
        {"nothing seen", {{10, 11, 15}, 0x0, 3}, false, false, 0, false},
        {"some seen", {{10, 11, 15}, 0x6, 3}, true, false, 11, true},
        {"all seen", {{10, 11, 15}, 0x7, 3}, true, true, 10, true},
        // The walk stops at the first empty place.
        {"seen past a zero place", {{0, 11}, 0x2, 2}, true, true, 0, true},
        {"a negative first seen", {{-5, 5}, 0x1, 2}, true, false, -5, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CgEntrySetup setup = SetupCgEntry(c.record);
        EXPECT_EQ(setup.unlocked, c.unlocked);
        EXPECT_EQ(setup.allSeen, c.allSeen);
        EXPECT_EQ(setup.firstSeen, c.firstSeen);
        // CgEntryOpens takes only the record, so the group whose first seen number is -5 still
        // opens here.
        EXPECT_EQ(CgEntryOpens(&c.record), c.opens);
    }
    // A null record never opens, and neither does a null scene below.
    EXPECT_FALSE(CgEntryOpens(nullptr));
    // Braced as the scene number, then whether it is unlocked.
    const SceneRecord open{4, true}, locked{4, false};
    EXPECT_TRUE(SceneEntryOpens(&open));
    EXPECT_FALSE(SceneEntryOpens(&locked));
    EXPECT_FALSE(SceneEntryOpens(nullptr));
}

TEST(MemoryLists, ThumbnailAndPicturePathsTakeMissingColumnsAsEmpty)
{
    ref_ptr<IGCDBNode> tables = CreateCDBNode();
    tables->GetOrCreateString("cg/10/thumbnail")->Set("thumb/t10.pgx");
    tables->GetOrCreateString("cg/10/filename")->Set("ev/e10.png");
    tables->GetOrCreateNode("cg/11");
    tables->GetOrCreateLong("event/1/cg")->Set(10);
    tables->GetOrCreateString("event/1/label")->Set("s1");
    tables->GetOrCreateLong("event/2/cg")->Set(99);
    tables->GetOrCreateNode("event/3");
    const std::string before = DumpOf(tables.Get());

    // Each path is "pic/" plus the thumbnail column. A row without that column gives "pic/", and a
    // row that does not exist (12) gives no path.
    EXPECT_EQ(CgThumbnailPath(tables.Get(), 10), std::optional<std::string>("pic/thumb/t10.pgx"));
    EXPECT_EQ(CgThumbnailPath(tables.Get(), 11), std::optional<std::string>("pic/"));
    EXPECT_EQ(CgThumbnailPath(tables.Get(), 12), std::nullopt);
    // A scene's thumbnail goes through its "cg" column to that picture row. Event 2 points at row
    // 99, which does not exist, and event 4 does not exist at all.
    EXPECT_EQ(SceneThumbnailPath(tables.Get(), 1), std::optional<std::string>("pic/thumb/t10.pgx"));
    EXPECT_EQ(SceneThumbnailPath(tables.Get(), 2), std::nullopt);
    EXPECT_EQ(SceneThumbnailPath(tables.Get(), 3), std::nullopt);  // "cg" reads 0
    EXPECT_EQ(SceneThumbnailPath(tables.Get(), 4), std::nullopt);
    // Picture paths come back even for a row with no filename column, as "pic//".
    EXPECT_EQ(CgPicturePath(tables.Get(), 10), "pic//ev/e10.png");
    EXPECT_EQ(CgPicturePath(tables.Get(), 11), "pic//");
    EXPECT_EQ(SceneLabel(tables.Get(), 1), "s1");
    EXPECT_EQ(SceneLabel(tables.Get(), 3), "");
    // None of these lookups created an item in the tables.
    EXPECT_EQ(DumpOf(tables.Get()), before);
}

TEST(MemoryLists, TracksStepByOneAndWrapAtTheEnds)
{
    struct Step {
        bool next;
        uint32_t from, to;
    };
    struct Case {
        const char* name;
        std::vector<const char*> rows;
        // The music room opens on 6 with rows 1 to 10 and with six rows that include 6. It does
        // not open on 6 with five rows that include 6, or with no row 6.
        std::optional<uint32_t> opens;
        std::vector<Step> steps;
    } cases[] = {
        {"tracks 1 to 10",
         {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"},
         6u,
         {{true, 6, 7}, {true, 10, 1}, {false, 1, 10}, {false, 6, 5}}},
        {"a gap wraps instead of jumping", {"1", "2", "5"}, std::nullopt, {{true, 2, 1}, {false, 5, 5}}},
        {"five rows with 6", {"1", "2", "3", "6", "9"}, std::nullopt, {{true, 6, 1}, {false, 1, 9}}},
        {"six rows with 6", {"1", "2", "3", "6", "8", "9"}, 6u, {{true, 3, 1}}},
        {"row 0 and names that read as 0 are left out", {"0", "abc", "1"}, std::nullopt, {{true, 1, 1}}},
        // Steps in 32 bits: -1 is the largest number.
        {"row -1", {"-1", "1", "2"}, std::nullopt, {{true, 0xFFFFFFFFu, 1}, {false, 1, 0xFFFFFFFFu}}},
        {"no rows keep the number", {}, std::nullopt, {{true, 6, 6}, {false, 6, 6}, {true, 0xFFFFFFFFu, 0xFFFFFFFFu}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ref_ptr<IGCDBNode> tables = CreateCDBNode();
        for (const char* row : c.rows)
            tables->GetOrCreateString((std::string("music/") + row + "/filename").c_str())->Set(row);
        const MusicTrackMap tracks = BuildTrackMap(tables.Get());
        EXPECT_EQ(OpeningTrack(tracks), c.opens);
        for (const Step& s : c.steps) {
            SCOPED_TRACE(std::string(s.next ? "next from " : "previous from ") + std::to_string(s.from));
            // When n + 1 is missing, next goes to the lowest track, so 2 goes to 1 rather than 5,
            // and 10 wraps to 1. Previous from the lowest track wraps to the highest. From 5 with
            // 4 missing, previous keeps 5. With no rows, both keep the number they were given.
            EXPECT_EQ(s.next ? NextTrackNumber(tracks, s.from) : PrevTrackNumber(tracks, s.from), s.to);
        }
    }
}

TEST(MemoryLists, TrackRowsKeepTheirColumns)
{
    ref_ptr<IGCDBNode> tables = CreateCDBNode();
    tables->GetOrCreateString("music/3/filename")->Set("bgm03.ogg");
    tables->GetOrCreateLong("music/3/volume")->Set(-2000);
    tables->GetOrCreateLong("music/3/start_pos")->Set(22050);
    tables->GetOrCreateString("music/3/title")->Set("Three");
    // A row with no columns still counts as a track, and its strings read as empty.
    tables->GetOrCreateNode("music/4");
    const MusicTrackMap tracks = BuildTrackMap(tables.Get());
    ASSERT_EQ(tracks.size(), 2u);
    const MusicRoomTrack& t = tracks.at(3);
    EXPECT_EQ(t.fileName, "bgm03.ogg");
    EXPECT_EQ(t.volume, -2000);
    EXPECT_EQ(t.startPos, 22050);
    EXPECT_EQ(t.title, "Three");
    EXPECT_EQ(tracks.at(4).fileName, "");
    EXPECT_EQ(tracks.at(4).title, "");
}

// The global save as the game keeps it: a sealed "CDBD" tree that the real
// player loads; 0 of 3, 1 of 200, 199 of 200 and 3 of 3 give 0, 1, 99, 100.
TEST(MemoryLists, PercentagesFromASealedGlobalSave)
{
    namespace fs = std::filesystem;
    const fs::path dir = FileMakeTempFolder();
    fs::create_directories(dir / "scenario");
    {
        std::ofstream cg(dir / "scenario" / "_cg.csv", std::ios::binary);
        // The first line names the columns. Each later row fills no, filename, conceal (0) and the
        // type, which BuildCgList filters on. Lines end in CRLF.
        cg << "%no%,%filename%,%conceal%,%type%\r\n";
        for (int32_t n = 1; n <= 3; ++n)
            cg << n << ",a.png,0,T\r\n";  // tab T: 3 pictures
        for (int32_t n = 1; n <= 3; ++n)
            cg << 100 + n << ",b.png,0,K\r\n";  // tab K: 3 pictures
        for (int32_t n = 1; n <= 200; ++n)
            cg << 1000 + n << ",c.png,0,H\r\n";  // tab H: 200
        for (int32_t n = 1; n <= 200; ++n)
            cg << 3000 + n << ",d.png,0,C\r\n";  // tab C: 200
    }
    ref_ptr<IGCDBNode> saved = CreateCDBNode();
    saved->GetOrCreateString("app/name")->Set("memory-test");
    // Marks cover all three K pictures, 1 of the 200 H, and 199 of the 200 C; T gets none.
    for (int32_t n = 1; n <= 3; ++n)
        saved->GetOrCreateLong(("cg/" + std::to_string(100 + n)).c_str())->Set(1);
    saved->GetOrCreateLong("cg/1001")->Set(1);
    for (int32_t n = 1; n <= 199; ++n)
        saved->GetOrCreateLong(("cg/" + std::to_string(3000 + n)).c_str())->Set(1);
    const std::string path = (dir / "global.sav").string();
    ref_ptr<VeskSealStream> seal(new VeskSealStream());
    saved->Save(seal.Get());
    // A non-zero return from SaveToFile counts as success.
    ASSERT_NE(seal->SaveToFile(path.c_str()), 0);

    ref_ptr<IGCDBNode> root = CreateCDBNode();
    // The scenario folder is given with a trailing slash. Init runs with the global-data init flag
    // set, and the save's filename is written only afterwards, before LoadGlobalData reads it.
    root->GetOrCreateString("folder/scenario")->Set(((dir / "scenario").string() + "/").c_str());
    root->GetOrCreateString("app/name")->Set("memory-test");
    root->GetOrCreateLong("global_savedata/init")->Set(1);
    ref_ptr<VeskScenario> player(new VeskScenario());
    ASSERT_EQ(player->Init(root.Get(), false), S_OK);
    root->GetOrCreateString("global_savedata/filename")->Set(path.c_str());
    ASSERT_EQ(player->LoadGlobalData(), S_OK);

    IGCDBNode* global = player->GetGlobalNode();
    const std::string before = DumpOf(global);
    const char* codes[] = {"T", "K", "H", "C"};
    // T gives 0 of 3, K 3 of 3, H 1 of 200, and C 199 of 200.
    const int32_t want[] = {0, 100, 1, 99};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(codes[i]);
        EXPECT_EQ(BuildCgList(player->GetTableNode(), global, codes[i]).percentage, want[i]);
    }
    // Four builds over the loaded global tree leave its dump unchanged.
    EXPECT_EQ(DumpOf(global), before);
    root->GetOrCreateString("global_savedata/filename")->Set("");
    player->Term();
    // This line runs only if every ASSERT above passed; an earlier failure ends the test and
    // leaves the temporary folder behind.
    fs::remove_all(dir);
}
