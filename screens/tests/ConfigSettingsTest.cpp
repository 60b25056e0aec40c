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

// Looks up a list control on a configuration page. It gives null when the page for the key is not
// open or the control with that id is not a list. Keys 0 to 3 are the pages the kStart tables
// below name: view, control, system and sound.
AVGCCComboBox* ListOf(int32_t key, int32_t id)
{
    AVGConfigPropPage* page = AVGConfigPropPage::FindPage(key);
    // The dynamic_cast turns a control of another kind into null, so a wrong id in a case reads as
    // an empty list instead of crashing.
    return page != nullptr ? dynamic_cast<AVGCCComboBox*>(page->FindControl(id)) : nullptr;
}

// The values a list offers, in its order.
std::vector<std::string> ValuesOf(int32_t key, int32_t id)
{
    // Stays empty when ListOf finds no list, so a comparison with the expected entries fails with
    // a readable difference.
    std::vector<std::string> values;
    if (AVGCCComboBox* list = ListOf(key, id)) {
        for (int32_t i = 0; i < list->GetCount(); ++i)
            values.push_back(list->GetItemValue(i));
    }
    return values;
}

// Only BST_CHECKED counts as checked; any other state of the button reads as unchecked.
bool Checked(HWND page, int id)
{
    return SendDlgItemMessageA(page, id, BM_GETCHECK, 0, 0) == BST_CHECKED;
}

} // namespace

// Each list is read while the dialog is open, an entry is chosen, and the setting is read back
// before Cancel. This shows that choosing writes at once and that Cancel restores the value from
// before.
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
        // Index of the entry that should be selected for the setting before; -1 where no entry
        // matches, as for "unknown" on the middle button.
        int shown;
        // Index into values of the entry to choose; the written setting must be values[chosen].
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
    // Names the page Run opens first for each key, so the page holding the list exists when the
    // first step runs.
    static const char* const kStart[4] = {"view", "control", "system", "sound"};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.id) + " " + c.before);
        // Written before the dialog opens, so the page's set-up reads it.
        SetTreeString(Config(), c.setting, c.before);
        std::vector<std::string> values;
        // -2 is neither a valid index nor the -1 of "no selection". If it stays -2, the step never
        // ran.
        int shown = -2;
        std::string written;
        // The steps run in order while the dialog is open. The first reads the list, chooses and
        // reads the setting back in one go, so the written value is seen before Cancel restores
        // it.
        Run(kStart[c.key], {[&] {
                                values = ValuesOf(c.key, c.id);
                                shown = Selection(c.key, c.id);
                                Choose(c.key, c.id, c.chosen);
                                written = ConfigString(c.setting);
                            },
                            [&] { Press(IDCANCEL); }});
        EXPECT_EQ(values, c.values);
        EXPECT_EQ(shown, c.shown);
        // The chosen index picks the expected value; for example, index 5 on the right button
        // gives "mute_switch".
        EXPECT_EQ(written, c.values[size_t(c.chosen)]);
        // Cancelled: the setting is back.
        EXPECT_EQ(ConfigString(c.setting), c.before);
    }
}

// Every switch is opened once with its on-value, once with its off-value and once with "Enable".
// The last differs from "enable" only in case and matches neither value of message_skip, so it
// shows that the match is exact.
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
        // Each before-value gets its own dialog run, and the setting is written fresh each time.
        for (const char* before : {c.on, c.off, "Enable"}) {
            SCOPED_TRACE(before);
            SetTreeString(Config(), c.setting, before);
            bool checked = false;
            std::string afterClick;
            // Only keys 1 and 3 appear in these cases, so the start page is either control or
            // sound.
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
            // After OK the setting still holds what the click wrote.
            EXPECT_EQ(ConfigString(c.setting), afterClick);
        }
    }
}

