/*
 * Builds the game window's menu bar as a tree of slash-separated item paths and keeps it in step
 * with the game: UpdateMenuState enables and checks items from the mode and from the scenario
 * player's trees, and BuildQuickSlotMenus rebuilds the quick save and load submenus from the save
 * files' write times. The handlers either post a named request to the scenario player or act
 * directly on the display, the main window or the config tree. Attach builds the whole menu once,
 * and each Show that changes the visibility refreshes the quick slots and the states. SetState
 * clears the cached slot times, so the next refresh rebuilds the submenus even if no file changed.
 */
#include "screens/AVGMenubar.h"

#include <cstdio>

#include "game/GameProduct.h"
#include "game/GameRules.h"
#include "game/GameScenarioPlayer.h"
#include "game/GameUiSeams.h"
#include "graphics/IGDisplay.h"
#include "kernel/VeskCallback.h"
#include "kernel/VeskIfSingleton.h"
#include "kernel/VeskInstanceGuids.h"
#include "platform/FileTimes.h"
#include "platform/MessageBox.h"
#include "platform/Shell.h"
#include "platform/Sync.h"
#include "platform/Window.h"
#include "scenario/IGScPlayer.h"
#include "screens/MenubarSaveFiles.h"
#include "storage/IGCDBNode.h"

