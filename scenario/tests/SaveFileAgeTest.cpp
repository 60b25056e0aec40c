// The present that lists of saves and the surplus deletion age files
// against: the clock's, raised to the file time of the save the game wrote
// last (of its own automatic saves, the name recording the latest time up
// to the local time now). Values are small numbers standing for file
// times; now is 1000, the local time "20261212223105".
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scenario/SaveFileAge.h"

TEST(SaveFileAge, NowIsTheClockRaisedToTheFileTimeOfTheSaveWrittenLast)
{
    const char kLocalNow[] = "20261212223105";
    const struct {
        const char* name;
        std::vector<FoundSaveFile> files;
        uint64_t now;
    } cases[] = {
        {"no files", {}, 1000},
        {"a disk a little ahead", {{990, "/s/auto202612122230500.sav"}, {1005, "/s/auto202612122231000.sav"}}, 1005},
        {"a disk behind the clock", {{900, "/s/auto202612122231000.sav"}}, 1000},
        {"the very second of now", {{1004, "/s/abort202612122231059.sav"}}, 1004},
        {"the latest name decides, not the latest time",
         {{1001, "/s/auto202612122231000.sav"}, {1009, "/s/auto202612122230000.sav"}},
         1001},
        {"of one second, the later attempt",
         {{1002, "/s/auto202612122231000.sav"}, {1003, "/s/auto202612122231001.sav"}},
         1003},
        {"a name later than now (a clock that ran ahead)",
         {{9000, "/s/auto202612122232000.sav"}, {1003, "/s/auto202612122231000.sav"}},
         1003},
        {"a copy the player named", {{9000, "/s/before-festival.sav"}, {1002, "/s/etc202612122231000.sav"}}, 1002},
        {"only names later than now", {{9000, "/s/auto209901010000000.sav"}}, 1000},
        {"a name in other letters is the player's", {{1006, "/s/AUTO202612122231000.SAV"}}, 1000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SaveFilesNow(c.files, 1000, kLocalNow), c.now);
    }
}

TEST(SaveFileAge, TheGamesAutomaticSaveNames)
{
    const struct {
        const char* path;
        const char* prefix;
        const char* stamp;
    } cases[] = {
        {"auto202612122231050.sav", nullptr, "202612122231050"},
        {"/saves/abort202612122231050.sav", nullptr, "202612122231050"},
        {"etc202612122231050.sav", nullptr, "202612122231050"},
        {"auto202612122231050.sav", "auto", "202612122231050"},
        {"auto202612122231050.sav", "abort", ""},
        {"abort202612122231050.sav", "auto", ""},
        {"other202612122231050.sav", nullptr, ""},
        {"auto20261212223105.sav", nullptr, ""},
        {"before-festival.sav", nullptr, ""},
        {"AUTO202612122231050.SAV", nullptr, ""},
        {"Abort202612122231050.sav", "abort", ""},
        {"etc202612122231050.Sav", nullptr, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(AutoSaveNameStamp(c.path, c.prefix), c.stamp);
    }
}