// Each slider's range, step and position are read from the control itself. It is then moved
// without a release, and the setting is read while the dialog is still open.
TEST_F(ConfigDialogTest, SlidersTakeTheTableRangeAndWriteWhileMoving)
{
    const struct {
        int32_t key;
        int id;
        const char* setting;
        int min;
        int max;
        // Expected line size; the page size is checked against the same number, so both steps
        // match.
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
        // Read before OK, so it shows the write made while the slider is moving, not one made on
        // closing.
        int32_t whileMoving = 0;
        Run(kStart[c.key], {[&] {
                                HWND item = Item(c.key, c.id);
                                min = int(SendMessageA(item, TBM_GETRANGEMIN, 0, 0));
                                max = int(SendMessageA(item, TBM_GETRANGEMAX, 0, 0));
                                line = int(SendMessageA(item, TBM_GETLINESIZE, 0, 0));
                                page = int(SendMessageA(item, TBM_GETPAGESIZE, 0, 0));
                                pos = int(SendMessageA(item, TBM_GETPOS, 0, 0));
                                // The last argument false moves the thumb without a release; the
                                // sound tests below pass true to end the track.
                                Slide(c.key, c.id, c.moved, false);
                                whileMoving = ConfigInt(c.setting);
                            },
                            [&] { Press(IDOK); }});
        EXPECT_EQ(min, c.min);
        EXPECT_EQ(max, c.max);
        EXPECT_EQ(line, c.line);
        EXPECT_EQ(page, c.line);
        // The starting position equals the setting written before the run, so the page read it at
        // set-up.
        EXPECT_EQ(pos, c.before);
        EXPECT_EQ(whileMoving, c.moved);
        EXPECT_EQ(ConfigInt(c.setting), c.moved);
    }
}

// The three heroine sliders write under "sound/name/" followed by each speaker's key, and not
// under a shared name.
TEST_F(ConfigDialogTest, HeroineSlidersUseTheirSpeakerKeys)
{
    const char* const names[3] = {kHeroineA, kHeroineB, kHeroineC};
    Run("sound", {[&] {
                      Slide(3, 1411, -1, false);
                      Slide(3, 1412, -2, false);
                      Slide(3, 1413, -3, false);
                  },
                  [&] { Press(IDOK); }});
    // Slider i was moved to -1 - i: 1411 to -1, 1412 to -2 and 1413 to -3.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(ConfigInt(("sound/name/" + std::string(names[i])).c_str()), -1 - i) << i;
}

// The display starts full screen at 16 bits, a mode the screen list does not offer, and Apply and
// then OK are pressed with nothing changed.
TEST_F(ConfigDialogTest, ScreenModeFull16ShowsNothingAndApplyChangesNothing)
{
    display->fullScreen = true;
    display->depth = 16;
    // A null start page opens the dialog on its default page.
    Run(nullptr, {[&] { Press(ID_APPLY_NOW); }, [&] { Press(IDOK); }});
    // BackupConfig recorded the display's 16-bit mode; the list has no entry
    // for it, and nothing asked the display for another mode.
    EXPECT_EQ(ConfigString("view/screen"), "full16");
    // Apply with no change made no mode request to the display.
    EXPECT_TRUE(display->requests.empty());
}