namespace {

constexpr char kNewGame[] = "ファイル(&F)\\新規ゲーム(&N)";
constexpr char kSuspend[] = "ファイル(&F)\\ゲーム中断(&B)";
constexpr char kFileSeparator[] = "ファイル(&F)\\--------";
constexpr char kSave[] = "ファイル(&F)\\セーブ(&S)...";
constexpr char kLoad[] = "ファイル(&F)\\ロード(&L)...";
constexpr char kQuickSaveMenu[] = "ファイル(&F)\\クイックセーブ(&Q)";
constexpr char kQuickLoadMenu[] = "ファイル(&F)\\クイックロード(&O)";
constexpr char kConfig[] = "ファイル(&F)\\設定(&C)...";
constexpr char kCapture[] = "ファイル(&F)\\スクリーンキャプチャ(&P)\tPrintScreen";
constexpr char kExit[] = "ファイル(&F)\\終了(&X)";
constexpr char kGameMenu[] = "ゲーム(&G)";
constexpr char kAutoPlay[] = "ゲーム(&G)\\オートプレイ(&A)\tP";
constexpr char kGameSeparator[] = "ゲーム(&G)\\--------";
constexpr char kSkip[] = "ゲーム(&G)\\スキップ開始(&S)\tTab";
constexpr char kLastAutoSave[] = "ゲーム(&G)\\最後のオートセーブまで戻る(&B)";
constexpr char kTextLog[] = "ゲーム(&G)\\テキストログ表示(&L)";
constexpr char kScreenModeMenu[] = "表示(&V)\\画面モード(&M)";
constexpr char kWindowed[] = "表示(&V)\\画面モード(&M)\\ウィンドウ(&W)";
constexpr char kFullScreen[] = "表示(&V)\\画面モード(&M)\\フルクスリーン(&F)";
constexpr char kScreenModeSeparator[] = "表示(&V)\\画面モード(&M)\\--------";
constexpr char kFitWindow[] = "表示(&V)\\画面モード(&M)\\画面等倍";
constexpr char kViewSeparator[] = "表示(&V)\\--------";
constexpr char kHideWindow[] = "表示(&V)\\テキストウィンドウ消去(&H)\tSPACE";
constexpr char kMute[] = "サウンド(&S)\\消音(&M)";
constexpr char kVolume[] = "サウンド(&S)\\音量調節(&C)...";
constexpr char kAbout[] = "ヘルプ(&H)\\バージョン情報(&A)...";
constexpr char kProductPage[] = "ヘルプ(&H)\\製品サイトへ(&S)";

// Item kinds passed to AddItem; the two radio kinds are used for the screen mode items and the fit
// item.
constexpr int32_t kCommand = 1;
constexpr int32_t kSeparator = 0x20;
constexpr int32_t kRadioFirst = 7;
constexpr int32_t kRadioLast = 0xB;
// Every item starts enabled and unchecked; UpdateMenuState then sets the real state.
constexpr int32_t kFreshStatus = MenuItemEnabled | MenuItemUnchecked;

// Quick slots are numbered 1 to 10; the arrays below have kQuickSlots + 1 entries so a slot number
// is its own index, and index 0 stays unused.
constexpr int32_t kQuickSlots = 10;

using Handler = void (AVGMenubar::*)(uint32_t, IGCDBNode*);

// A Long of a tree read without creating it; 0 when missing or not a Long.
int32_t LongAt(IGCDBNode* tree, const char* path)
{
    // A null tree also gives 0, so callers can pass RootTree and the others without checking for a
    // player.
    IGCDBData* item = tree != nullptr ? tree->GetData(path) : nullptr;
    if (item == nullptr || item->GetType() != CDB_TYPE_LONG)
        return 0;
    return static_cast<IGCDBDataLong*>(item)->Get();
}

IGCDBNode* RootTree(IGScPlayer* player)
{
    return player != nullptr ? player->GetRootNode() : nullptr;
}

IGCDBNode* GameTree(IGScPlayer* player)
{
    return player != nullptr ? player->GetGameNode() : nullptr;
}

IGCDBNode* ConfigTree(IGScPlayer* player)
{
    return player != nullptr ? player->GetConfigNode() : nullptr;
}

// With no scenario player, the request is dropped without notice.
void Post(const char* name, const char* parameter)
{
    if (IGScPlayer* player = GetScenarioPlayer())
        player->PostRequest(name, parameter);
}

HWND MainWindow()
{
    IGWindow* window = VeskIfSingleton<IGWindow>::Get(INSTID_MainWindow);
    return window != nullptr ? window->GetHandle() : nullptr;
}

IGDisplay* Display()
{
    return VeskIfSingleton<IGDisplay>::Get(INSTID_Display);
}

// A zero FILETIME stands for "no time" throughout: a missing or unreadable file.
bool IsZero(const FILETIME& t)
{
    return t.dwLowDateTime == 0 && t.dwHighDateTime == 0;
}

bool SameTime(const FILETIME& a, const FILETIME& b)
{
    return a.dwLowDateTime == b.dwLowDateTime && a.dwHighDateTime == b.dwHighDateTime;
}

// The file's last write time in local time, read through a handle opened
// for reading; zero when it cannot be opened.
FILETIME LocalWriteTime(const std::string& path)
{
    // If the file cannot be opened or its time cannot be read, the result stays zero, which
    // FormatStamp then rejects.
    FILETIME local{0, 0};
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return local;
    FILETIME written{0, 0};
    if (GetFileTime(file, nullptr, nullptr, &written))
        FileTimeToLocalFileTime(&written, &local);
    CloseHandle(file);
    return local;
}

// " [yyyy/mm/dd hh:mm:ss]" of a local time; false when it does not convert.
bool FormatStamp(const FILETIME& local, char* out, size_t size)
{
    SYSTEMTIME t{};
    if (IsZero(local) || !FileTimeToSystemTime(&local, &t))
        return false;
    // Each field is zero-padded, so hour 9 prints as "09"; a buffer that is too small cuts the
    // text short.
    std::snprintf(out, size, "[%04d/%02d/%02d %02d:%02d:%02d]", t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute,
                  t.wSecond);
    return true;
}

// The suspend and auto save times are converted to local time here, while quick slot times are
// already local from LocalWriteTime.
bool FormatUtcStamp(const FILETIME& utc, char* out, size_t size)
{
    FILETIME local{0, 0};
    if (IsZero(utc) || !FileTimeToLocalFileTime(&utc, &local))
        return false;
    return FormatStamp(local, out, size);
}

std::string Caption(int32_t slot, const char* stamp, const char* key)
{
    char text[128];
    // %2d pads the slot number, so slot 1 gives "no. 1" and slot 10 gives "no.10"; key is a
    // shortcut text such as "\tF1", or empty.
    std::snprintf(text, sizeof text, "no.%2d    %s%s", int(slot), stamp, key);
    return text;
}

// The dialog at once: outside a running game the request would find no
// handler.
void OpenConfigDialog(const char* page)
{
    const GameUiSeams& seams = GetGameUiSeams();
    // With no dialog runner set, the menu item does nothing.
    if (seams.runConfigDialog)
        seams.runConfigDialog(page);
}

} // namespace

