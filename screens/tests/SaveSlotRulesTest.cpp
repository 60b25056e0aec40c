// The save screen's numbering, start page, automatic-save order, date text
// and title styles. Expected values are the worked examples given for the
// screen (slot 7 shows 0 and 7; a title of 16 bytes keeps the 16-pixel
// style; 2024-03-05 22:07 UTC is 03月06日07時07分 in Japan time).
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <ctime>

#include "game/GameFontSets.h"
#include "platform/FileTimes.h"
#include "screens/SaveSlotRules.h"

namespace {

TEST(SaveSlotRules, FilesAndNumbersOfEveryPage)
{
    struct Case {
        int page, slot;
        const char* file;
        int number;
    } cases[] = {
        {0, 0, "save01.sav", 1},   {0, 6, "save07.sav", 7},   {2, 2, "save23.sav", 23},
        {4, 9, "save50.sav", 50},  {5, 0, "qsave01.sav", 51}, {5, 9, "qsave10.sav", 60},
        {6, 0, "", 0},             {6, 9, "", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        EXPECT_EQ(SaveSlotFileName(c.page, c.slot), c.file);
        EXPECT_EQ(SaveSlotNumber(c.page, c.slot), c.number);
    }
}

TEST(SaveSlotRules, StartPageFollowsTheLastSlotAndIgnoresForeignNumbers)
{
    // lastsave none (0), 23, 50, 51 (a quick-save number), -25 (damaged).
    const struct {
        int32_t last, page;
    } cases[] = {{0, 0}, {1, 0}, {10, 0}, {11, 1}, {23, 2}, {50, 4}, {51, 0}, {-25, 0}, {INT32_MIN, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.last);
        EXPECT_EQ(SaveScreenStartPage(c.last), c.page);
    }
}

TEST(SaveSlotRules, AutoSavesNewestFirstKeepingFilesOfTheSameInstant)
{
    const auto order =
        OrderAutoSaves({{100, "a.sav"}, {300, "b.sav"}, {200, "c.sav"}, {300, "d.sav"}, {300, "a2.sav"}}, 1000);
    const std::vector<std::string> want{"d.sav", "b.sav", "a2.sav", "c.sav", "a.sav"};
    EXPECT_EQ(order, want);
    EXPECT_TRUE(OrderAutoSaves({}, 1000).empty());
}

// A file written later than now (while the clock ran ahead, or copied from
// another machine) counts as older than every file written up to now: it
// goes after them, the later of two such files first. Now is 1000.
TEST(SaveSlotRules, AutoSavesWrittenLaterThanNowComeLast)
{
    const struct {
        const char* name;
        std::vector<FoundSaveFile> files;
        std::vector<std::string> order;
    } cases[] = {
        {"files on both sides of now",
         {{900, "a.sav"}, {5000, "ahead1.sav"}, {1000, "b.sav"}, {6000, "ahead2.sav"}, {700, "c.sav"}},
         {"b.sav", "a.sav", "c.sav", "ahead2.sav", "ahead1.sav"}},
        {"only files later than now", {{5000, "x.sav"}, {6000, "y.sav"}}, {"y.sav", "x.sav"}},
        {"a file written at now is not later", {{1001, "later.sav"}, {1000, "now.sav"}}, {"now.sav", "later.sav"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(OrderAutoSaves(c.files, 1000), c.order);
    }
}

TEST(SaveSlotRules, DateIsTheFileTimeInLocalTime)
{
    const char* old = std::getenv("TZ");
    const std::string saved = old != nullptr ? old : "";
    setenv("TZ", "JST-9", 1);
    tzset();
    // 2024-03-05 22:07:00 UTC.
    const FILETIME t = FileTimeFromUnix(1709676420, 0);
    EXPECT_EQ(SaveSlotDateText(t), "03月06日07時07分");
    setenv("TZ", "UTC0", 1);
    tzset();
    EXPECT_EQ(SaveSlotDateText(t), "03月05日22時07分");
    if (old != nullptr)
        setenv("TZ", saved.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
}

TEST(SaveSlotRules, TitleStyleByLengthInBytes)
{
    const struct {
        size_t bytes;
        const GUID* set;
        int32_t dy;
    } cases[] = {{0, &GUID_GothicSet16, 0},  {16, &GUID_GothicSet16, 0}, {17, &GUID_GothicSet12, 2},
                 {22, &GUID_GothicSet12, 2}, {23, &GUID_GothicSet10, 6}, {200, &GUID_GothicSet10, 6}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        const SlotTitleStyle s = ChooseSlotTitleStyle(c.bytes);
        EXPECT_TRUE(std::memcmp(&s.bodySet, c.set, sizeof(GUID)) == 0);
        EXPECT_EQ(s.dy, c.dy);
    }
}

} // namespace
