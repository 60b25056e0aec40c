// The configuration dialog's settings, driven by messages as the reader
// would drive them: the lists, switches and sliders of the settings table
// (entries and ranges from that table), the screen mode and its Apply, the
// font list's byte order, the save-folder choice with its refusals and the
// folder text's limit, the folder buttons and the test sounds.
#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>

#include "director/VeskScDirector.h"
#include "game/AvgTextWindow.h"
#include "game/GameCast.h"
#include "platform/Cp932.h"
#include "platform/Files.h"
#include "platform/FindFiles.h"
#include "platform/InstanceLock.h"
#include "platform/null/ManualClock.h"
#include "platform/tests/ReadOnlyFolder.h"
#include "screens/ConfigSaveFolder.h"
#include "scenario/tests/ScenarioStateFixture.h"
#include "screens/tests/ConfigDialogFixture.h"
#include "sprite/IGFontMaker.h"
#include "storage/VeskSealStream.h"
#include "tests/support/DesktopNames.h"

namespace {

AVGCCComboBox* ListOf(int32_t key, int32_t id)
{
    AVGConfigPropPage* page = AVGConfigPropPage::FindPage(key);
    return page != nullptr ? dynamic_cast<AVGCCComboBox*>(page->FindControl(id)) : nullptr;
}

// The values a list offers, in its order.
std::vector<std::string> ValuesOf(int32_t key, int32_t id)
{
    std::vector<std::string> values;
    if (AVGCCComboBox* list = ListOf(key, id)) {
        for (int32_t i = 0; i < list->GetCount(); ++i)
            values.push_back(list->GetItemValue(i));
    }
    return values;
}

bool Checked(HWND page, int id)
{
    return SendDlgItemMessageA(page, id, BM_GETCHECK, 0, 0) == BST_CHECKED;
}

// A folder of the test (ASCII names that exist as written) as the reader
// sees it: '/' between the names.
std::string WithSlashes(std::string path)
{
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
}

} // namespace

TEST_F(ConfigDialogTest, ListsShowTheirSettingAndWriteTheChosenValue)
{
    // Entries as the settings table gives them; the setting before, the
    // entry that shows it, the entry chosen and the value written.
    const struct {
        int32_t key;
        int id;
        const char* setting;
        std::vector<std::string> values;
        const char* before;
        int shown;
        int chosen;
    } cases[] = {
        {0, 1100, "view/screen", {"window", "full32"}, "window", 0, 1},
        {0, 1101, "view/screen_effect", {"high", "normal", "none"}, "none", 2, 0},
        {0, 1102, "view/text_speed", {"high", "normal"}, "normal", 1, 0},
        {1, 1205, "control/mouse_hide", {"2sec", "5sec", "10sec", "disable"}, "10sec", 2, 3},
        {1, 1206, "control/right_button",
         {"message_skip", "system_menu", "window_hide", "skip_to_menu", "autoplay", "mute_switch"}, "system_menu", 1, 5},
        {1, 1207, "control/middle_button",
         {"message_skip", "system_menu", "window_hide", "skip_to_menu", "autoplay", "mute_switch"}, "unknown", -1, 4},
        {2, 1300, "system/cpu_share", {"-2", "-1", "0", "1", "2", "max"}, "max", 5, 0},
        {2, 1309, "system/jpeg_quality", {"economy", "standard", "fine", "s.fine"}, "s.fine", 3, 1},
        {3, 1404, "sound/music_over_voice", {"down_more", "down", "disable"}, "disable", 2, 1},
    };
    static const char* const kStart[4] = {"view", "control", "system", "sound"};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.id) + " " + c.before);
        SetTreeString(Config(), c.setting, c.before);
        std::vector<std::string> values;
        int shown = -2;
        std::string written;
        Run(kStart[c.key], {[&] {
                                values = ValuesOf(c.key, c.id);
                                shown = Selection(c.key, c.id);
                                Choose(c.key, c.id, c.chosen);
                                written = ConfigString(c.setting);
                            },
                            [&] { Press(IDCANCEL); }});
        EXPECT_EQ(values, c.values);
        EXPECT_EQ(shown, c.shown);
        EXPECT_EQ(written, c.values[size_t(c.chosen)]);
        // Cancelled: the setting is back.
        EXPECT_EQ(ConfigString(c.setting), c.before);
    }
}

TEST_F(ConfigDialogTest, SwitchesCheckOnTheirOnValueAndWriteBothValues)
{
    const struct {
        int32_t key;
        int id;
        const char* setting;
        const char* on;
        const char* off;
    } cases[] = {
        {1, 1200, "control/message_skip", "readonly", "all"},
        {1, 1202, "control/screen_replay", "enable", "disable"},
        {1, 1203, "control/voice_auto_replay", "enable", "disable"},
        {1, 1204, "control/mouse_move", "enable", "disable"},
        {3, 1420, "sound/stop_voice_pageend", "enable", "disable"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        for (const char* before : {c.on, c.off, "Enable"}) {
            SCOPED_TRACE(before);
            SetTreeString(Config(), c.setting, before);
            bool checked = false;
            std::string afterClick;
            Run(c.key == 1 ? "control" : "sound",
                {[&] {
                     checked = Checked(Page(c.key), c.id);
                     Click(c.key, c.id);
                 },
                 [&] { afterClick = ConfigString(c.setting); }, [&] { Press(IDOK); }});
            // Only the exact on-value checks the box; a click writes the
            // other state's value.
            const bool on = std::string(before) == c.on;
            EXPECT_EQ(checked, on);
            EXPECT_EQ(afterClick, on ? c.off : c.on);
            EXPECT_EQ(ConfigString(c.setting), afterClick);
        }
    }
}

TEST_F(ConfigDialogTest, SlidersTakeTheTableRangeAndWriteWhileMoving)
{
    const struct {
        int32_t key;
        int id;
        const char* setting;
        int min;
        int max;
        int line;
        int before;
        int moved;
    } cases[] = {
        {0, 1103, "view/textwindow_alpha", 0, 255, 16, 200, 64},
        {0, 1105, "view/textsize_adj", -5, 5, 1, 0, -3},
        {1, 1201, "control/autoplay_speed", -5, 5, 1, 2, 5},
        {3, 1400, "sound/master", -10, 0, 1, 0, -10},
        {3, 1401, "sound/bgm", -10, 0, 1, -4, -1},
        {3, 1402, "sound/se", -10, 0, 1, -2, -3},
        {3, 1403, "sound/voice", -10, 0, 1, -2, -5},
        {3, 1414, "sound/name/その他", -10, 0, 1, -1, -6},
    };
    static const char* const kStart[4] = {"view", "control", "system", "sound"};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        SetTreeInt(Config(), c.setting, c.before);
        int min = 0, max = 0, line = 0, page = 0, pos = 0;
        int32_t whileMoving = 0;
        Run(kStart[c.key], {[&] {
                                HWND item = Item(c.key, c.id);
                                min = int(SendMessageA(item, TBM_GETRANGEMIN, 0, 0));
                                max = int(SendMessageA(item, TBM_GETRANGEMAX, 0, 0));
                                line = int(SendMessageA(item, TBM_GETLINESIZE, 0, 0));
                                page = int(SendMessageA(item, TBM_GETPAGESIZE, 0, 0));
                                pos = int(SendMessageA(item, TBM_GETPOS, 0, 0));
                                Slide(c.key, c.id, c.moved, false);
                                whileMoving = ConfigInt(c.setting);
                            },
                            [&] { Press(IDOK); }});
        EXPECT_EQ(min, c.min);
        EXPECT_EQ(max, c.max);
        EXPECT_EQ(line, c.line);
        EXPECT_EQ(page, c.line);
        EXPECT_EQ(pos, c.before);
        EXPECT_EQ(whileMoving, c.moved);
        EXPECT_EQ(ConfigInt(c.setting), c.moved);
    }
}