AVGMenubar::AVGMenubar() = default;

AVGMenubar::~AVGMenubar() = default;

void AVGMenubar::SetState(int32_t state)
{
    m_mode = state;
    // Emptying the cache makes the next BuildQuickSlotMenus start with changed = true, so it
    // rebuilds whatever the files' times are.
    m_slotTimes.clear();
    UpdateMenuState();
}

void AVGMenubar::Attach(IGWindow* window)
{
    VeskMenubar::Attach(window);
    BuildMenu();
}

bool AVGMenubar::Show(bool show, HWND window)
{
    // Only a show that actually changed the visibility refreshes the quick slots and item states;
    // hiding, or showing again, does nothing more.
    const bool changed = VeskMenubar::Show(show, window);
    if (show && changed) {
        BuildQuickSlotMenus();
        UpdateMenuState();
    }
    return changed;
}

void AVGMenubar::BuildMenu()
{
    const auto command = [this](const char* path, Handler handler, uint32_t parameter = 0,
                                int32_t kind = kCommand) {
        // Each item gets a member callback bound to this menubar, plus the parameter its handler
        // receives as its first argument.
        AddItem(nullptr, path, kind, kFreshStatus, MakeMemberCallback(handler, this).Get(), parameter);
    };
    const auto separator = [this](const char* path) {
        AddItem(nullptr, path, kSeparator, kFreshStatus, nullptr, 0);
    };
    command(kNewGame, &AVGMenubar::OnNewGame);
    command(kSuspend, &AVGMenubar::OnSuspendGame);
    separator(kFileSeparator);
    command(kSave, &AVGMenubar::OnSave);
    command(kLoad, &AVGMenubar::OnLoad);
    separator(kFileSeparator);
    // The quick save and load submenus sit in the File menu between separators; on this first
    // build the cache is normally empty, so they are filled.
    BuildQuickSlotMenus();
    separator(kFileSeparator);
    command(kConfig, &AVGMenubar::OnConfig);
    separator(kFileSeparator);
    command(kCapture, &AVGMenubar::OnCapture);
    separator(kFileSeparator);
    command(kExit, &AVGMenubar::OnExit);
    command(kAutoPlay, &AVGMenubar::OnAutoPlay);
    separator(kGameSeparator);
    command(kSkip, &AVGMenubar::OnSkip);
    command(kLastAutoSave, &AVGMenubar::OnLoadLastAutoSave);
    separator(kGameSeparator);
    command(kTextLog, &AVGMenubar::OnTextLog);
    // Windowed and full screen share one handler; parameter 0 or 1 chooses the mode.
    command(kWindowed, &AVGMenubar::OnScreenMode, 0, kRadioFirst);
    command(kFullScreen, &AVGMenubar::OnScreenMode, 1, kRadioLast);
    separator(kScreenModeSeparator);
    command(kFitWindow, &AVGMenubar::OnFitWindow, 0, kRadioLast);
    separator(kViewSeparator);
    command(kHideWindow, &AVGMenubar::OnHideWindow);
    command(kMute, &AVGMenubar::OnMute);
    command(kVolume, &AVGMenubar::OnVolume);
    command(kAbout, &AVGMenubar::OnAbout);
    command(kProductPage, &AVGMenubar::OnProductSite);
}