// Choosing full screen and pressing Apply changes the display at once; Cancel then restores the
// window mode when the dialog closes.
TEST_F(ConfigDialogTest, FullScreenByApplyAndBackByCancel)
{
    std::vector<std::string> afterApply;
    HWND parent = nullptr;
    Run(nullptr, {[&] {
                      // The list's change enables Apply through the page's parent.
                      parent = GetParent(Page(0)) == dialog->GetSheet() ? dialog->GetSheet() : nullptr;
                      // Entry 1 of the screen list is "full32".
                      Choose(0, 1100, 1);
                  },
                  [&] { Press(ID_APPLY_NOW); },
                  [&] {
                      // Copied before Cancel, so it holds only what Apply asked for.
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
    // The font maker singleton holds the tree the dialog reads its font list from.
    IGFontMaker* maker = VeskIfSingleton<IGFontMaker>::Get(INSTID_FontMakerFirst);
    ASSERT_NE(maker, nullptr);
    // Faces are child nodes of "fontlist"; the test adds its own beside any already there.
    IGCDBNode* list = maker->GetFontList()->GetOrCreateNode("fontlist");
    // Added out of order. In CP932 bytes: "Zeta" 5A, "b" 62, "ＭＳ ゴシック"
    // 82 6C, "あ" 82 A0, "漢" 8A BF, "ｱ" B1.
    const std::vector<std::string> mine = {"ｱ", "あ", "b", "漢", "ＭＳ ゴシック", "Zeta"};
    // Added in an order that is neither byte order nor this source's order, so a list that merely
    // kept insertion order would fail.
    for (const std::string& face : mine)
        list->GetOrCreateNode(face.c_str());
    // The setting names one of the added faces, so the selection can be checked by value.
    SetTreeString(Config(), "view/textfont", "あ");
    std::vector<std::string> values;
    std::string selected;
    Run(nullptr, {[&] {
                      values = ValuesOf(0, 1104);
                      // The value at the selected index, not the index, because system faces may
                      // come first.
                      selected = ListOf(0, 1104)->GetItemValue(Selection(0, 1104));
                  },
                  [&] { Press(IDCANCEL); }});
    // The added faces are removed before the checks, so a failed expectation cannot leave them for
    // later tests.
    for (const std::string& face : mine)
        list->DeleteNode(face.c_str());
    // The list also holds faces from the system, so only the added ones are compared for order.
    std::vector<std::string> ours;
    for (const std::string& v : values) {
        if (std::find(mine.begin(), mine.end(), v) != mine.end())
            ours.push_back(v);
    }
    EXPECT_EQ(ours, (std::vector<std::string>{"Zeta", "b", "ＭＳ ゴシック", "あ", "漢", "ｱ"}));
    EXPECT_TRUE(std::is_sorted(values.begin(), values.end()));
    EXPECT_EQ(selected, "あ");
}

// The radio buttons, the browse button, the text box and the saved-games button follow what the
// settings file records under "config/savedest".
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
        // None recorded (the start could not write its choice): the
        // standard folder the start put in force.
        {"", 1303, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dest);
        // Written before each run, so the system page's set-up reads it.
        app->GetSettingsFile().WriteValue("config/savedest", c.dest);
        int checked = 0;
        bool browse = false, edit = false, savedGames = false;
        std::string shown;
        Run("system", {[&] {
                           // Counts the checked buttons among 1303 to 1305: 0 when none is
                           // checked, the id when exactly one is, and -1 when a second one is also
                           // checked.
                           for (int id = 1303; id <= 1305; ++id) {
                               if (Checked(Page(2), id))
                                   checked = checked == 0 ? id : -1;
                           }
                           // Browse (1306) and the folder text (1307) are enabled only for the
                           // custom folder, as the expectations below require.
                           browse = IsWindowEnabled(Item(2, 1306));
                           edit = IsWindowEnabled(Item(2, 1307));
                           // The saved-games button's state must match whether the folder object
                           // supports that folder.
                           savedGames = IsWindowEnabled(Item(2, 1304));
                           shown = Text(2, 1307);
                       },
                       [&] { Press(IDCANCEL); }});
        EXPECT_EQ(checked, c.checked);
        EXPECT_EQ(browse, c.browseEnabled);
        EXPECT_EQ(edit, c.browseEnabled);
        EXPECT_EQ(savedGames, Folder()->SupportsSavedGames());
        // The box shows the folder in force with forward slashes, and no backslash is left in it.
        EXPECT_EQ(shown, WithSlashes(Folder()->GetPath("")));
        EXPECT_EQ(shown.find('\\'), std::string::npos);
    }
}

// The folder text shows the names as the disk holds them, whatever case and separators the
// settings file uses, both at set-up and after its radio button is clicked again.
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
        // Puts the folder object in the mode the start-up would choose for that settings value.
        if (c.dest == "<mygame>")
            Folder()->SetMode(VeskSpecialFolder::kMyGames, nullptr);
        else
            Folder()->SetMode(VeskSpecialFolder::kCustom, c.dest.c_str());
        std::string atInit;
        std::string afterRadio;
        // The box is read at set-up, then again after its radio button is clicked, to show that
        // the click does not change the text.
        Run("system", {[&] { atInit = Text(2, 1307); },
                       [&] { Click(2, c.radio); },
                       [&] { afterRadio = Text(2, 1307); },
                       [&] { Press(IDCANCEL); }});
        EXPECT_EQ(atInit, c.shown);
        EXPECT_EQ(afterRadio, c.shown) << "shown again when its radio button is chosen";
    }
}