TEST_F(ConfigDialogTest, HeroineSlidersUseTheirSpeakerKeys)
{
    const char* const names[3] = {kHeroineA, kHeroineB, kHeroineC};
    Run("sound", {[&] {
                      Slide(3, 1411, -1, false);
                      Slide(3, 1412, -2, false);
                      Slide(3, 1413, -3, false);
                  },
                  [&] { Press(IDOK); }});
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(ConfigInt(("sound/name/" + std::string(names[i])).c_str()), -1 - i) << i;
}

TEST_F(ConfigDialogTest, ScreenModeFull16ShowsNothingAndApplyChangesNothing)
{
    display->fullScreen = true;
    display->depth = 16;
    Run(nullptr, {[&] { Press(ID_APPLY_NOW); }, [&] { Press(IDOK); }});
    // BackupConfig recorded the display's 16-bit mode; the list has no entry
    // for it, and nothing asked the display for another mode.
    EXPECT_EQ(ConfigString("view/screen"), "full16");
    EXPECT_TRUE(display->requests.empty());
}

TEST_F(ConfigDialogTest, FullScreenByApplyAndBackByCancel)
{
    std::vector<std::string> afterApply;
    HWND parent = nullptr;
    Run(nullptr, {[&] {
                      // The list's change enables Apply through the page's parent.
                      parent = GetParent(Page(0)) == dialog->GetSheet() ? dialog->GetSheet() : nullptr;
                      Choose(0, 1100, 1);
                  },
                  [&] { Press(ID_APPLY_NOW); },
                  [&] {
                      afterApply = display->requests;
                      // The display went full screen at the next frame.
                      display->fullScreen = true;
                  },
                  [&] { Press(IDCANCEL); }});
    EXPECT_NE(parent, nullptr);
    EXPECT_EQ(afterApply, (std::vector<std::string>{"800x600x32 full"}));
    // The restored "window" is applied when the dialog closes.
    EXPECT_EQ(display->requests, (std::vector<std::string>{"800x600x32 full", "800x600x0 window"}));
    EXPECT_EQ(ConfigString("view/screen"), "window");
}

TEST_F(ConfigDialogTest, FontListIsInByteOrderAndShowsTheSetting)
{
    IGFontMaker* maker = VeskIfSingleton<IGFontMaker>::Get(INSTID_FontMakerFirst);
    ASSERT_NE(maker, nullptr);
    IGCDBNode* list = maker->GetFontList()->GetOrCreateNode("fontlist");
    // Added out of order. In CP932 bytes: "Zeta" 5A, "b" 62, "ＭＳ ゴシック"
    // 82 6C, "あ" 82 A0, "漢" 8A BF, "ｱ" B1.
    const std::vector<std::string> mine = {"ｱ", "あ", "b", "漢", "ＭＳ ゴシック", "Zeta"};
    for (const std::string& face : mine)
        list->GetOrCreateNode(face.c_str());
    SetTreeString(Config(), "view/textfont", "あ");
    std::vector<std::string> values;
    std::string selected;
    Run(nullptr, {[&] {
                      values = ValuesOf(0, 1104);
                      selected = ListOf(0, 1104)->GetItemValue(Selection(0, 1104));
                  },
                  [&] { Press(IDCANCEL); }});
    for (const std::string& face : mine)
        list->DeleteNode(face.c_str());
    std::vector<std::string> ours;
    for (const std::string& v : values) {
        if (std::find(mine.begin(), mine.end(), v) != mine.end())
            ours.push_back(v);
    }
    EXPECT_EQ(ours, (std::vector<std::string>{"Zeta", "b", "ＭＳ ゴシック", "あ", "漢", "ｱ"}));
    EXPECT_TRUE(std::is_sorted(values.begin(), values.end()));
    EXPECT_EQ(selected, "あ");
}

TEST_F(ConfigDialogTest, SaveRadioButtonsFollowTheSettingsFile)
{
    std::filesystem::create_directories(temp.File("custom"));
    const struct {
        std::string dest;
        int checked;
        bool browseEnabled;
    } cases[] = {
        {"<mygame>", 1303, false},
        {"<savedgame>", 1304, false},
        {temp.File("custom"), 1305, true},
        {"", 1305, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dest);
        app->GetSettingsFile().WriteValue("config/savedest", c.dest);
        int checked = 0;
        bool browse = false, edit = false, savedGames = false;
        std::string shown;
        Run("system", {[&] {
                           for (int id = 1303; id <= 1305; ++id) {
                               if (Checked(Page(2), id))
                                   checked = checked == 0 ? id : -1;
                           }
                           browse = IsWindowEnabled(Item(2, 1306));
                           edit = IsWindowEnabled(Item(2, 1307));
                           savedGames = IsWindowEnabled(Item(2, 1304));
                           shown = Text(2, 1307);
                       },
                       [&] { Press(IDCANCEL); }});
        EXPECT_EQ(checked, c.checked);
        EXPECT_EQ(browse, c.browseEnabled);
        EXPECT_EQ(edit, c.browseEnabled);
        EXPECT_EQ(savedGames, Folder()->SupportsSavedGames());
        EXPECT_EQ(shown, WithSlashes(Folder()->GetPath("")));
        EXPECT_EQ(shown.find('\\'), std::string::npos);
    }
}