void AVGMenubar::SetItemEnabled(const std::string& path, bool enable)
{
    IGCDBNode* item = FindItem(nullptr, path);
    if (item == nullptr)
        return;
    const int32_t status = GetItemStatus(item);
    // Clears the opposite flag and sets the wanted one: Enabled|Unchecked with enable false
    // becomes Disabled|Unchecked. The item is written only when the status changes, and a path
    // that is not found is ignored.
    const int32_t wanted = enable ? (status & ~MenuItemDisabled) | MenuItemEnabled
                                  : (status & ~MenuItemEnabled) | MenuItemDisabled;
    if (wanted != status)
        SetItemState(item, wanted);
}

void AVGMenubar::SetItemChecked(const std::string& path, bool check)
{
    IGCDBNode* item = FindItem(nullptr, path);
    if (item == nullptr)
        return;
    const int32_t status = GetItemStatus(item);
    const int32_t wanted = check ? (status & ~MenuItemUnchecked) | MenuItemChecked
                                 : (status & ~MenuItemChecked) | MenuItemUnchecked;
    if (wanted != status)
        SetItemState(item, wanted);
}

void AVGMenubar::UpdateMenuState()
{
    // Traced through the flags: only mode 4 gives inGame; modes 4 and 6 give playing (3 and 5 fall
    // under b); mode 0 disables nearly everything. Config and volume are enabled in every mode
    // except 0, 1, 3 and 5.
    const int32_t state = GetMode();
    const bool n = state == 0;
    const bool b = state == 1 || state == 3 || state == 5;
    const bool g = state >= 3 && state <= 6;
    const bool r = state == 5 || state == 6;
    const bool inGame = !n && g && !b && !r;
    const bool playing = !n && g && !b;

    SetItemEnabled(kNewGame, inGame);
    SetItemEnabled(kSuspend, playing);
    for (const char* path : {kSave, kLoad, kQuickSaveMenu, kQuickLoadMenu})
        SetItemEnabled(path, inGame);
    SetItemEnabled(kConfig, !n && !b);
    SetItemEnabled(kCapture, !n);
    SetItemEnabled(kExit, !n);
    SetItemEnabled(kGameMenu, playing);
    // Enabled whenever an auto save exists, whatever the mode, though its parent Game menu follows
    // playing.
    SetItemEnabled(kLastAutoSave, !LastAutoSaveFileName(nullptr).empty());
    SetItemEnabled(kScreenModeMenu, !n);
    SetItemEnabled(kHideWindow, playing);

    bool fullScreen = false;
    int32_t displayWidth = 0;
    IGDisplay* display = Display();
    if (display != nullptr) {
        int width = 0;
        int height = 0;
        int depth = 0;
        display->GetMode(&width, &height, &depth, &fullScreen);
        displayWidth = width;
    }
    RECT client{0, 0, 0, 0};
    HWND main = MainWindow();
    if (main != nullptr)
        GetClientRect(main, &client);
    // Offered only in a window whose client width differs from the display width: with a display
    // 800 wide and a client 800 wide, it is disabled.
    SetItemEnabled(kFitWindow,
                   display != nullptr && main != nullptr && !fullScreen && client.right - client.left != displayWidth);
    SetItemEnabled(kMute, !n);
    SetItemEnabled(kVolume, !n && !b);
    SetItemEnabled(kAbout, !n);
    SetItemEnabled(kProductPage, !n);

    IGScPlayer* player = GetScenarioPlayer();
    // Each check needs the value to be exactly 1; a missing value reads as 0 and leaves the item
    // unchecked.
    SetItemChecked(kAutoPlay, LongAt(RootTree(player), "avg/auto_play/state") == 1);
    SetItemChecked(kSkip, LongAt(RootTree(player), "avg/skip_to_menu/state") == 1);
    SetItemChecked(kTextLog, LongAt(GameTree(player), "system/history/active") == 1);
    SetItemChecked(kWindowed, !fullScreen);
    SetItemChecked(kFullScreen, fullScreen);
    SetItemChecked(kHideWindow, LongAt(RootTree(player), "avg/window_hide/state") == 1);
    SetItemChecked(kMute, LongAt(ConfigTree(player), "sound/mute") == 1);
}