// Each unusable folder typed on the system page is refused with a box on OK. The sheet stays open,
// the setting and the global save name are unchanged, and after Cancel the folder is the default
// one.
TEST_F(ConfigDialogTest, UnusableFoldersAreRefusedAndLaterControlsNotApplied)
{
    const std::string removable = temp.File("stick");
    const std::string ram = temp.File("ram");
    const std::string fixed = temp.File("disk");
    for (const std::string& f : {removable, ram, fixed})
        std::filesystem::create_directories(f);
    // The root is a fixed disk; one folder is mounted as a removable vfat drive and another as
    // tmpfs, so both can be refused by drive type.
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
        // Boxes are counted from here, so each case checks that its run adds exactly one.
        const size_t boxesBefore = boxes.shown().size();
        bool stillOpen = false;
        std::vector<std::string> events;
        Run("system", {[&] { Click(2, 1305); },
                       [&] { Type(2, 1307, c.path); },
                       [&] { TakeEvents(); Press(IDOK); },
                       [&] {
                           // Still on the system page after OK means the refusal kept the sheet
                           // open.
                           stillOpen = PropSheetCurrentPage(dialog->GetSheet()) == Page(2);
                           events = TakeEvents();
                       },
                       [&] { Press(IDCANCEL); }});
        EXPECT_TRUE(stillOpen);
        ASSERT_EQ(boxes.shown().size(), boxesBefore + 1);
        const std::string text = boxes.shown().back().text;
        EXPECT_NE(text.find("セーブデータの保存先フォルダの指定が無効"), std::string::npos);
        // The box text ends in a tab followed by the refused text exactly as typed.
        EXPECT_EQ(text.substr(text.size() - c.path.size() - 1), "\t" + c.path);
        // The refusal stopped the page at 1305.
        EXPECT_NE(std::find(events.begin(), events.end(), "1305:3"), events.end());
        EXPECT_EQ(std::find(events.begin(), events.end(), "1307:3"), events.end());
        EXPECT_EQ(SaveDest(), "<mygame>");
        // The global save file's name is unchanged, so nothing was moved to the refused folder.
        EXPECT_EQ(TreeString(root.Get(), "global_savedata/filename"), before);
        // Cancelled: the folder is where the settings file says.
        EXPECT_EQ(Folder()->GetMode(), VeskSpecialFolder::kMyGames);
    }
}

