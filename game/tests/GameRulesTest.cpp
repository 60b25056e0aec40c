#include "game/GameRules.h"

#include <climits>
#include <gtest/gtest.h>

#include "kernel/VeskGlobals.h"
#include "scenario/ScreenshotName.h"

// Expected values follow the request rules: the slot is the parameter's
// number with 0 read as 1; the file is "qsave%02d.sav".
TEST(GameRules, QuickSaveSlotOfEachParameter)
{
    struct Case {
        const char* parameter;
        int32_t slot;
        const char* file;
    };
    const Case cases[] = {
        {"0", 1, "qsave01.sav"},
        {"", 1, "qsave01.sav"},
        {nullptr, 1, "qsave01.sav"},
        {"1", 1, "qsave01.sav"},
        {"10", 10, "qsave10.sav"},
        {" 7x", 7, "qsave07.sav"},
        {"bad", 1, "qsave01.sav"},
        // Far beyond 32 bits: saturates instead of overflowing.
        {"99999999999999999999", INT32_MAX, "qsave2147483647.sav"},
        {"-3", -3, "qsave-3.sav"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.parameter != nullptr ? c.parameter : "(null)");
        EXPECT_EQ(QuickSaveSlot(c.parameter), c.slot);
        EXPECT_EQ(QuickSaveFileName(QuickSaveSlot(c.parameter)), c.file);
    }
}

TEST(GameRules, ExitCountStopsAt9999WithoutOverflow)
{
    EXPECT_EQ(NextExitCount(0), 1);
    EXPECT_EQ(NextExitCount(9998), 9999);
    EXPECT_EQ(NextExitCount(9999), 9999);
    // A damaged global save holding the largest count must not wrap round.
    EXPECT_EQ(NextExitCount(INT32_MAX), 9999);
    EXPECT_EQ(NextExitCount(-1), 0);
}

TEST(GameRules, GameUidIsLowWordThenHighWord)
{
    // 2024-01-01 00:00:00 UTC as 100-ns steps from 1601: 0x01DA3C45'7689C000.
    const FILETIME time{0x7689C000u, 0x01DA3C45u};
    EXPECT_EQ(FormatGameUid(time), "7689C00001DA3C45");
    EXPECT_EQ(FormatGameUid(FILETIME{0, 0}), "0000000000000000");
}

TEST(GameRules, AliasNameEndsAtNulOr255Bytes)
{
    const char withNul[] = {'p', 'i', 'c', '\0', 'x'};
    EXPECT_EQ(AliasName(withNul, sizeof withNul), "pic");
    EXPECT_EQ(AliasName("voice", 5), "voice");
    const std::string longName(400, 'a');
    EXPECT_EQ(AliasName(longName.data(), longName.size()), std::string(255, 'a'));
    EXPECT_EQ(AliasName("", 0), "");
    EXPECT_EQ(AliasName(nullptr, 10), "");
}

TEST(GameRules, TextSizeAdjustStaysInTheDialogRange)
{
    EXPECT_EQ(ClampTextSizeAdjust(0), 0);
    EXPECT_EQ(ClampTextSizeAdjust(-5), -5);
    EXPECT_EQ(ClampTextSizeAdjust(5), 5);
    EXPECT_EQ(ClampTextSizeAdjust(6), 5);
    EXPECT_EQ(ClampTextSizeAdjust(INT32_MIN), -5);
}