void AVGMenubar::BuildQuickSlotMenus()
{
    // The submenus are rebuilt when the cache is empty or when any recorded time differs from the
    // one stored for its key.
    bool changed = m_slotTimes.empty();
    const auto note = [this, &changed](int32_t key, const FILETIME& time) {
        auto it = m_slotTimes.find(key);
        const FILETIME before = it != m_slotTimes.end() ? it->second : FILETIME{0, 0};
        if (!SameTime(before, time))
            changed = true;
        m_slotTimes[key] = time;
    };
    std::string paths[kQuickSlots + 1];
    for (int32_t slot = 1; slot <= kQuickSlots; ++slot) {
        paths[slot] = MenubarSavePath(QuickSaveFileName(slot));
        note(slot, LocalWriteTime(paths[slot]));
    }
    // A save that has gone counts as a change too (its time becomes zero).
    FILETIME suspendTime{0, 0};
    const std::string suspend = SuspendSaveFileName(&suspendTime);
    // A suspend save that has gone records a zero time, which differs from its old time and so
    // forces a rebuild.
    note(kSuspendKey, suspend.empty() ? FILETIME{0, 0} : suspendTime);
    const std::string unreadableSuspend = UnreadableSuspendSaveFileName();
    // The unreadable suspend save is tracked by name, since it has no time to compare.
    if (unreadableSuspend != m_unreadableSuspend)
        changed = true;
    m_unreadableSuspend = unreadableSuspend;
    FILETIME autoTime{0, 0};
    const std::string lastAuto = LastAutoSaveFileName(&autoTime);
    note(kLastAutoSaveKey, lastAuto.empty() ? FILETIME{0, 0} : autoTime);
    // When nothing changed, the existing submenus stay and m_rebuild is left as it was.
    if (!changed)
        return;

    IGScPlayer* player = GetScenarioPlayer();
    // The quicksave node is created under the root tree when missing; without a player, no exist
    // flags are written.
    IGCDBNode* quick = player != nullptr && player->GetRootNode() != nullptr
                           ? player->GetRootNode()->GetOrCreateNode("savedata/quicksave")
                           : nullptr;
    enum class Slot { Missing, Usable, Unusable };
    Slot kinds[kQuickSlots + 1];
    char stamps[kQuickSlots + 1][64];
    bool there[kQuickSlots + 1];
    for (int32_t slot = 1; slot <= kQuickSlots; ++slot) {
        const DWORD attributes = GetFileAttributesA(paths[slot].c_str());
        stamps[slot][0] = '\0';
        // A read-only file loads, and a quick save replaces it, as any
        // other; one this account cannot read has no time to show (it
        // cannot be opened) and is listed as unusable.
        there[slot] = IsQuickSaveThere(attributes);
        // Missing: no attributes at all. Usable: the file counts as there and its time formats.
        // Unusable: every other case, such as a file whose time could not be read.
        if (attributes == INVALID_FILE_ATTRIBUTES)
            kinds[slot] = Slot::Missing;
        else if (there[slot] && FormatStamp(m_slotTimes[slot], stamps[slot], sizeof stamps[slot]))
            kinds[slot] = Slot::Usable;
        else
            kinds[slot] = Slot::Unusable;
    }

    IGCDBNode* saveMenu = GetSubmenu(nullptr, kQuickSaveMenu);
    ClearItems(saveMenu);
    for (int32_t slot = 1; slot <= kQuickSlots; ++slot) {
        char key[48];
        std::snprintf(key, sizeof key, "%d/exist", int(slot));
        // As the text window's quick-load button sets it: a quick save is
        // there, its load told when it fails, whatever the caption shows.
        if (quick != nullptr)
            quick->GetOrCreateLong(key)->Set(there[slot] ? 1 : 0);
        // Only slot 1 shows a shortcut: F1 in the save menu and F5 in the load menu.
        const char* shortcut = slot == 1 ? "\tF1" : "";
        switch (kinds[slot]) {
        case Slot::Missing:
            AddItem(saveMenu, Caption(slot, "[データなし]", shortcut), kCommand, kFreshStatus,
                    MakeMemberCallback(&AVGMenubar::OnQuickSave, this).Get(), uint32_t(slot));
            break;
        case Slot::Usable:
            AddItem(saveMenu, Caption(slot, stamps[slot], shortcut), kCommand, kFreshStatus,
                    MakeMemberCallback(&AVGMenubar::OnQuickSave, this).Get(), uint32_t(slot));
            break;
        case Slot::Unusable:
            // Unusable slots have no callback and stay disabled; UpdateMenuState changes only the
            // two submenus' own items, not these.
            AddItem(saveMenu, Caption(slot, "[使用不可]", ""), kCommand, MenuItemDisabled | MenuItemUnchecked,
                    nullptr, 0);
            break;
        }
    }

    IGCDBNode* loadMenu = GetSubmenu(nullptr, kQuickLoadMenu);
    ClearItems(loadMenu);
    for (int32_t slot = 1; slot <= kQuickSlots; ++slot) {
        const int32_t disabled = MenuItemDisabled | MenuItemUnchecked;
        switch (kinds[slot]) {
        case Slot::Missing:
            AddItem(loadMenu, Caption(slot, "[データなし]", ""), kCommand, disabled, nullptr, 0);
            break;
        case Slot::Usable:
            AddItem(loadMenu, Caption(slot, stamps[slot], slot == 1 ? "\tF5" : ""), kCommand, kFreshStatus,
                    MakeMemberCallback(&AVGMenubar::OnQuickLoad, this).Get(), uint32_t(slot));
            break;
        case Slot::Unusable:
            AddItem(loadMenu, Caption(slot, "[使用不可]", ""), kCommand, disabled, nullptr, 0);
            break;
        }
    }

    // The names are references to suspend and lastAuto, which live until the function returns.
    const struct {
        const std::string& name;
        int32_t key;
        const char* label;
    } specials[] = {{suspend, kSuspendKey, "<中断したゲーム(&A)>    "},
                    {lastAuto, kLastAutoSaveKey, "<最新のオートセーブ(&B)>    "}};
    for (const auto& special : specials) {
        char stamp[64];
        // An entry is offered only when its file name is known and its UTC time converts to a
        // stamp.
        const bool offered = !special.name.empty() && FormatUtcStamp(m_slotTimes[special.key], stamp, sizeof stamp);
        if (offered)
            AddItem(loadMenu, std::string(special.label) + stamp, kCommand, kFreshStatus,
                    MakeMemberCallback(&AVGMenubar::OnQuickLoadSpecial, this).Get(), uint32_t(special.key));
        // A suspend save of the player's that cannot be read is there all
        // the same: told as a quick slot that cannot be used is, after the
        // suspended game (without its access key, which stays that game's),
        // or in its place when there is none.
        if (special.key == kSuspendKey && !unreadableSuspend.empty())
            AddItem(loadMenu, std::string(offered ? "<中断したゲーム>    " : special.label) + "[使用不可]", kCommand,
                    MenuItemDisabled | MenuItemUnchecked, nullptr, 0);
        else if (!offered)
            AddItem(loadMenu, std::string(special.label) + "[データなし]", kCommand,
                    MenuItemDisabled | MenuItemUnchecked, nullptr, 0);
    }
    // Set only when the submenus were actually rebuilt.
    m_rebuild = true;
}