TEST_F(ConfigDialogTest, ReadOnlyFolderIsRefused)
{
    const std::string locked = temp.File("locked");
    std::filesystem::create_directories(locked);
    namespace fs = std::filesystem;
    // Removes every write bit from the folder.
    fs::permissions(locked, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    // Where the platform layer still reports the folder as writable, as for the superuser, the
    // owner's write bit is restored before skipping, so the temporary folder can be removed.
    if (!(GetFileAttributesA(locked.c_str()) & FILE_ATTRIBUTE_READONLY)) {
        fs::permissions(locked, fs::perms::owner_write, fs::perm_options::add);
        GTEST_SKIP() << "this user writes where the permissions say no (the superuser)";
    }
    Run("system", {[&] { Click(2, 1305); }, [&] { Type(2, 1307, locked); }, [&] { Press(IDOK); },
                   [&] { Press(IDCANCEL); }});
    // Restored before the checks, so a failed ASSERT cannot leave a folder the cleanup cannot
    // empty.
    fs::permissions(locked, fs::perms::owner_write, fs::perm_options::add);
    EXPECT_EQ(SaveDest(), "<mygame>");
    // At least one box was shown for the refusal; its wording is checked in the test above.
    ASSERT_FALSE(boxes.shown().empty());
}

// A usable custom folder typed and confirmed with OK shows no box. It is stored as typed, the
// folder object switches to custom mode, and the global save file moves into it.
TEST_F(ConfigDialogTest, AUsableFolderIsWrittenAndTheGlobalSaveFollows)
{
    const std::string chosen = temp.File("saves");
    std::filesystem::create_directories(chosen);
    Run("system", {[&] { Click(2, 1305); }, [&] { Type(2, 1307, chosen); }, [&] { Press(IDOK); }});
    EXPECT_TRUE(boxes.shown().empty());
    EXPECT_EQ(SaveDest(), chosen);
    EXPECT_EQ(Folder()->GetMode(), VeskSpecialFolder::kCustom);
    // rfind from position 0 tests that the custom path starts with the chosen folder.
    EXPECT_EQ(Folder()->GetCustomPath().rfind(chosen, 0), 0u);
    // The global save file name follows the new folder at once.
    EXPECT_EQ(TreeString(root.Get(), "global_savedata/filename"), Folder()->GetPath("gsave.dat"));
}

// Clicking a standard-folder radio button switches the folder object while the dialog is open,
// shows that folder and disables the text box. Cancel restores the custom folder and the settings
// file.
TEST_F(ConfigDialogTest, ARadioChangesTheFolderAtOnceAndCancelTakesItBack)
{
    const std::string chosen = temp.File("saves");
    std::filesystem::create_directories(chosen);
    app->GetSettingsFile().WriteValue("config/savedest", chosen);
    Folder()->SetMode(VeskSpecialFolder::kCustom, chosen.c_str());
    // Taken before the run to compare against after Cancel.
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
    // The box no longer shows the custom folder while the dialog is open.
    EXPECT_NE(shownWhileOpen, customFolder);
    EXPECT_FALSE(editEnabled);
    // Nothing was applied: the folder and the settings file agree again.
    EXPECT_EQ(Folder()->GetMode(), VeskSpecialFolder::kCustom);
    EXPECT_EQ(Folder()->GetPath(""), customFolder);
    EXPECT_EQ(SaveDest(), chosen);
}

// Apply makes the saved-games choice final, so a later Cancel does not undo it.
TEST_F(ConfigDialogTest, AnAppliedRadioStaysAfterCancel)
{
    // Without a saved-games folder the 1304 button is disabled, as the radio test above checks, so
    // it cannot be chosen.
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
    // Even, so a cut at the limit falls between two double-byte characters when all the bytes come
    // in pairs.
    ASSERT_EQ(limit % 2, 0u);
    std::string kanaWide;
    // limit / 2 + 20 double-byte characters run 40 bytes past the limit.
    for (size_t i = 0; i < limit / 2 + 20; ++i)
        kanaWide += "あ";
    std::string halfKana;
    // limit + 40 single-byte katakana, none of which is a lead byte.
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
        // The cut is checked directly and then again through typing into the box, which must give
        // the same text.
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
    // The hook records each target and reports success, so no folder window opens.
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
    // The save path ends in a separator, so parent_path only drops the empty last step. For
    // example, "/a/b/" becomes "/a/b", the folder itself.
    EXPECT_EQ(std::filesystem::path(opened[0]), std::filesystem::path(saveFolder).parent_path());
    EXPECT_EQ(shown, WithSlashes(Folder()->GetPath("")));
    EXPECT_TRUE(std::filesystem::is_directory(opened[1]));
    // The second button opens an existing folder whose path contains "screenshot".
    EXPECT_NE(opened[1].find("screenshot"), std::string::npos);
}

// The box shows the folder as the disk names it; applying the page keeps
// the folder the player typed, as typed, unless the box was edited or a
// folder was chosen anew. A typed folder that the start-up refused (the
// default folder was taken instead) stays in the settings untouched and
// does not keep the sheet open.
TEST_F(ConfigDialogTest, TheTypedSaveFolderIsStoredUnchangedUnlessChanged)
{
    // "Saves/Slot" exists, so the typed "SAVES\slot\x\..\" names it through another case,
    // backslashes and a step that is undone.
    std::filesystem::create_directories(temp.File("Saves/Slot"));
    std::filesystem::create_directories(temp.File("other"));
    const std::string typed = temp.File("SAVES\\slot\\x\\..\\");
    const std::string other = temp.File("other");
    const std::string unusable = temp.File("none");
    // Every browse in this test chooses "other" and accepts it.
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
    // The folder in force keeps the typed case and has the backslashes and the "x\.." step
    // settled, while the box shows the disk's case.
    const std::string typedFolder = temp.File("SAVES/slot/");
    const std::string myGames = WithSlashes(Folder()->GetPath(""));
    // Only a box edit or a new choice in the browser stores "other"; OK, Apply or clicking the
    // radio button again keeps the typed text. The refused case keeps its text while the default
    // folder stays in force.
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
        // The box is read first, before the case's own steps run.
        std::vector<std::function<void()>> steps = {[&] { shown = Text(2, 1307); }};
        steps.insert(steps.end(), c.steps.begin(), c.steps.end());
        Run("system", steps);
        // The unusable case shows the default folder, which the start-up put in force.
        EXPECT_EQ(shown, c.dest == typed ? shownTyped : myGames);
        // No case shows a box, not even the one whose folder was refused at start-up.
        EXPECT_EQ(boxes.shown().size(), boxesBefore) << "nothing refused";
        EXPECT_EQ(SaveDest(), c.stored);
        EXPECT_EQ(WithSlashes(Folder()->GetPath("")), c.folder);
        // Whatever the case, the global save file lies in the folder in force.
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
    // Every desktop name is made as a folder under "saves" and then typed or chosen.
    const std::string base = temp.File("saves");
    std::filesystem::create_directories(base);
    std::string browsed;
    // The hook reads browsed when the browse button is pressed, so setting it before each run
    // picks that case's folder.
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
            // The expected box text: the name on disk turned into the engine's spelling and back
            // into shown UTF-8.
            const std::string shown = Cp932ToShownUtf8(SystemNameToCp932(folder));
            // Each pass starts from the default folder, in the file and in the folder object.
            app->GetSettingsFile().WriteValue("config/savedest", "<mygame>");
            Folder()->SetMode(VeskSpecialFolder::kMyGames, nullptr);
            browsed = folder;
            const size_t boxesBefore = boxes.shown().size();
            std::string inBox;
            Run("system", {[&] { Click(2, 1305); },
                           [&] {
                               if (typed) {
                                   // Typed as the desktop hands text over, then Settle lets the
                                   // box handle it before the next step.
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
            // The stored text maps back to the same bytes on disk.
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
            // At the next start the box shows the same name with a separator at the end.
            EXPECT_EQ(atInit, shown + "/");
            EXPECT_EQ(SaveDest(), dest);
            EXPECT_EQ(FileResolvePath(Folder()->GetPath("").c_str()), folder);
            EXPECT_EQ(boxes.shown().size(), boxesBefore) << "nothing refused";
        }
    }
    // Only folders are counted; one per name means that neither typing nor browsing made an extra
    // folder beside it.
    size_t made = 0;
    for (const auto& entry : std::filesystem::directory_iterator(base))
        made += entry.is_directory();
    EXPECT_EQ(made, DesktopPaths().size()) << "one folder a name, none beside it";
}

// A folder that is not there, typed with a name the code page lacks: the
// refusal names it as the desktop would.
TEST_F(ConfigDialogTest, ARefusedFolderIsNamedAsTheDesktopShowsIt)
{
    // A missing folder whose name has a letter the code page lacks; typing it is refused on OK.
    const std::string missing = temp.File(DesktopUtf8(u8"Spielstände"));
    Run("system", {[&] { Click(2, 1305); },
                   [&] {
                       TypeIntoItemForTesting(Item(2, 1307), missing.c_str());
                       Settle();
                   },
                   [&] { Press(IDOK); }, [&] { Press(IDCANCEL); }});
    // The fixture starts with no boxes, so exactly one means a single refusal.
    ASSERT_EQ(boxes.shown().size(), 1u);
    const std::string text = Cp932ToShownUtf8(boxes.shown().back().text);
    // The box, turned back into shown UTF-8, ends with a tab and the name as typed.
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
    // Each flag starts at the opposite of its expected value, so a hook that never ran fails both
    // checks.
    bool okForRam = true;
    bool okForGood = false;
    // The browser's OK is read for each selection before accepting the last one.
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
    // Compared as std::filesystem::path values, after the box filled in the chosen folder.
    EXPECT_EQ(std::filesystem::path(shown), std::filesystem::path(good));
}

// A choice whose path is longer than any the system takes (here 1,400
// Korean letters: 4,200 bytes, 8,400 as the engine spells them) is not
// lost without a word: a box names it and the box of the sheet keeps its
// text.
TEST_F(ConfigDialogTest, FolderBrowserTellsAChoiceTooLongForAnyPath)
{
    // 80-letter Korean segments are added until the path reaches 4,200 bytes.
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
    // The box is read after the radio click and again after browsing; Cancel then closes the
    // dialog.
    Run("system", {[&] { Click(2, 1305); }, [&] { before = Text(2, 1307); }, [&] { Click(2, 1306); },
                   [&] { after = Text(2, 1307); }, [&] { Press(IDCANCEL); }});
    // The box keeps its text when the choice is refused.
    EXPECT_EQ(after, before);
    ASSERT_EQ(boxes.shown().size(), boxesBefore + 1);
    const std::string box = Cp932ToShownUtf8(boxes.shown().back().text);
    // The box names the too-long choice, so its Korean segment appears in it.
    EXPECT_NE(box.find(DesktopKorean(80)), std::string::npos) << box;
}

TEST_F(ConfigDialogTest, EndOfTrackPlaysTheTestSounds)
{
    // The manual clock fixes the time each case plays at, which picks the voice.
    ScopedManualClock clock;
    const struct {
        const char* name;
        int id;
        // In milliseconds; the steps are 57 apart here, so 57 * 4 + 56 = 284 is the last tick
        // still in step 4, one before step 5 begins at 285.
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
        // The fakes are cleared per case, so each checks only what its own release played.
        se->played.clear();
        voices->calls.clear();
        Run("sound", {[&] {
                          // Milliseconds to nanoseconds: 285 becomes 285,000,000.
                          clock.clock().SetNanoseconds(c.tick * 1'000'000);
                          // The last argument true ends the track, which is what plays the test
                          // sound.
                          Slide(3, c.id, -3, true);
                      },
                      [&] { Press(IDCANCEL); }});
        // The sound-effect slider plays its chime and no voice.
        if (c.voice == nullptr) {
            EXPECT_EQ(se->played, (std::vector<std::string>{"se/21_chime_md.wav"}));
            continue;
        }
        // A voice slider plays no sound effect, only its voice.
        EXPECT_TRUE(se->played.empty());
        EXPECT_NE(std::find(voices->calls.begin(), voices->calls.end(), std::string("play ") + c.voice),
                  voices->calls.end());
    }
}

TEST_F(ConfigDialogTest, MovingWithoutReleasePlaysNothing)
{
    // Two test-sound sliders moved without release, then the master slider released: no slider
    // here plays anything.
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
    // Returns the game's own text window, so the dialog's changes reach the object the game draws.
    VeskScTextWindow* GetTextWindow() override { return window.Get(); }
    // Counts the calls instead of building styles, and reports success.
    HRESULT SetupTextStyles() override
    {
        ++styleSetups;
        return S_OK;
    }
    // A text window made with a null argument and held by ref_ptr for the director's life.
    ref_ptr<AVG_TextWindow> window{new AVG_TextWindow(nullptr)};
    int32_t styleSetups = 0;
};

} // namespace

TEST_F(ConfigDialogTest, TextSettingsReachTheGameTextWindowAtOnce)
{
    // Installs the counting director in the player for this test; it is released before the
    // checks.
    ref_ptr<TextWindowDirector> director(new TextWindowDirector());
    VeskScenarioTestAccess::Director(*player) = ref_ptr<IGScDirector>(director.Get());
    IGFontMaker* maker = VeskIfSingleton<IGFontMaker>::Get(INSTID_FontMakerFirst);
    // A face named "Zeta" is added so it can be chosen; it is removed after the run.
    maker->GetFontList()->GetOrCreateNode("fontlist/Zeta");
    SetTreeInt(Config(), "view/textwindow_alpha", 200);
    // Each value starts at -1, so a step that never ran fails its check.
    int alphaAfterSlide = -1;
    int32_t setupsAfterAlpha = -1;
    int32_t setupsAfterSize = -1;
    int32_t setupsAfterFont = -1;
    Run(nullptr, {[&] {
                      Slide(0, 1103, 96, false);
                      // Read straight from the window's frame, so the alpha reaches it while the
                      // slider moves.
                      alphaAfterSlide = director->window->GetFrame()->GetAlpha();
                      setupsAfterAlpha = director->styleSetups;
                      Slide(0, 1105, 2, false);
                      setupsAfterSize = director->styleSetups;
                      // The index of "Zeta" in the font list, which holds other faces too.
                      const std::vector<std::string> faces = ValuesOf(0, 1104);
                      const auto zeta = std::find(faces.begin(), faces.end(), "Zeta");
                      Choose(0, 1104, int(zeta - faces.begin()));
                      setupsAfterFont = director->styleSetups;
                  },
                  [&] { Press(IDOK); }});
    // Cleans up the font and the director before the checks, so a failed ASSERT leaves neither
    // behind.
    maker->GetFontList()->DeleteNode("fontlist/Zeta");
    VeskScenarioTestAccess::Director(*player).Release();
    // The window's alpha follows at once; only the font settings redo the
    // text styles.
    EXPECT_EQ(alphaAfterSlide, 96);
    // The alpha change redid no text styles; the size change and the font change each redid them
    // once.
    EXPECT_EQ(setupsAfterAlpha, 0);
    EXPECT_EQ(setupsAfterSize, 1);
    EXPECT_EQ(setupsAfterFont, 2);
    EXPECT_EQ(ConfigString("view/textfont"), "Zeta");
    EXPECT_EQ(ConfigInt("view/textsize_adj"), 2);
}