TEST_F(ConfigDialogTest, TheSaveFolderIsShownAsTheDiskNamesIt)
{
    // The text goes through the conversion a file name on disk does: the
    // names as the disk writes them (found regardless of case), '/' between
    // them and at the end.
    std::filesystem::create_directories(temp.File("Saves/Slot"));
    const struct {
        const char* name;
        std::string dest;
        int radio;
        std::string shown;
    } cases[] = {
        {"backslashes and other case", temp.File("SAVES\\slot\\"), 1305, temp.File("Saves/Slot/")},
        {"slashes, no end separator", temp.File("saves/slot"), 1305, temp.File("Saves/Slot/")},
        {"the game's own folder", "<mygame>", 1303, WithSlashes(Folder()->GetPath(""))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        app->GetSettingsFile().WriteValue("config/savedest", c.dest);
        if (c.dest == "<mygame>")
            Folder()->SetMode(VeskSpecialFolder::kMyGames, nullptr);
        else
            Folder()->SetMode(VeskSpecialFolder::kCustom, c.dest.c_str());
        std::string atInit;
        std::string afterRadio;
        Run("system", {[&] { atInit = Text(2, 1307); },
                       [&] { Click(2, c.radio); },
                       [&] { afterRadio = Text(2, 1307); },
                       [&] { Press(IDCANCEL); }});
        EXPECT_EQ(atInit, c.shown);
        EXPECT_EQ(afterRadio, c.shown) << "shown again when its radio button is chosen";
    }
}

TEST_F(ConfigDialogTest, UnusableFoldersAreRefusedAndLaterControlsNotApplied)
{
    const std::string removable = temp.File("stick");
    const std::string ram = temp.File("ram");
    const std::string fixed = temp.File("disk");
    for (const std::string& f : {removable, ram, fixed})
        std::filesystem::create_directories(f);
    SetMountsForTesting({{"/", "ext4", false}, {removable, "vfat", true}, {ram, "tmpfs", false}});
    const std::string before = TreeString(root.Get(), "global_savedata/filename");
    // The root, typed as a folder's way back up to it.
    std::string theRoot = fixed + "/odd/..";
    for (const auto& step : std::filesystem::path(fixed).relative_path())
        if (!step.empty())
            theRoot += "/..";
    const struct {
        const char* name;
        std::string path;
    } cases[] = {
        {"the root through a folder's steps", theRoot},
        {"the root, doubled", "//"},
        {"removable drive", removable},
        {"tmpfs", ram},
        {"drive name", "C:"},
        {"relative", "save"},
        {"missing", temp.File("none")},
        {"a file", temp.File("config.cfg")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const size_t boxesBefore = boxes.shown().size();
        bool stillOpen = false;
        std::vector<std::string> events;
        Run("system", {[&] { Click(2, 1305); },
                       [&] { Type(2, 1307, c.path); },
                       [&] { TakeEvents(); Press(IDOK); },
                       [&] {
                           stillOpen = PropSheetCurrentPage(dialog->GetSheet()) == Page(2);
                           events = TakeEvents();
                       },
                       [&] { Press(IDCANCEL); }});
        EXPECT_TRUE(stillOpen);
        ASSERT_EQ(boxes.shown().size(), boxesBefore + 1);
        const std::string text = boxes.shown().back().text;
        EXPECT_NE(text.find("セーブデータの保存先フォルダの指定が無効"), std::string::npos);
        EXPECT_EQ(text.substr(text.size() - c.path.size() - 1), "\t" + c.path);
        // The refusal stopped the page at 1305.
        EXPECT_NE(std::find(events.begin(), events.end(), "1305:3"), events.end());
        EXPECT_EQ(std::find(events.begin(), events.end(), "1307:3"), events.end());
        EXPECT_EQ(SaveDest(), "<mygame>");
        EXPECT_EQ(TreeString(root.Get(), "global_savedata/filename"), before);
        // Cancelled: the folder is where the settings file says.
        EXPECT_EQ(Folder()->GetMode(), VeskSpecialFolder::kMyGames);
    }
}

// Whether another copy of the game (another lock object here) could take
// the save folder's lock in the folder.
static bool LockFreeIn(const std::string& folder)
{
    InstanceLock other;
    return other.AcquireInFolder(folder, "ZelvaranTrialWeb_APP") == InstanceLock::Result::Acquired;
}

// The save folder's lock moves with the folder the sheet applies. A folder
// another copy of the game holds, or whose lock file cannot be locked (a
// folder planted under its name), is refused with a message naming it; the
// sheet stays open, and the lock, the settings file and the folder stay as
// they were.
TEST_F(ConfigDialogTest, AFolderAnotherCopyHoldsIsRefusedAndTheLockMovesWithIt)
{
    const char kName[] = "ZelvaranTrialWeb_APP";
    ASSERT_EQ(Folder()->LockSaveFolder(kName), InstanceLock::Result::Acquired);
    const std::string start = Folder()->GetFolder();
    const std::string held = temp.File("held");
    const std::string planted = temp.File("planted");
    const std::string free = temp.File("free");
    for (const std::string& f : {held, planted, free})
        std::filesystem::create_directories(f);
    ASSERT_TRUE(std::filesystem::create_directory(InstanceLock::FolderLockFilePath(planted, kName)));
    InstanceLock other;
    ASSERT_EQ(other.AcquireInFolder(held, kName), InstanceLock::Result::Acquired);
    const struct {
        const char* name;
        std::string path;
        const char* said;
    } cases[] = {
        {"held by another copy", held, "別に起動しているゲームがセーブデータの保存先として使用中です"},
        {"a lock file that is a folder", planted, "ロックできませんでした"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const size_t boxesBefore = boxes.shown().size();
        bool stillOpen = false;
        Run("system", {[&] { Click(2, 1305); },
                       [&] { Type(2, 1307, c.path); },
                       [&] { Press(IDOK); },
                       [&] {
                           stillOpen = PropSheetCurrentPage(dialog->GetSheet()) == Page(2);
                       },
                       [&] { Press(IDCANCEL); }});
        EXPECT_TRUE(stillOpen);
        ASSERT_EQ(boxes.shown().size(), boxesBefore + 1);
        const std::string text = boxes.shown().back().text;
        EXPECT_NE(text.find(c.said), std::string::npos) << text;
        EXPECT_NE(text.find("\t" + c.path + "/"), std::string::npos) << text;
        EXPECT_EQ(SaveDest(), "<mygame>");
        EXPECT_EQ(Folder()->GetMode(), VeskSpecialFolder::kMyGames);
        EXPECT_FALSE(LockFreeIn(start)) << "the lock stays in the folder in force";
    }
    EXPECT_NE(boxes.shown().back().text.find("(Is a directory)"), std::string::npos);

    // A free folder: taken, and the lock goes with it.
    Run("system", {[&] { Click(2, 1305); }, [&] { Type(2, 1307, free); }, [&] { Press(IDOK); }});
    EXPECT_EQ(SaveDest(), free);
    EXPECT_FALSE(LockFreeIn(free));
    EXPECT_TRUE(LockFreeIn(start));

    // A standard folder another copy holds is refused in the same way.
    if (Folder()->SupportsSavedGames()) {
        const std::string savedGames = temp.File("data/Ondrel Soft/Zelvaran");
        std::filesystem::create_directories(savedGames);
        InstanceLock third;
        ASSERT_EQ(third.AcquireInFolder(savedGames, kName), InstanceLock::Result::Acquired);
        const size_t boxesBefore = boxes.shown().size();
        Run("system", {[&] { Click(2, 1304); }, [&] { Press(IDOK); }, [&] { Press(IDCANCEL); }});
        ASSERT_EQ(boxes.shown().size(), boxesBefore + 1);
        EXPECT_NE(boxes.shown().back().text.find("別に起動しているゲーム"), std::string::npos);
        EXPECT_EQ(SaveDest(), free);
        EXPECT_FALSE(LockFreeIn(free));
    }
}

// A move the settings file cannot record (its folder made read-only during
// play) is refused as a folder that cannot be used is: a box names the
// settings file and why, the sheet stays open, and the folder in force, its
// lock, the global save's path and the settings all stay as they were, so
// that the saves go on where the next start looks for them.
TEST_F(ConfigDialogTest, AMoveTheSettingsCannotRecordIsRefused)
{
    namespace fs = std::filesystem;
    const char kName[] = "ZelvaranTrialWeb_APP";
    fs::create_directories(temp.File("settings"));
    temp.Write("settings/config.cfg", "[config]\r\nsavedest=<mygame>\r\n");
    app->GetSettingsFile() = ConfigInfo(temp.File("settings/config.cfg"));
    ASSERT_EQ(Folder()->LockSaveFolder(kName), InstanceLock::Result::Acquired);
    const std::string start = Folder()->GetFolder();
    const std::string chosen = temp.File("chosen");
    fs::create_directories(chosen);
    const std::string globalSave = TreeString(root.Get(), "global_savedata/filename");
    auto readOnly = std::make_unique<ReadOnlyFolder>(temp.File("settings"));
    if (!readOnly->holds())
        GTEST_SKIP() << "no folder can be made read-only here";
    struct Case {
        const char* name;
        std::vector<std::function<void()>> choose;
        bool needsSavedGames;
    };
    const Case cases[] = {
        {"a folder typed", {[&] { Click(2, 1305); }, [&] { Type(2, 1307, chosen); }}, false},
        {"the saved-games folder", {[&] { Click(2, 1304); }}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.needsSavedGames && !Folder()->SupportsSavedGames())
            continue;
        const size_t boxesBefore = boxes.shown().size();
        bool stillOpen = false;
        std::vector<std::function<void()>> steps = c.choose;
        steps.push_back([&] { Press(IDOK); });
        steps.push_back([&] { stillOpen = PropSheetCurrentPage(dialog->GetSheet()) == Page(2); });
        steps.push_back([&] { Press(IDCANCEL); });
        Run("system", steps);
        EXPECT_TRUE(stillOpen);
        ASSERT_EQ(boxes.shown().size(), boxesBefore + 1);
        const std::string text = boxes.shown().back().text;
        EXPECT_NE(text.find("セーブデータの保存先を設定ファイルに書き込めませんでした。"), std::string::npos) << text;
        // The file, then why (the system's words: permission denied, or
        // not permitted where the folder is held by the file system).
        const std::string named = "\t" + temp.File("settings/config.cfg") + "\n\t(";
        const size_t why = text.find(named);
        ASSERT_NE(why, std::string::npos) << text;
        EXPECT_GT(text.size(), why + named.size() + 1);
        EXPECT_EQ(text.back(), ')');
        EXPECT_EQ(Folder()->GetMode(), VeskSpecialFolder::kMyGames);
        EXPECT_EQ(Folder()->GetFolder(), start);
        EXPECT_FALSE(LockFreeIn(start)) << "the lock stays in the folder in force";
        EXPECT_TRUE(LockFreeIn(chosen));
        EXPECT_EQ(TreeString(root.Get(), "global_savedata/filename"), globalSave);
        EXPECT_EQ(temp.Read("settings/config.cfg"), "[config]\r\nsavedest=<mygame>\r\n");
    }
    readOnly.reset();
    // Once the file can be written again, the same move is taken.
    Run("system", {[&] { Click(2, 1305); }, [&] { Type(2, 1307, chosen); }, [&] { Press(IDOK); }});
    EXPECT_EQ(SaveDest(), chosen);
    EXPECT_FALSE(LockFreeIn(chosen));
    EXPECT_TRUE(LockFreeIn(start));
}

// A move the sheet refuses while no lock is held (the folder in force
// could not be made at start, nor while the sheet is open) leaves that
// folder in force, and the one the lock is kept for: once it can be made,
// the next save takes its lock there. The folder the other copy holds keeps
// what it wrote.
TEST_F(ConfigDialogTest, ARefusedMoveWhileNothingIsHeldLeavesTheFolderInForceLocked)
{
    const char kName[] = "ZelvaranTrialWeb_APP";
    const std::string inForce = Folder()->GetFolder();
    const std::string inTheWay = inForce.substr(0, inForce.size() - 1);
    ASSERT_TRUE(FileRemoveTree(inForce.c_str()));
    ASSERT_TRUE(FileReplace(inTheWay.c_str(), "x", 1));
    ASSERT_EQ(Folder()->LockSaveFolder(kName), InstanceLock::Result::Failed);
    const std::string held = temp.File("held");
    std::filesystem::create_directories(held);
    temp.Write("held/gsave.dat", "the other copy's read marks");
    InstanceLock other;
    ASSERT_EQ(other.AcquireInFolder(held, kName), InstanceLock::Result::Acquired);

    const size_t boxesBefore = boxes.shown().size();
    Run("system", {[&] { Click(2, 1305); }, [&] { Type(2, 1307, held); }, [&] { Press(IDOK); },
                   [&] { Press(IDCANCEL); }});
    ASSERT_EQ(boxes.shown().size(), boxesBefore + 1);
    EXPECT_NE(boxes.shown().back().text.find("別に起動しているゲーム"), std::string::npos);
    EXPECT_EQ(SaveDest(), "<mygame>");
    EXPECT_EQ(Folder()->GetMode(), VeskSpecialFolder::kMyGames);
    EXPECT_EQ(Folder()->GetFolder(), inForce);

    ASSERT_TRUE(FileRemoveTree(inTheWay.c_str()));
    EXPECT_EQ(Folder()->GetPath("qsave01.sav"), inForce + "qsave01.sav");
    EXPECT_FALSE(LockFreeIn(inForce)) << "the folder in force is locked once it is made";
    EXPECT_EQ(temp.Read("held/gsave.dat"), "the other copy's read marks");
}

// A global save file as the game writes it: the tree sealed.
static void WriteGlobalSave(const std::string& path, IGCDBNode* tree)
{
    ref_ptr<VeskSealStream> seal(new VeskSealStream());
    tree->Save(seal.Get());
    ASSERT_NE(seal->SaveToFile(path.c_str()), 0);
}

// The tree of a global save file (empty when there is none to read).
static ref_ptr<IGCDBNode> ReadGlobalSave(const std::string& path)
{
    ref_ptr<IGCDBNode> tree = CreateCDBNode();
    ref_ptr<VeskSealStream> seal(new VeskSealStream());
    if (seal->LoadFile(path.c_str(), true)) {
        seal->Seek(0);
        tree->Load(seal.Get());
    }
    return tree;
}

// What a session or an earlier play leaves in a global save: a label's read
// mark and the hero's names.
static void Play(IGCDBNode* global, int32_t mark, const char* first, const char* last)
{
    SetTreeInt(global, "labels/t02_entory_trial_web", mark);
    SetTreeString(global, "namemod/last_enter/first", first);
    SetTreeString(global, "namemod/last_enter/last", last);
}

static std::string Played(IGCDBNode* global)
{
    return std::to_string(TreeInt(global, "labels/t02_entory_trial_web")) + " " +
           TreeString(global, "namemod/last_enter/first") + " " + TreeString(global, "namemod/last_enter/last");
}

// Every name in a folder with its bytes ("<folder>" for a folder).
static std::map<std::string, std::string> FilesIn(const std::string& folder)
{
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (entry.is_directory()) {
            files[entry.path().filename().string()] = "<folder>";
            continue;
        }
        std::ifstream in(entry.path(), std::ios::binary);
        files[entry.path().filename().string()] =
            std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return files;
}

// A custom folder the start-up left for the default one stays left when
// the sheet is confirmed unchanged, also once what kept it out is gone (its
// lock file, planted by another program, removed; the folder made, as a
// disk mounted after the start): no box, the sheet closes, the default
// folder stays in force with its lock, the setting stays as written, and
// the folder's own global save and suspended game are not touched (the
// session's global save went on in the default folder). The next start
// tries it again.
TEST_F(ConfigDialogTest, AFolderLeftAtStartStaysLeftWhenNothingChanged)
{
    const char kName[] = "ZelvaranTrialWeb_APP";
    const struct {
        const char* name;
        bool lockInTheWay;  // at start; else the folder was not there
        bool goneSinceStart; // what kept it out is gone when the sheet opens
    } cases[] = {
        {"its lock file in the way", true, false},
        {"its lock file removed since the start", true, true},
        {"not there at the start, made since", false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string left = temp.File(std::string("left-") + (c.lockInTheWay ? "lock" : "missing") +
                                           (c.goneSinceStart ? "-gone" : ""));
        std::filesystem::create_directories(left);
        // Another program's folder at the lock file's name.
        const std::string lockFile = InstanceLock::FolderLockFilePath(left, kName);
        if (c.lockInTheWay) {
            ASSERT_TRUE(std::filesystem::create_directory(lockFile));
        }
        app->GetSettingsFile().WriteValue("config/savedest", left);
        // As the start-up left it: the default folder in force, its lock
        // held; the custom path kept when the folder was there.
        if (c.lockInTheWay)
            Folder()->SetMode(VeskSpecialFolder::kCustom, left.c_str());
        Folder()->ChooseMode(VeskSpecialFolder::kMyGames, nullptr);
        ASSERT_EQ(Folder()->LockSaveFolder(kName), InstanceLock::Result::Acquired);
        const std::string inForce = Folder()->GetFolder();
        const std::string globalSave = inForce + "gsave.dat";
        SetTreeString(root.Get(), "global_savedata/filename", globalSave.c_str());
        // What the folder holds of its own play.
        ref_ptr<IGCDBNode> own = CreateCDBNode();
        Play(own.Get(), 7, "浜辺", "渚");
        ASSERT_NO_FATAL_FAILURE(WriteGlobalSave(left + "/gsave.dat", own.Get()));
        temp.Write(left + "/abort202401010000000.sav", "its suspended game");
        if (c.lockInTheWay && c.goneSinceStart)
            std::filesystem::remove(lockFile);
        const std::map<std::string, std::string> before = FilesIn(left);
        Play(player->GetGlobalNode(), 3, "砂浜", "波");

        const size_t boxesBefore = boxes.shown().size();
        bool stillOpen = false;
        Run("system", {[&] { Press(IDOK); },
                       [&] { stillOpen = dialog->GetSheet() != nullptr && IsWindow(dialog->GetSheet()); },
                       [&] {
                           if (stillOpen)
                               Press(IDCANCEL);
                       }});
        EXPECT_FALSE(stillOpen);
        EXPECT_EQ(boxes.shown().size(), boxesBefore);
        EXPECT_EQ(SaveDest(), left);
        EXPECT_EQ(Folder()->GetFolder(), inForce);
        EXPECT_FALSE(LockFreeIn(inForce));
        EXPECT_EQ(TreeString(root.Get(), "global_savedata/filename"), globalSave);
        EXPECT_EQ(Played(player->GetGlobalNode()), "3 砂浜 波");
        EXPECT_EQ(Played(ReadGlobalSave(globalSave).Get()), "3 砂浜 波");
        EXPECT_EQ(FilesIn(left), before) << "the folder left is not touched";
        if (c.goneSinceStart) {
            EXPECT_TRUE(LockFreeIn(left)) << "the next start can take it";
        }
    }
}

// A move through the sheet onto a folder that holds a global save of its
// own (a backup, an earlier install's folder): the session takes it as a
// start there would, before anything is written there, and the player is
// told once, in a box naming both folders. The folder's read marks and
// names stay (the settings the player confirmed in the sheet go with the
// session); the session's own stay in the global save of the folder it
// came from. The next start there reads the folder's.
TEST_F(ConfigDialogTest, AMoveOntoAFolderWithAGlobalSaveTakesItAndTellsThePlayer)
{
    namespace fs = std::filesystem;
    const char kName[] = "ZelvaranTrialWeb_APP";
    const std::string appName = "Zelvaran (Zelvaran Trial) Ondrel Soft";
    SetTreeString(root.Get(), "app/name", appName.c_str());
    SetTreeString(player->GetGlobalNode(), "app/name", appName.c_str());
    const std::string typed = temp.File("backup");
    const std::string savedGames = temp.File("data/Ondrel Soft/Zelvaran");
    struct Case {
        const char* name;
        std::string folder; // holding the global save
        std::vector<std::function<void()>> choose;
        bool needsSavedGames;
    };
    const Case cases[] = {
        {"a folder typed", typed, {[&] { Click(2, 1305); }, [&] { Type(2, 1307, typed); }}, false},
        {"a folder typed, applied before OK",
         typed,
         {[&] { Click(2, 1305); }, [&] { Type(2, 1307, typed); }, [&] { Press(ID_APPLY_NOW); }},
         false},
        {"the saved-games folder", savedGames, {[&] { Click(2, 1304); }}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.needsSavedGames && !Folder()->SupportsSavedGames())
            continue;
        // The session in its own folder, with its own play and settings.
        app->GetSettingsFile().WriteValue("config/savedest", "<mygame>");
        Folder()->ChooseMode(VeskSpecialFolder::kMyGames, nullptr);
        ASSERT_EQ(Folder()->LockSaveFolder(kName), InstanceLock::Result::Acquired);
        const std::string from = Folder()->GetFolder();
        SetTreeString(root.Get(), "global_savedata/filename", (from + "gsave.dat").c_str());
        Play(player->GetGlobalNode(), 3, "砂浜", "波");
        SetTreeInt(Config(), "sound/se", -2);
        fs::remove(from + "gsave.dat");
        // The folder's own.
        fs::remove_all(c.folder);
        fs::create_directories(c.folder);
        ref_ptr<IGCDBNode> own = CreateCDBNode();
        SetTreeString(own.Get(), "app/name", appName.c_str());
        Play(own.Get(), 7, "浜辺", "渚");
        SetTreeInt(own.Get(), "config/v2.0/sound/se", -9);
        ASSERT_NO_FATAL_FAILURE(WriteGlobalSave(c.folder + "/gsave.dat", own.Get()));

        const size_t boxesBefore = boxes.shown().size();
        std::string playedOnApply;
        // A setting changed in the same sheet.
        std::vector<std::function<void()>> steps = {[&] { ShowPageNow(3); }, [&] { Slide(3, 1402, -6, true); },
                                                    [&] { ShowPageNow(2); }};
        steps.insert(steps.end(), c.choose.begin(), c.choose.end());
        steps.push_back([&] { playedOnApply = Played(player->GetGlobalNode()); });
        steps.push_back([&] { Press(IDOK); });
        Run("system", steps);

        ASSERT_EQ(boxes.shown().size(), boxesBefore + 1);
        const ScriptedMessageBoxes::Shown& told = boxes.shown().back();
        EXPECT_EQ(told.caption, app->GetIdentity().caption);
        EXPECT_EQ(told.type, MB_OK | MB_ICONINFORMATION);
        EXPECT_NE(told.text.find("ゲームの記録（既読のテキスト、主人公の名前など）を読み込みました"), std::string::npos)
            << told.text;
        EXPECT_NE(told.text.find("\t" + c.folder + "/\n"), std::string::npos) << told.text;
        EXPECT_NE(told.text.find("これまでの記録は元のフォルダに残っています。\n\t" + WithSlashes(from)),
                  std::string::npos)
            << told.text;
        if (std::string(c.name).find("applied") != std::string::npos) {
            EXPECT_EQ(playedOnApply, "7 浜辺 渚") << "taken on the apply";
        }
        // The session goes on with the folder's play and its own settings.
        EXPECT_EQ(Played(player->GetGlobalNode()), "7 浜辺 渚");
        EXPECT_EQ(ConfigInt("sound/se"), -6);
        EXPECT_EQ(TreeString(root.Get(), "global_savedata/filename"), Folder()->GetPath("gsave.dat"));
        EXPECT_EQ(WithSlashes(Folder()->GetFolder()), c.folder + "/");
        // On disk: the folder's play in its global save, with the settings
        // confirmed; the session's in the folder it came from.
        ref_ptr<IGCDBNode> there = ReadGlobalSave(c.folder + "/gsave.dat");
        EXPECT_EQ(Played(there.Get()), "7 浜辺 渚");
        EXPECT_EQ(TreeInt(there.Get(), "config/v2.0/sound/se"), -6);
        EXPECT_EQ(Played(ReadGlobalSave(from + "gsave.dat").Get()), "3 砂浜 波");
        EXPECT_FALSE(LockFreeIn(c.folder));
        EXPECT_TRUE(LockFreeIn(from));
    }
}

// A move onto a folder whose global save cannot be taken whole (damaged,
// another application's, unreadable) is refused: a box names the file and
// why, the sheet stays open, nothing in that folder's files changes (no
// copy is made, nothing is written over it), and the session's folder,
// lock, global save and settings stay as they were.
TEST_F(ConfigDialogTest, AMoveOntoAFolderWhoseGlobalSaveCannotBeTakenIsRefused)
{
    namespace fs = std::filesystem;
    const char kName[] = "ZelvaranTrialWeb_APP";
    const std::string appName = "Zelvaran (Zelvaran Trial) Ondrel Soft";
    SetTreeString(root.Get(), "app/name", appName.c_str());
    SetTreeString(player->GetGlobalNode(), "app/name", appName.c_str());
    ASSERT_EQ(Folder()->LockSaveFolder(kName), InstanceLock::Result::Acquired);
    const std::string from = Folder()->GetFolder();
    SetTreeString(root.Get(), "global_savedata/filename", (from + "gsave.dat").c_str());
    Play(player->GetGlobalNode(), 3, "砂浜", "波");
    const std::string target = temp.File("target");
    enum class Kind { Damaged, OtherApplication, Unreadable };
    const struct {
        const char* name;
        Kind kind;
        const char* why;
    } cases[] = {
        {"damaged", Kind::Damaged, "(ファイルが壊れています)"},
        {"another application's", Kind::OtherApplication, "(このゲームのデータではありません)"},
        {"unreadable", Kind::Unreadable, "(ファイルを読み込めません)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(target);
        fs::create_directories(target);
        const std::string file = target + "/gsave.dat";
        if (c.kind == Kind::Damaged) {
            temp.Write("target/gsave.dat", "not a sealed tree");
        } else {
            ref_ptr<IGCDBNode> own = CreateCDBNode();
            SetTreeString(own.Get(), "app/name", "Another Game");
            Play(own.Get(), 7, "浜辺", "渚");
            ASSERT_NO_FATAL_FAILURE(WriteGlobalSave(file, own.Get()));
        }
        if (c.kind == Kind::Unreadable) {
            fs::permissions(file, fs::perms::none);
            if (std::ifstream(file).good()) {
                fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
                continue; // the superuser reads it all the same
            }
        }
        const std::map<std::string, std::string> before = FilesIn(target);
        const size_t boxesBefore = boxes.shown().size();
        bool stillOpen = false;
        Run("system", {[&] { Click(2, 1305); }, [&] { Type(2, 1307, target); }, [&] { Press(IDOK); },
                       [&] { stillOpen = PropSheetCurrentPage(dialog->GetSheet()) == Page(2); },
                       [&] { Press(IDCANCEL); }});
        EXPECT_TRUE(stillOpen);
        ASSERT_EQ(boxes.shown().size(), boxesBefore + 1);
        const std::string text = boxes.shown().back().text;
        EXPECT_NE(text.find("指定されたフォルダにあるゲームの記録を読み込めないため、保存先に指定できません。"),
                  std::string::npos)
            << text;
        EXPECT_NE(text.find("\t" + file + "\n\t" + c.why), std::string::npos) << text;
        fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
        std::map<std::string, std::string> after = FilesIn(target);
        after.erase(fs::path(InstanceLock::FolderLockFilePath(target, kName)).filename().string());
        EXPECT_EQ(after, before) << "nothing of the folder's changes";
        EXPECT_EQ(SaveDest(), "<mygame>");
        EXPECT_EQ(Folder()->GetFolder(), from);
        EXPECT_FALSE(LockFreeIn(from));
        EXPECT_TRUE(LockFreeIn(target));
        EXPECT_EQ(TreeString(root.Get(), "global_savedata/filename"), from + "gsave.dat");
        EXPECT_EQ(Played(player->GetGlobalNode()), "3 砂浜 波");
    }
}

TEST_F(ConfigDialogTest, ReadOnlyFolderIsRefused)
{
    const std::string locked = temp.File("locked");
    std::filesystem::create_directories(locked);
    namespace fs = std::filesystem;
    fs::permissions(locked, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    if (!(GetFileAttributesA(locked.c_str()) & FILE_ATTRIBUTE_READONLY)) {
        fs::permissions(locked, fs::perms::owner_write, fs::perm_options::add);
        GTEST_SKIP() << "this user writes where the permissions say no (the superuser)";
    }
    Run("system", {[&] { Click(2, 1305); }, [&] { Type(2, 1307, locked); }, [&] { Press(IDOK); },
                   [&] { Press(IDCANCEL); }});
    fs::permissions(locked, fs::perms::owner_write, fs::perm_options::add);
    EXPECT_EQ(SaveDest(), "<mygame>");
    ASSERT_FALSE(boxes.shown().empty());
}

TEST_F(ConfigDialogTest, AUsableFolderIsWrittenAndTheGlobalSaveFollows)
{
    const std::string chosen = temp.File("saves");
    std::filesystem::create_directories(chosen);
    Run("system", {[&] { Click(2, 1305); }, [&] { Type(2, 1307, chosen); }, [&] { Press(IDOK); }});
    EXPECT_TRUE(boxes.shown().empty());
    EXPECT_EQ(SaveDest(), chosen);
    EXPECT_EQ(Folder()->GetMode(), VeskSpecialFolder::kCustom);
    EXPECT_EQ(Folder()->GetCustomPath().rfind(chosen, 0), 0u);
    EXPECT_EQ(TreeString(root.Get(), "global_savedata/filename"), Folder()->GetPath("gsave.dat"));
}

TEST_F(ConfigDialogTest, ARadioChangesTheFolderAtOnceAndCancelTakesItBack)
{
    const std::string chosen = temp.File("saves");
    std::filesystem::create_directories(chosen);
    app->GetSettingsFile().WriteValue("config/savedest", chosen);
    Folder()->SetMode(VeskSpecialFolder::kCustom, chosen.c_str());
    const std::string customFolder = Folder()->GetPath("");
    int32_t modeWhileOpen = 0;
    std::string shownWhileOpen;
    bool editEnabled = true;
    Run("system", {[&] { Click(2, 1303); },
                   [&] {
                       modeWhileOpen = Folder()->GetMode();
                       shownWhileOpen = Text(2, 1307);
                       editEnabled = IsWindowEnabled(Item(2, 1307));
                   },
                   [&] { Press(IDCANCEL); }});
    EXPECT_EQ(modeWhileOpen, VeskSpecialFolder::kMyGames);
    EXPECT_NE(shownWhileOpen, customFolder);
    EXPECT_FALSE(editEnabled);
    // Nothing was applied: the folder and the settings file agree again.
    EXPECT_EQ(Folder()->GetMode(), VeskSpecialFolder::kCustom);
    EXPECT_EQ(Folder()->GetPath(""), customFolder);
    EXPECT_EQ(SaveDest(), chosen);
}

TEST_F(ConfigDialogTest, AnAppliedRadioStaysAfterCancel)
{
    if (!Folder()->SupportsSavedGames())
        GTEST_SKIP() << "no saved-games folder on this system version";
    Run("system", {[&] { Click(2, 1304); }, [&] { Press(ID_APPLY_NOW); }, [&] { Press(IDCANCEL); }});
    EXPECT_EQ(SaveDest(), "<savedgame>");
    EXPECT_EQ(Folder()->GetMode(), VeskSpecialFolder::kSavedGames);
}

// The limit is the longest path the system takes as the engine spells it
// (every byte escaped), an even number of bytes.
TEST_F(ConfigDialogTest, FolderTextIsCutToItsLimitOnACharacterBoundary)
{
    const size_t limit = kSaveFolderTextLimit;
    ASSERT_EQ(limit % 2, 0u);
    std::string kanaWide;
    for (size_t i = 0; i < limit / 2 + 20; ++i)
        kanaWide += "あ";
    std::string halfKana;
    for (size_t i = 0; i < limit + 40; ++i)
        halfKana += "ｱ";
    const struct {
        const char* name;
        std::string typed;
        size_t kept;
    } cases[] = {
        {"ascii", std::string(limit + 40, 'a'), limit},
        {"double-byte, even", kanaWide, limit},
        // 'a' then double-byte characters: the last byte a lead byte.
        {"double-byte, odd", "a" + kanaWide, limit - 1},
        // Single-byte katakana are whole characters at 0xB1.
        {"half-width katakana", halfKana, limit},
        {"short", std::string(limit, 'a'), limit},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CutSaveFolderText(c.typed), c.typed.substr(0, c.kept));
        std::string shown;
        Run("system", {[&] { Click(2, 1305); }, [&] { Type(2, 1307, c.typed); },
                       [&] { shown = Text(2, 1307); }, [&] { Press(IDCANCEL); }});
        EXPECT_EQ(shown, c.typed.substr(0, c.kept));
    }
}

TEST_F(ConfigDialogTest, OpenButtonsShowTheSaveAndCaptureFolders)
{
    std::vector<std::string> opened;
    SetShellOpenHookForTesting([&](const std::string& target) {
        opened.push_back(target);
        return true;
    });
    std::string shown;
    Run("system", {[&] { shown = Text(2, 1307); }, [&] { Click(2, 1308); }, [&] { Click(2, 1310); },
                   [&] { Press(IDCANCEL); }});
    ASSERT_EQ(opened.size(), 2u);
    // The hook sees folders on disk; the save folder ends in its separator.
    std::string saveFolder = Folder()->GetPath("");
    std::replace(saveFolder.begin(), saveFolder.end(), '\\', '/');
    EXPECT_EQ(std::filesystem::path(opened[0]), std::filesystem::path(saveFolder).parent_path());
    EXPECT_EQ(shown, WithSlashes(Folder()->GetPath("")));
    EXPECT_TRUE(std::filesystem::is_directory(opened[1]));
    EXPECT_NE(opened[1].find("screenshot"), std::string::npos);
}

// The box shows the folder as the disk names it; applying the page keeps
// the folder the player typed, as typed, unless the box was edited or a
// folder was chosen anew. A typed folder that the start-up refused (the
// default folder was taken instead) stays in the settings untouched and
// does not keep the sheet open.
TEST_F(ConfigDialogTest, TheTypedSaveFolderIsStoredUnchangedUnlessChanged)
{
    std::filesystem::create_directories(temp.File("Saves/Slot"));
    std::filesystem::create_directories(temp.File("other"));
    const std::string typed = temp.File("SAVES\\slot\\x\\..\\");
    const std::string other = temp.File("other");
    const std::string unusable = temp.File("none");
    SetFolderBrowserHookForTesting([&](FolderBrowserScript& script) {
        script.select(other);
        script.accept();
    });
    struct Case {
        const char* name;
        std::string dest; // in the settings file when the dialog opens
        std::vector<std::function<void()>> steps;
        std::string stored;
        std::string folder; // the save folder afterwards
    };
    const std::string shownTyped = temp.File("Saves/Slot/");
    const std::string typedFolder = temp.File("SAVES/slot/");
    const std::string myGames = WithSlashes(Folder()->GetPath(""));
    const Case cases[] = {
        {"OK", typed, {[&] { Press(IDOK); }}, typed, typedFolder},
        {"apply, then OK", typed, {[&] { Press(ID_APPLY_NOW); }, [&] { Press(IDOK); }}, typed, typedFolder},
        {"its radio button chosen again", typed, {[&] { Click(2, 1305); }, [&] { Press(IDOK); }}, typed, typedFolder},
        {"the box edited", typed, {[&] { Type(2, 1307, other); }, [&] { Press(IDOK); }}, other, other + "/"},
        {"a folder chosen anew", typed, {[&] { Click(2, 1306); }, [&] { Press(IDOK); }}, other, other + "/"},
        {"refused at start, OK", unusable, {[&] { Press(IDOK); }}, unusable, myGames},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        app->GetSettingsFile().WriteValue("config/savedest", c.dest);
        // As the start-up left it.
        Folder()->SetMode(VeskSpecialFolder::kMyGames, nullptr);
        if (IsUsableSaveFolder(c.dest))
            Folder()->SetMode(VeskSpecialFolder::kCustom, c.dest.c_str());
        const size_t boxesBefore = boxes.shown().size();
        std::string shown;
        std::vector<std::function<void()>> steps = {[&] { shown = Text(2, 1307); }};
        steps.insert(steps.end(), c.steps.begin(), c.steps.end());
        Run("system", steps);
        EXPECT_EQ(shown, c.dest == typed ? shownTyped : myGames);
        EXPECT_EQ(boxes.shown().size(), boxesBefore) << "nothing refused";
        EXPECT_EQ(SaveDest(), c.stored);
        EXPECT_EQ(WithSlashes(Folder()->GetPath("")), c.folder);
        EXPECT_EQ(TreeString(root.Get(), "global_savedata/filename"), Folder()->GetPath("gsave.dat"));
    }
}

// Folders whose names the code page cannot hold (or holds only as other
// characters), that end in 表 or ソ, hold backslashes or are long (past the
// box's old limit of 260 bytes as the engine spells them), typed into the
// box as the desktop hands typed text over or chosen in the browser: taken with no refusal, written to the settings
// file, and the same folder again when the next start reads the file back.
// The box shows the name as the desktop does; nothing is made beside the
// folder.
TEST_F(ConfigDialogTest, AFolderOfAnyNameIsTakenKeptAndShownAsTheDesktopShowsIt)
{
    const std::string base = temp.File("saves");
    std::filesystem::create_directories(base);
    std::string browsed;
    SetFolderBrowserHookForTesting([&](FolderBrowserScript& script) {
        script.select(browsed);
        script.accept();
    });
    for (const DesktopName& n : DesktopPaths()) {
        for (const bool typed : {true, false}) {
            // Typed text comes as UTF-8: a name that is not UTF-8 can
            // only be chosen.
            if (typed && !IsUtf8(n.bytes))
                continue;
            SCOPED_TRACE(std::string(n.name) + (typed ? ", typed" : ", chosen in the browser"));
            const std::string folder = base + "/" + n.bytes;
            std::filesystem::create_directories(folder);
            const std::string shown = Cp932ToShownUtf8(SystemNameToCp932(folder));
            app->GetSettingsFile().WriteValue("config/savedest", "<mygame>");
            Folder()->SetMode(VeskSpecialFolder::kMyGames, nullptr);
            browsed = folder;
            const size_t boxesBefore = boxes.shown().size();
            std::string inBox;
            Run("system", {[&] { Click(2, 1305); },
                           [&] {
                               if (typed) {
                                   EXPECT_TRUE(TypeIntoItemForTesting(Item(2, 1307), folder.c_str()));
                                   Settle();
                               } else {
                                   Click(2, 1306);
                               }
                           },
                           [&] { inBox = ShownItemTextForTesting(Item(2, 1307)); },
                           [&] { Press(IDOK); }});
            EXPECT_EQ(inBox, shown);
            EXPECT_EQ(boxes.shown().size(), boxesBefore) << "nothing refused";
            EXPECT_EQ(Cp932ToSystemName(SaveDest()), folder);
            EXPECT_EQ(FileResolvePath(Folder()->GetPath("").c_str()), folder);
            EXPECT_EQ(FileResolvePath(TreeString(root.Get(), "global_savedata/filename").c_str()),
                      folder + "/gsave.dat");

            // The next start takes the folder the settings file names, as
            // the start-up does; the box shows it again, and OK keeps it.
            const std::string dest = SaveDest();
            Folder()->SetMode(VeskSpecialFolder::kMyGames, nullptr);
            ASSERT_TRUE(IsUsableSaveFolder(dest));
            Folder()->SetMode(VeskSpecialFolder::kCustom, dest.c_str());
            std::string atInit;
            Run("system", {[&] { atInit = ShownItemTextForTesting(Item(2, 1307)); }, [&] { Press(IDOK); }});
            EXPECT_EQ(atInit, shown + "/");
            EXPECT_EQ(SaveDest(), dest);
            EXPECT_EQ(FileResolvePath(Folder()->GetPath("").c_str()), folder);
            EXPECT_EQ(boxes.shown().size(), boxesBefore) << "nothing refused";
        }
    }
    size_t made = 0;
    for (const auto& entry : std::filesystem::directory_iterator(base))
        made += entry.is_directory();
    EXPECT_EQ(made, DesktopPaths().size()) << "one folder a name, none beside it";
}

// A folder that is not there, typed with a name the code page lacks: the
// refusal names it as the desktop would.
TEST_F(ConfigDialogTest, ARefusedFolderIsNamedAsTheDesktopShowsIt)
{
    const std::string missing = temp.File(DesktopUtf8(u8"Spielstände"));
    Run("system", {[&] { Click(2, 1305); },
                   [&] {
                       TypeIntoItemForTesting(Item(2, 1307), missing.c_str());
                       Settle();
                   },
                   [&] { Press(IDOK); }, [&] { Press(IDCANCEL); }});
    ASSERT_EQ(boxes.shown().size(), 1u);
    const std::string text = Cp932ToShownUtf8(boxes.shown().back().text);
    EXPECT_EQ(text.substr(text.size() - missing.size() - 1), "\t" + missing);
    EXPECT_EQ(SaveDest(), "<mygame>");
}

TEST_F(ConfigDialogTest, FolderBrowserRefusesUnusableFoldersAndFillsTheText)
{
    const std::string ram = temp.File("ram");
    const std::string good = temp.File("good");
    std::filesystem::create_directories(ram);
    std::filesystem::create_directories(good);
    SetMountsForTesting({{"/", "ext4", false}, {ram, "tmpfs", false}});
    bool okForRam = true;
    bool okForGood = false;
    SetFolderBrowserHookForTesting([&](FolderBrowserScript& script) {
        script.select(ram);
        okForRam = script.okEnabled();
        script.select(good);
        okForGood = script.okEnabled();
        script.accept();
    });
    std::string shown;
    Run("system", {[&] { Click(2, 1305); }, [&] { Click(2, 1306); }, [&] { shown = Text(2, 1307); },
                   [&] { Press(IDCANCEL); }});
    EXPECT_FALSE(okForRam);
    EXPECT_TRUE(okForGood);
    EXPECT_EQ(std::filesystem::path(shown), std::filesystem::path(good));
}

// A choice whose path is longer than any the system takes (here 1,400
// Korean letters: 4,200 bytes, 8,400 as the engine spells them) is not
// lost without a word: a box names it and the box of the sheet keeps its
// text.
TEST_F(ConfigDialogTest, FolderBrowserTellsAChoiceTooLongForAnyPath)
{
    std::string tooLong = temp.path().string();
    while (tooLong.size() < 4200)
        tooLong += "/" + DesktopKorean(80);
    SetFolderBrowserHookForTesting([&](FolderBrowserScript& script) {
        script.select(tooLong);
        script.accept();
    });
    std::string before;
    std::string after;
    const size_t boxesBefore = boxes.shown().size();
    Run("system", {[&] { Click(2, 1305); }, [&] { before = Text(2, 1307); }, [&] { Click(2, 1306); },
                   [&] { after = Text(2, 1307); }, [&] { Press(IDCANCEL); }});
    EXPECT_EQ(after, before);
    ASSERT_EQ(boxes.shown().size(), boxesBefore + 1);
    const std::string box = Cp932ToShownUtf8(boxes.shown().back().text);
    EXPECT_NE(box.find(DesktopKorean(80)), std::string::npos) << box;
}

TEST_F(ConfigDialogTest, EndOfTrackPlaysTheTestSounds)
{
    ScopedManualClock clock;
    const struct {
        const char* name;
        int id;
        int64_t tick;
        const char* voice; // null: the chime
    } cases[] = {
        {"sound effects", 1402, 0, nullptr},
        {"voice, step 0", 1403, 0, "voice/sys_title_t.wav"},
        {"voice, step 4", 1403, 57 * 4 + 56, "voice/sys_etc_b.wav"},
        {"voice, step 11", 1403, 57 * 11, "voice/sys_etc_k.wav"},
        {"first heroine", 1411, 0, "voice/sys_title_t.wav"},
        {"third heroine", 1413, 0, "voice/sys_title_h.wav"},
        {"others, step 5", 1414, 57 * 5, "voice/sys_etc_k.wav"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        se->played.clear();
        voices->calls.clear();
        Run("sound", {[&] {
                          clock.clock().SetNanoseconds(c.tick * 1'000'000);
                          Slide(3, c.id, -3, true);
                      },
                      [&] { Press(IDCANCEL); }});
        if (c.voice == nullptr) {
            EXPECT_EQ(se->played, (std::vector<std::string>{"se/21_chime_md.wav"}));
            continue;
        }
        EXPECT_TRUE(se->played.empty());
        EXPECT_NE(std::find(voices->calls.begin(), voices->calls.end(), std::string("play ") + c.voice),
                  voices->calls.end());
    }
}

TEST_F(ConfigDialogTest, MovingWithoutReleasePlaysNothing)
{
    Run("sound", {[&] { Slide(3, 1402, -3, false); Slide(3, 1403, -3, false); Slide(3, 1400, -3, true); },
                  [&] { Press(IDCANCEL); }});
    EXPECT_TRUE(se->played.empty());
    EXPECT_TRUE(voices->calls.empty());
}

namespace {

// A director whose text window is the game's, counting the text-style
// set-ups it is asked for.
class TextWindowDirector final : public VeskScDirector {
public:
    VeskScTextWindow* GetTextWindow() override { return window.Get(); }
    HRESULT SetupTextStyles() override
    {
        ++styleSetups;
        return S_OK;
    }
    ref_ptr<AVG_TextWindow> window{new AVG_TextWindow(nullptr)};
    int32_t styleSetups = 0;
};

} // namespace

TEST_F(ConfigDialogTest, TextSettingsReachTheGameTextWindowAtOnce)
{
    ref_ptr<TextWindowDirector> director(new TextWindowDirector());
    VeskScenarioTestAccess::Director(*player) = ref_ptr<IGScDirector>(director.Get());
    IGFontMaker* maker = VeskIfSingleton<IGFontMaker>::Get(INSTID_FontMakerFirst);
    maker->GetFontList()->GetOrCreateNode("fontlist/Zeta");
    SetTreeInt(Config(), "view/textwindow_alpha", 200);
    int alphaAfterSlide = -1;
    int32_t setupsAfterAlpha = -1;
    int32_t setupsAfterSize = -1;
    int32_t setupsAfterFont = -1;
    Run(nullptr, {[&] {
                      Slide(0, 1103, 96, false);
                      alphaAfterSlide = director->window->GetFrame()->GetAlpha();
                      setupsAfterAlpha = director->styleSetups;
                      Slide(0, 1105, 2, false);
                      setupsAfterSize = director->styleSetups;
                      const std::vector<std::string> faces = ValuesOf(0, 1104);
                      const auto zeta = std::find(faces.begin(), faces.end(), "Zeta");
                      Choose(0, 1104, int(zeta - faces.begin()));
                      setupsAfterFont = director->styleSetups;
                  },
                  [&] { Press(IDOK); }});
    maker->GetFontList()->DeleteNode("fontlist/Zeta");
    VeskScenarioTestAccess::Director(*player).Release();
    // The window's alpha follows at once; only the font settings redo the
    // text styles.
    EXPECT_EQ(alphaAfterSlide, 96);
    EXPECT_EQ(setupsAfterAlpha, 0);
    EXPECT_EQ(setupsAfterSize, 1);
    EXPECT_EQ(setupsAfterFont, 2);
    EXPECT_EQ(ConfigString("view/textfont"), "Zeta");
    EXPECT_EQ(ConfigInt("view/textsize_adj"), 2);
}