void AVGMenubar::OnNewGame(uint32_t, IGCDBNode*)
{
    IGScPlayer* player = GetScenarioPlayer();
    if (player == nullptr)
        return;
    if (!AskGameYesNo("現在のゲームを中断して新たにゲームを開始します。\nよろしいですか？"))
        return;
    // The abort data is saved and the exit code set before the request is posted, so both are in
    // place when the game returns.
    player->SaveAbortData();
    if (IGCDBNode* root = player->GetRootNode())
        root->GetOrCreateString("exit/code")->Set("@@_Abort_for_Newgame_");
    player->PostRequest("return", "newgame");
}

void AVGMenubar::OnSuspendGame(uint32_t, IGCDBNode*)
{
    IGScPlayer* player = GetScenarioPlayer();
    if (player == nullptr)
        return;
    // While the %memory% flag is 1, the question differs and no abort data is saved before
    // returning.
    const bool replay = player->GetFlag("%memory%") == 1;
    if (!AskGameYesNo(replay ? "回想を終了します。\nよろしいですか？"
                             : "現在のゲームを中断してタイトル画面へ戻ります。\nよろしいですか？"))
        return;
    if (!replay)
        player->SaveAbortData();
    player->PostRequest("return", "abort");
}

void AVGMenubar::OnSave(uint32_t, IGCDBNode*)
{
    Post("save", nullptr);
}