TEST(GameRules, SaveRequestsOpenOnlyInsideTheSaveFolder)
{
    const std::string folder = "/home/u/.local/share/Ondrel Soft/game/";
    struct Case {
        const char* name;
        std::string requested;
        std::string opened; // "" refused
    };
    const Case cases[] = {
        {"bare name", "qsave03.sav", folder + "qsave03.sav"},
        {"full path inside", folder + "qsave03.sav", folder + "qsave03.sav"},
        {"other separator", "/home/u/.local/share/Ondrel Soft/game\\save01.sav", folder + "save01.sav"},
        {"parent step before the folder", "/home/u/../u/.local/share/Ondrel Soft/game/save01.sav",
         folder + "save01.sav"},
        {"current steps", "/home/u/./.local/share/Ondrel Soft/game/./save01.sav", folder + "save01.sav"},
        {"parent step back into the folder", folder + "sub/../save01.sav", ""},
        {"folder below", folder + "sub/save01.sav", folder + "sub\\save01.sav"},
        {"parent step", folder + "../other/secret.sav", ""},
        {"bare parent", "..", ""},
        {"relative folder", "sub/qsave01.sav", ""},
        {"elsewhere", "/etc/passwd", ""},
        {"folder prefix only", "/home/u/.local/share/Ondrel Soft/gameX/a.sav", ""},
        {"folder itself", folder, ""},
        {"empty", "", ""},
        {"dots in a name", "a..b.sav", folder + "a..b.sav"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SaveFolderFile(folder, c.requested), c.opened);
    }
    // A folder given without its separator gets one.
    EXPECT_EQ(SaveFolderFile("/s", "x.sav"), "/s\\x.sav");
}

// A save folder typed with ".." steps: the paths the game builds from it
// (the save screen's slots, the automatic saves found in it) open, and so do
// the same files named without the steps; what is opened is the folder as
// typed.
TEST(GameRules, SaveFolderTypedWithParentStepsHoldsItsFiles)
{
    const std::string folder = "/home/u/../u/saves/";
    struct Case {
        const char* name;
        std::string requested;
        std::string opened; // "" refused
    };
    const Case cases[] = {
        {"bare name", "save01.sav", folder + "save01.sav"},
        {"path built from the folder", folder + "save01.sav", folder + "save01.sav"},
        {"same file without the steps", "/home/u/saves/auto2024.sav", folder + "auto2024.sav"},
        {"other user", "/home/v/saves/save01.sav", ""},
        {"parent of the folder", "/home/u/save01.sav", ""},
        {"out of the folder again", folder + "../save01.sav", ""},
        {"relative", "u/saves/save01.sav", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SaveFolderFile(folder, c.requested), c.opened);
    }
}