void AVGMenubar::OnLoad(uint32_t, IGCDBNode*)
{
    Post("load", nullptr);
}

void AVGMenubar::OnConfig(uint32_t, IGCDBNode*)
{
    const int32_t state = GetMode();
    // In modes 4 and 6 the running game handles the request; in any other mode the dialog opens at
    // once, and the volume item opens it on its "sound" page.
    if (state == 4 || state == 6)
        Post("config", nullptr);
    else
        OpenConfigDialog(nullptr);
}

void AVGMenubar::OnVolume(uint32_t, IGCDBNode*)
{
    const int32_t state = GetMode();
    if (state == 4 || state == 6)
        Post("volume", nullptr);
    else
        OpenConfigDialog("sound");
}

void AVGMenubar::OnCapture(uint32_t, IGCDBNode*)
{
    if (IGScPlayer* player = GetScenarioPlayer())
        player->SaveScreenshot();
}

void AVGMenubar::OnExit(uint32_t, IGCDBNode*)
{
    if (HWND main = MainWindow())
        SendMessageA(main, WM_CLOSE, 0, 0);
}

void AVGMenubar::OnAutoPlay(uint32_t, IGCDBNode*)
{
    Post("autoplay", nullptr);
}

void AVGMenubar::OnSkip(uint32_t, IGCDBNode*)
{
    const bool skipping = LongAt(RootTree(GetScenarioPlayer()), "avg/skip_to_menu/state") != 0;
    // Toggles: any nonzero skip state posts "stop", and zero posts "start".
    Post("skip_to_menu", skipping ? "stop" : "start");
}

void AVGMenubar::OnLoadLastAutoSave(uint32_t, IGCDBNode*)
{
    const std::string path = LastAutoSaveFileName(nullptr);
    // The path is read again at click time, not taken from when the menu was built.
    if (!path.empty())
        Post("qloadex", path.c_str());
}

void AVGMenubar::OnTextLog(uint32_t, IGCDBNode*)
{
    IGCDBNode* game = GameTree(GetScenarioPlayer());
    // game is used only when LongAt is nonzero, which needs a non-null tree; an open log is
    // stopped through its input flag instead of a request.
    if (LongAt(game, "/system/history/active") != 0)
        game->GetOrCreateLong("system/history/input/stop")->Set(1);
    else
        Post("history", nullptr);
}

void AVGMenubar::OnScreenMode(uint32_t parameter, IGCDBNode*)
{
    IGDisplay* display = Display();
    if (display == nullptr)
        return;
    int width = 0;
    int height = 0;
    int depth = 0;
    bool fullScreen = false;
    display->GetMode(&width, &height, &depth, &fullScreen);
    // Acts only when the mode really changes: leaving full screen first hides the menubar from the
    // main window and passes depth 0, while entering full screen passes depth 32.
    if (parameter == 0 && fullScreen) {
        ShowOnMainWindow(false);
        display->SetMode(width, height, 0, false);
    } else if (parameter == 1 && !fullScreen) {
        display->SetMode(width, height, 32, true);
    }
}

void AVGMenubar::OnFitWindow(uint32_t, IGCDBNode*)
{
    ShowOnMainWindow(false);
    IGDisplay* display = Display();
    HWND main = MainWindow();
    if (display == nullptr || main == nullptr)
        return;
    int width = 0;
    int height = 0;
    int depth = 0;
    bool fullScreen = false;
    display->GetMode(&width, &height, &depth, &fullScreen);
    RECT window{0, 0, 0, 0};
    RECT client{0, 0, 0, 0};
    GetWindowRect(main, &window);
    GetClientRect(main, &client);
    // Keeps the window frame and makes the client area the display size: a window 1016 wide with a
    // client 1000 wide on an 800-wide display becomes 816 wide.
    const int32_t cx = (window.right - window.left) + width - (client.right - client.left);
    const int32_t cy = (window.bottom - window.top) + height - (client.bottom - client.top);
    SetWindowPos(main, nullptr, 0, 0, cx, cy, SWP_NOMOVE | SWP_NOZORDER);
}

void AVGMenubar::OnHideWindow(uint32_t, IGCDBNode*)
{
    Post("win_hide", nullptr);
}

void AVGMenubar::OnMute(uint32_t, IGCDBNode*)
{
    if (IGCDBNode* config = ConfigTree(GetScenarioPlayer())) {
        IGCDBDataLong* mute = config->GetOrCreateLong("sound/mute");
        // Flips between 0 and 1, with any nonzero value becoming 0; the state update afterwards
        // refreshes the check mark.
        mute->Set(mute->Get() != 0 ? 0 : 1);
    }
    UpdateMenuState();
}

void AVGMenubar::OnQuickSave(uint32_t parameter, IGCDBNode*)
{
    char slot[16];
    // The slot number travels as decimal text, "1" to "10".
    std::snprintf(slot, sizeof slot, "%d", int(parameter));
    Post("qsave", slot);
}

void AVGMenubar::OnQuickLoad(uint32_t parameter, IGCDBNode*)
{
    char slot[16];
    std::snprintf(slot, sizeof slot, "%d", int(parameter));
    Post("qload", slot);
}

void AVGMenubar::OnQuickLoadSpecial(uint32_t parameter, IGCDBNode*)
{
    std::string path;
    // Any other parameter leaves the path empty, and nothing is posted.
    if (parameter == uint32_t(kSuspendKey))
        path = SuspendSaveFileName(nullptr);
    else if (parameter == uint32_t(kLastAutoSaveKey))
        path = LastAutoSaveFileName(nullptr);
    if (!path.empty())
        Post("qloadex", path.c_str());
}

void AVGMenubar::OnAbout(uint32_t, IGCDBNode*)
{
    const std::string caption = std::string(kProductName) + " について";
    const std::string text = std::string(kProductName) + " (" + kProductNameAscii + ")\n\n" + kAboutRightsLine +
                             "\n" + kProductSite;
    MessageBoxA(MainWindow(), text.c_str(), caption.c_str(), MB_OK);
}

void AVGMenubar::OnProductSite(uint32_t, IGCDBNode*)
{
    // A null verb runs the default action for the site address.
    ShellExecuteA(MainWindow(), nullptr, kProductSite, nullptr, "", SW_SHOWNORMAL);
}