// The names the game writes, each in the folder it writes it in: from its
// own formats ("save%02d.sav" for the fifty slots, "qsave%02d.sav" for any
// slot a request names, the automatic saves' prefix, fourteen time digits
// and an attempt digit, a screenshot's "cap", twelve time digits and an
// attempt digit, the session records' "session-" and a client id of
// letters, digits, '-', '.' and '_') and its fixed names, spelled exactly
// so; everything else is the player's or another program's. The working
// folder holds the check's report, and the settings and logs only when
// the settings are kept there.
TEST(GameRules, OnlyTheNamesTheGameWritesInAFolderAreItsOwnThere)
{
    enum Where {
        kNowhere = 0,
        kSettings = 1,
        kSaves = 2,
        kState = 4,
        kScreenshots = 8,
        kWorking = 16,
        kWorkingBesideSettings = 32,
    };
    const struct {
        const char* name;
        int own;
    } cases[] = {
        {"config.cfg", kSettings | kWorkingBesideSettings},
        {"system.log", kState | kWorkingBesideSettings},
        {"device.log", kState | kWorkingBesideSettings},
        {"debug.txt", kWorking | kWorkingBesideSettings},
        {"session-10a3f2b7c1d000171234567890000000001", kState},
        {"session-my_client.2", kState},
        {"session-", kNowhere},
        {"session-.hidden", kNowhere},
        {"session-a/b", kNowhere},
        {"session-a b", kNowhere},
        {"Session-abc", kNowhere},
        {"System.log", kNowhere},
        {"system.log.1", kNowhere},
        {"Debug.txt", kNowhere},
        {"cap261212_2231050.jpg", kScreenshots},
        {"cap000000_0000009.jpg", kScreenshots},
        {"CAP261212_2231050.JPG", kNowhere},
        {"cap261212_2231050.jpeg", kNowhere},
        {"cap261212_223105.jpg", kNowhere},
        {"cap2612122_231050.jpg", kNowhere},
        {"capA61212_2231050.jpg", kNowhere},
        {"my cap261212_2231050.jpg", kNowhere},
        {"gsave.dat", kSaves},
        {"save01.sav", kSaves},
        {"save50.sav", kSaves},
        {"qsave01.sav", kSaves},
        {"qsave10.sav", kSaves},
        {"qsave123.sav", kSaves},
        {"qsave-5.sav", kSaves},
        {"auto202612122231050.sav", kSaves},
        {"abort202612122231050.sav", kSaves},
        {"etc202612122231050.sav", kSaves},
        {"gsave.dat.damaged", kSaves},
        {"gsave.dat.damaged2", kSaves},
        {"gsave.dat.damaged99", kSaves},
        {"gsave.dat.damaged1", kNowhere},
        {"gsave.dat.damaged02", kNowhere},
        {"gsave.dat.damaged100", kNowhere},
        {"gsave.dat.damaged2x", kNowhere},
        {"GSAVE.DAT", kNowhere},
        {"Config.cfg", kNowhere},
        {"SAVE01.SAV", kNowhere},
        {"qsave01.SAV", kNowhere},
        {"ABORT200101010017010.SAV", kNowhere},
        {"Auto202612122231050.sav", kNowhere},
        {"GSAVE.DAT.DAMAGED", kNowhere},
        {"save07.sav.damaged", kNowhere},
        {"config.cfg.damaged", kNowhere},
        {"save51.sav", kNowhere},
        {"save1.sav", kNowhere},
        {"save00.sav", kNowhere},
        {"qsave1.sav", kNowhere},
        {"qsave001.sav", kNowhere},
        {"qsave.sav", kNowhere},
        {"qsave99999999999.sav", kNowhere},
        {"auto20261212223105.sav", kNowhere},
        {"abort-mybackup.sav", kNowhere},
        {"before-the-festival.sav", kNowhere},
        {"save01 (copy).sav", kNowhere},
        {"gsave.dat.damaged.damaged", kNowhere},
        {".damaged", kNowhere},
        {"notes", kNowhere},
        {"photo.jpg", kNowhere},
        {"config.org", kNowhere},
        {"", kNowhere},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(IsSettingsFolderFileName(c.name), (c.own & kSettings) != 0);
        EXPECT_EQ(IsSaveFolderFileName(c.name), (c.own & kSaves) != 0);
        EXPECT_EQ(IsStateFolderFileName(c.name), (c.own & kState) != 0);
        EXPECT_EQ(IsScreenshotFileName(c.name), (c.own & kScreenshots) != 0);
        EXPECT_EQ(IsWorkingFolderFileName(c.name, false), (c.own & kWorking) != 0);
        EXPECT_EQ(IsWorkingFolderFileName(c.name, true), (c.own & kWorkingBesideSettings) != 0);
    }
}

// The names the kernel's log channels and the screenshot writer give are
// the ones the clean-up takes as the game's own.
TEST(GameRules, TheLogsAndScreenshotsAreNamedAsTheirFoldersTakeThem)
{
    EXPECT_TRUE(IsStateFolderFileName(SystemLog.fileName));
    EXPECT_TRUE(IsStateFolderFileName(DeviceLog.fileName));
    const SYSTEMTIME time{.wYear = 2026, .wMonth = 12, .wDayOfWeek = 0, .wDay = 31,
                          .wHour = 23, .wMinute = 59, .wSecond = 58, .wMilliseconds = 0};
    for (int attempt = 0; attempt < 10; ++attempt) {
        const std::string name = ScreenshotFileName(time, attempt);
        SCOPED_TRACE(name);
        EXPECT_TRUE(IsScreenshotFileName(name));
    }
    EXPECT_EQ(ScreenshotFileName(time, 7), "cap261231_2359587.jpg");
}
