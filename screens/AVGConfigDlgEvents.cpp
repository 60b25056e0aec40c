// The configuration dialog's settings: for every control, the setting it
// shows, the entries or range it offers, what it writes when the user
// changes it, and what it does when the sheet applies.
#include <algorithm>
#include <string>
#include <vector>

#include "director/VeskScTextWindow.h"
#include "director/VeskScVoiceMng.h"
#include "game/AvgTextWindow.h"
#include "game/GameCast.h"
#include "game/GameScenarioPlayer.h"
#include "graphics/IGDisplay.h"
#include "kernel/IGApp.h"
#include "kernel/IGWindow.h"
#include "kernel/VeskApp.h"
#include "kernel/VeskDiagnostics.h"
#include "kernel/VeskGlobals.h"
#include "kernel/VeskIfSingleton.h"
#include "kernel/VeskInstanceGuids.h"
#include "platform/Clock.h"
#include "platform/Controls.h"
#include "platform/Dialog.h"
#include "platform/Files.h"
#include "platform/MessageBox.h"
#include "platform/PropertySheet.h"
#include "platform/Shell.h"
#include "platform/Window.h"
#include "scenario/IGScDirector.h"
#include "scenario/IGScPlayer.h"
#include "scenario/ScenarioTree.h"
#include "scenario/SuspendSaves.h"
#include "screens/AVGConfigDlg.h"
#include "screens/AVGConfigPropPage.h"
#include "screens/ConfigSaveFolder.h"
#include "sound/IGSeMng.h"
#include "sprite/IGFontMaker.h"
#include "storage/IGCDBNode.h"
#include "storage/VeskUserFolder.h"

namespace {

const char* const kPageNames[4] = {"view", "control", "system", "sound"};

struct ListEntry {
    const char* caption;
    const char* value;
};

struct ListSetting {
    int32_t id;
    const char* key;
    std::vector<ListEntry> entries;
};

const std::vector<ListEntry> kButtonActions = {
    {"メッセージスキップ", "message_skip"}, {"システムメニュー", "system_menu"},
    {"ウィンドウ消去", "window_hide"},      {"次の選択肢までスキップ", "skip_to_menu"},
    {"オートプレイ", "autoplay"},           {"ミュート", "mute_switch"},
};

const std::vector<ListSetting>& ListSettings()
{
    static const std::vector<ListSetting> kLists = {
        {1100, "screen", {{"ウィンドウモード", "window"}, {"フルスクリーン", "full32"}}},
        {1101, "screen_effect", {{"高速", "high"}, {"通常", "normal"}, {"なし", "none"}}},
        {1102, "text_speed", {{"高速", "high"}, {"通常", "normal"}}},
        {1205, "mouse_hide", {{"2秒", "2sec"}, {"5秒", "5sec"}, {"10秒", "10sec"}, {"消去しない", "disable"}}},
        {1206, "right_button", kButtonActions},
        {1207, "middle_button", kButtonActions},
        {1300,
         "cpu_share",
         {{"低い", "-2"}, {"低め", "-1"}, {"通常", "0"}, {"高め", "1"}, {"高い", "2"}, {"MAX", "max"}}},
        {1309,
         "jpeg_quality",
         {{"エコノミー", "economy"}, {"スタンダード", "standard"}, {"ファイン", "fine"}, {"スーパーファイン", "s.fine"}}},
        {1404, "music_over_voice", {{"大きく下げる", "down_more"}, {"下げる", "down"}, {"下げない", "disable"}}},
    };
    return kLists;
}

struct SwitchSetting {
    int32_t id;
    const char* key;
    const char* on;
    const char* off;
};

const SwitchSetting kSwitches[] = {
    {1200, "message_skip", "readonly", "all"},
    {1202, "screen_replay", "enable", "disable"},
    {1203, "voice_auto_replay", "enable", "disable"},
    {1204, "mouse_move", "enable", "disable"},
    {1420, "stop_voice_pageend", "enable", "disable"},
};

struct SliderSetting {
    int32_t id;
    std::string key;
    int32_t min;
    int32_t max;
    int32_t step;
};

const std::vector<SliderSetting>& SliderSettings()
{
    static const std::vector<SliderSetting> kSliders = {
        {1103, "textwindow_alpha", 0, 255, 16},
        {1105, "textsize_adj", -5, 5, 1},
        {1201, "autoplay_speed", -5, 5, 1},
        {1400, "master", -10, 0, 1},
        {1401, "bgm", -10, 0, 1},
        {1402, "se", -10, 0, 1},
        {1403, "voice", -10, 0, 1},
        {1411, std::string("name/") + kHeroineA, -10, 0, 1},
        {1412, std::string("name/") + kHeroineB, -10, 0, 1},
        {1413, std::string("name/") + kHeroineC, -10, 0, 1},
        {1414, "name/その他", -10, 0, 1},
    };
    return kSliders;
}

VeskApp* CurrentVeskApp()
{
    return dynamic_cast<VeskApp*>(GetCurrentApp());
}

VeskSpecialFolder* CurrentFolder()
{
    VeskApp* app = CurrentVeskApp();
    return app != nullptr ? app->GetSpecialFolder() : nullptr;
}

std::string ReadSaveDest()
{
    VeskApp* app = CurrentVeskApp();
    return app != nullptr ? app->GetSettingsFile().ReadValue("config/savedest") : std::string();
}

// The choice the page shows: the settings file's, or, where the file names
// none (the start could not write its choice there: settings held for the
// run, a settings folder that could not be written), the standard folder
// the start put in force, as it is.
std::string ShownSaveDest()
{
    const std::string dest = ReadSaveDest();
    if (!dest.empty())
        return dest;
    VeskSpecialFolder* folder = CurrentFolder();
    if (folder == nullptr)
        return dest;
    switch (folder->GetMode()) {
    case VeskSpecialFolder::kMyGames:
        return "<mygame>";
    case VeskSpecialFolder::kSavedGames:
        return "<savedgame>";
    default:
        return dest;
    }
}

// True when the settings file holds the folder now: the next start looks
// for the saves where it says. A write the file refuses is logged with why.
bool WriteSaveDest(const std::string& value)
{
    VeskApp* app = CurrentVeskApp();
    return app != nullptr && app->GetSettingsFile().WriteValueOrLog("config/savedest", value);
}

std::string SettingsFileName()
{
    VeskApp* app = CurrentVeskApp();
    return app != nullptr ? app->GetSettingsFile().GetFileName() : std::string();
}

std::string CurrentFolderPath(const char* name)
{
    VeskSpecialFolder* folder = CurrentFolder();
    return folder != nullptr ? folder->GetPath(name) : std::string();
}

// The save folder's one-copy lock follows the folder the sheet applies: a
// folder another copy of the game holds, or one whose lock cannot be had
// (a lock file in the way, no locks on its disk), is refused with a
// message naming it (the sheet stays open), and the lock stays where it
// was. The folder in force is then put back with ChooseMode, also when it
// cannot be made now: it is the one the lock is kept for.
bool MoveSaveFolderLockOrRefuse(VeskSpecialFolder* folder)
{
    if (folder == nullptr)
        return true;
    switch (folder->MoveSaveFolderLock()) {
    case InstanceLock::Result::Acquired:
        return true;
    case InstanceLock::Result::HeldElsewhere:
        ReportError(GlobalErrorReporter,
                    "指定されたフォルダは、別に起動しているゲームがセーブデータの保存先として使用中です。"
                    "別のフォルダを指定してください。\n\t%s",
                    ShownFolderText(folder->GetFolder()).c_str());
        return false;
    case InstanceLock::Result::Blocked:
    case InstanceLock::Result::Unsupported:
    case InstanceLock::Result::Failed:
        break;
    }
    ReportError(GlobalErrorReporter,
                "指定されたフォルダをセーブデータの保存先としてロックできませんでした。"
                "別のフォルダを指定してください。\n\t%s\n\t(%s)",
                ShownFolderText(folder->GetFolder()).c_str(), folder->GetSaveFolderLockFault().c_str());
    return false;
}

HWND MainWindow()
{
    IGWindow* window = VeskIfSingleton<IGWindow>::Get(INSTID_MainWindow);
    return window != nullptr ? window->GetHandle() : nullptr;
}

// A move refused after its lock was taken: the lock goes back to the
// folder in force before the apply (taken there when it can be had), the
// move's lock goes with whatever the move made in the folder it was to go
// to (its lock file) in any case, and the folder shown is the one chosen
// before the apply, as after any refusal.
void TakeBackMove(VeskSpecialFolder* folder, int32_t committedMode, const std::string& committedPath,
                  int32_t shownMode, const std::string& shownPath)
{
    if (folder == nullptr)
        return;
    const InstanceLock::Result result =
        folder->TakeBackSaveFolderMove(committedMode, committedPath.empty() ? nullptr : committedPath.c_str());
    // Another copy that holds it gives the lock no fault of its own.
    if (result != InstanceLock::Result::Acquired)
        WriteLog(SystemLog, "settings: the save folder's lock could not be taken back in %s (%s)",
                 folder->GetFolder().c_str(),
                 result == InstanceLock::Result::HeldElsewhere ? "another copy of the game holds it"
                                                               : folder->GetSaveFolderLockFault().c_str());
    folder->SetMode(shownMode, shownPath.empty() ? nullptr : shownPath.c_str());
}

// A folder applied whose name the settings file cannot take (its folder
// read-only during play, settings held for the run): the saves would go
// there while the next start looks where the file still says. The move is
// taken back and the player is told, the file named whole as the start
// names it; the sheet stays open.
bool RefuseUnrecordedMove(VeskSpecialFolder* folder, int32_t committedMode, const std::string& committedPath,
                          int32_t shownMode, const std::string& shownPath)
{
    const std::string fault = FileLastFault();
    TakeBackMove(folder, committedMode, committedPath, shownMode, shownPath);
    ReportError(GlobalErrorReporter,
                "セーブデータの保存先を設定ファイルに書き込めませんでした。保存先は変更されません。\n\t%s\n\t(%s)",
                ShownFileText(SettingsFileName()).c_str(), fault.c_str());
    return false;
}

std::string AppCaption()
{
    VeskApp* app = CurrentVeskApp();
    return app != nullptr ? app->GetIdentity().caption : std::string();
}

// The time a suspend save's name records, as the player reads it
// ("2024/01/01 09:30:00").
std::string SuspendedAtText(const std::string& path)
{
    const std::string stamp = SuspendSaveStamp(path);
    if (stamp.size() < 14)
        return {};
    return stamp.substr(0, 4) + "/" + stamp.substr(4, 2) + "/" + stamp.substr(6, 2) + " " + stamp.substr(8, 2) +
           ":" + stamp.substr(10, 2) + ":" + stamp.substr(12, 2);
}

// What the move of the save folder does besides the lock. A folder that
// comes into force may hold a global save of its own (a backup, the folder
// of an earlier install): its read marks, the hero's names and the rest
// are never written over by the session's. The session's global data is
// written into the folder it came from while that folder's lock is still
// held; the global save of the folder moved to is read once its lock is
// had, before anything of the session's is written there, and taken as a
// start there would take it once the move is recorded. One there that
// cannot be taken whole (unreadable, damaged, of another application), or
// that this account cannot replace (another account's file in a shared
// folder), refuses the move, and nothing there changes. When the
// session's global data could not be written into the folder it leaves,
// the player is asked before the move goes on, and may stay. The player is
// told what the folder moved to held: its global save, now taken, and its
// suspended game, which the session's next suspend replaces.
class SaveFolderMove {
public:
    // Before the lock moves; the folder object names the folder moved to.
    explicit SaveFolderMove(VeskSpecialFolder* folder)
        : m_player(GetScenarioPlayer())
    {
        if (m_player == nullptr || folder == nullptr)
            return;
        m_from = TreeString(m_player->GetRootNode(), "global_savedata/filename");
        const std::string to = folder->GetFolder();
        if (to.empty())
            return;
        // The same file, however it is named (a typed folder that is the
        // standard one, another spelling of it), is no move.
        const std::string file = to + "gsave.dat";
        if (file == m_from || (!m_from.empty() && FileCanonicalPath(file.c_str()) == FileCanonicalPath(m_from.c_str()))) {
            m_same = true;
            return;
        }
        m_to = file;
        // The player is told of a failure before the move goes on
        // (MayLeave), not by the box of every other failed write.
        m_kept = !m_from.empty() && SUCCEEDED(m_player->SaveGlobalDataUntold(&m_whyNotKept));
    }

    // True when the folder applied is the folder in force, however it is
    // named: nothing moves.
    bool StaysPut() const { return m_same; }

    // After the lock moved: false (the player told why) when the folder
    // moved to holds a global save that cannot be taken, or that this
    // account could not write over later.
    bool ReadThere()
    {
        if (m_to.empty())
            return true;
        std::string why;
        if (FAILED(m_player->ReadGlobalDataFile(m_to.c_str(), m_found.ReleaseAndGetAddressOf(), &why))) {
            ReportError(GlobalErrorReporter,
                        "指定されたフォルダにあるゲームの記録を読み込めないため、保存先に指定できません。"
                        "別のフォルダを指定してください。\n\t%s\n\t(%s)",
                        ShownFolderText(m_to).c_str(), why.c_str());
            return false;
        }
        // Every later write of the session's global save would fail there,
        // and its read marks would be lost at each end.
        if (!FileCanReplace(m_to.c_str())) {
            const std::string fault = FileLastFault();
            WriteLog(SystemLog, "global save: %s cannot be replaced by this account: %s; the save folder is not moved",
                     m_to.c_str(), fault.c_str());
            ReportError(GlobalErrorReporter,
                        "指定されたフォルダにあるゲームの記録は、このユーザーでは書き換えられないため、"
                        "保存先に指定できません。別のフォルダを指定してください。\n\t%s\n\t(%s)",
                        ShownFolderText(m_to).c_str(), fault.c_str());
            return false;
        }
        return true;
    }

    // After ReadThere: whether the move goes on. When the session's global
    // data could not be written into the folder it leaves, the player is
    // asked first: what this session recorded stays only in the session,
    // and a global save found there takes its place. Staying is the
    // default answer.
    bool MayLeave()
    {
        if (m_to.empty() || m_from.empty() || m_kept)
            return true;
        std::string text = "これまでのゲームの記録（既読のテキスト、主人公の名前など）を元のフォルダに"
                           "保存できませんでした。\n\t" +
                           ShownFolderText(m_from);
        if (!m_whyNotKept.empty())
            text += "\n\t(" + m_whyNotKept + ")";
        text += m_found.IsValid() ? "\n保存先を変更すると、保存先のフォルダにある記録を読み込むため、"
                                    "今回のプレイで記録した内容はどちらのフォルダにも残りません。"
                                  : "\n保存先を変更すると、今回のプレイで記録した内容は新しい保存先にだけ記録され、"
                                    "元のフォルダには残りません。";
        text += "\n保存先を変更しますか？";
        return MessageBoxA(MainWindow(), text.c_str(), AppCaption().c_str(),
                           MB_OKCANCEL | MB_ICONWARNING | MB_DEFBUTTON2) == IDOK;
    }

    // After the settings recorded the move.
    void Take()
    {
        if (m_to.empty())
            return;
        // From now on the global save is the one of the folder in force.
        SetTreeString(m_player->GetRootNode(), "global_savedata/filename", m_to.c_str());
        const bool taken = m_found.IsValid() && SUCCEEDED(m_player->TakeGlobalData(m_found.Get()));
        // The suspended game there: the session's next suspend (the menu's,
        // the quit's, a logout's) deletes it as the older one, so the
        // player hears of it now.
        const std::string suspended = NewestSuspendSaveIn(m_player, FolderOf(m_to));
        if (!taken && suspended.empty())
            return;
        std::string text;
        if (taken) {
            text = "保存先のフォルダにあったゲームの記録（既読のテキスト、主人公の名前など）を"
                   "読み込みました。これからはこのフォルダに記録します。\n\t" +
                   ShownFolderText(FolderOf(m_to));
            if (m_kept)
                text += "\nこれまでの記録は元のフォルダに残っています。\n\t" + ShownFolderText(FolderOf(m_from));
        }
        if (!suspended.empty()) {
            text += std::string(taken ? "\n" : "") + "保存先のフォルダには、中断したゲーム（" +
                    SuspendedAtText(suspended) + " に中断）があります。";
            if (!taken)
                text += "\n\t" + ShownFolderText(FolderOf(m_to));
            text += "\n今のゲームを中断すると（ゲームを終了したときも含みます）、"
                    "この中断したゲームは今のゲームに置き換えられます。";
        }
        MessageBoxA(MainWindow(), text.c_str(), AppCaption().c_str(),
                    MB_OK | (suspended.empty() ? MB_ICONINFORMATION : MB_ICONWARNING));
    }

private:
    // The folder of a file's path, with its separator.
    static std::string FolderOf(const std::string& path)
    {
        std::string folder, name;
        FileSplitPath(path, &folder, &name);
        return folder;
    }

    IGScPlayer* m_player;
    std::string m_from; // the global save in force
    std::string m_to;   // the one of the folder moved to; empty: no move
    bool m_same = false; // the folder applied is the one in force
    bool m_kept = false;
    std::string m_whyNotKept;
    ref_ptr<IGCDBNode> m_found;
};

// A move of the save folder carried out, once the folder object names the
// folder moved to (mode and path: what it named before the apply). False,
// with the player told why (or having chosen to stay) and everything put
// back, when the move is refused: the sheet then stays open.
bool CarryOutMove(VeskSpecialFolder* folder, const std::string& dest, int32_t committedMode,
                  const std::string& committedPath, int32_t mode, const std::string& path)
{
    SaveFolderMove move(folder);
    if (!MoveSaveFolderLockOrRefuse(folder)) {
        folder->ChooseMode(mode, path.empty() ? nullptr : path.c_str());
        return false;
    }
    if (!move.ReadThere() || !move.MayLeave()) {
        TakeBackMove(folder, committedMode, committedPath, mode, path);
        return false;
    }
    // The folder in force confirmed (as it was, or under another name)
    // moves nothing: the saves stay where they are, so settings that
    // cannot take the choice refuse nothing (the next start reads the file
    // as it stands).
    if (!WriteSaveDest(dest) && !move.StaysPut())
        return RefuseUnrecordedMove(folder, committedMode, committedPath, mode, path);
    move.Take();
    return true;
}

void OpenFolder(const std::string& path)
{
    ShellExecuteA(MainWindow(), nullptr, "explorer.exe", path.c_str(), "", SW_SHOWNORMAL);
}

// The standard list: entries appended in table order, then the first entry
// whose value is the setting selected (none when no entry has it).
void InitList(AVGCCComboBox* list, const std::vector<ListEntry>& entries, const std::string& current)
{
    for (const ListEntry& entry : entries)
        list->AddItem(entry.caption, entry.value, -1);
    for (int32_t i = int32_t(entries.size()) - 1; i >= 0; --i) {
        if (current == entries[size_t(i)].value)
            list->SetCurSel(i);
    }
}

// The game's text window shows the new text settings at once (at the
// title, without a director, only the setting changes).
void RefreshTextWindow(bool styles)
{
    IGScPlayer* player = GetScenarioPlayer();
    IGScDirector* director = player != nullptr ? player->GetDirector() : nullptr;
    VeskScTextWindow* base = director != nullptr ? director->GetTextWindow() : nullptr;
    auto* window = dynamic_cast<AVG_TextWindow*>(base);
    if (window == nullptr)
        return;
    if (styles)
        director->SetupTextStyles();
    window->ApplyTextFont();
}

// The installed font faces in ascending byte order.
std::vector<std::string> InstalledFaces()
{
    std::vector<std::string> faces;
    IGFontMaker* maker = VeskIfSingleton<IGFontMaker>::Get(INSTID_FontMakerFirst);
    IGCDBNode* root = maker != nullptr ? maker->GetFontList() : nullptr;
    IGCDBNode* list = root != nullptr ? root->GetNode("fontlist") : nullptr;
    if (list == nullptr)
        return faces;
    CDBHandle cursor = list->BeginNodes();
    while (IGCDBNode* face = list->NextNode(cursor))
        faces.push_back(face->GetName());
    list->EndNodes(cursor);
    std::sort(faces.begin(), faces.end());
    return faces;
}

} // namespace

bool AVGConfigDlg::OnControlEvent(HWND page, AVGCCBase* control, uint32_t code)
{
    if (control == nullptr)
        return false;
    int32_t key = -1;
    for (int32_t k = 0; k < 4; ++k) {
        AVGConfigPropPage* p = AVGConfigPropPage::FindPage(k);
        if (p != nullptr && p->GetHwnd() == page)
            key = k;
    }
    if (key < 0)
        return false;
    if (code == kConfigEventInit)
        control->SetPageWindow(page);

    IGScPlayer* player = GetScenarioPlayer();
    IGCDBNode* config = player != nullptr ? player->GetConfigNode() : nullptr;
    IGCDBNode* node = config != nullptr ? config->GetOrCreateNode(kPageNames[key]) : nullptr;
    const int32_t id = control->GetId();

    for (const ListSetting& setting : ListSettings()) {
        if (setting.id != id)
            continue;
        auto* list = dynamic_cast<AVGCCComboBox*>(control);
        if (list == nullptr)
            return true;
        if (code == kConfigEventInit) {
            InitList(list, setting.entries, TreeString(node, setting.key));
        } else if (code == kConfigEventChanged) {
            SetTreeString(node, setting.key, list->GetItemValue(list->GetCurSel()).c_str());
            // Only the screen mode has something for Apply to do.
            if (id == 1100)
                SendMessageA(GetParent(page), PSM_CHANGED, 0, 0);
        } else if (code == kConfigEventApply && id == 1100) {
            IGDisplay* display = VeskIfSingleton<IGDisplay>::Get(INSTID_Display);
            if (display != nullptr) {
                int width = 0;
                int height = 0;
                int depth = 0;
                bool fullScreen = false;
                display->GetMode(&width, &height, &depth, &fullScreen);
                const std::string screen = TreeString(node, setting.key);
                if (screen == "window" && fullScreen)
                    display->SetMode(width, height, 0, false);
                else if (screen == "full32" && !fullScreen)
                    display->SetMode(width, height, 32, true);
            }
        }
        return true;
    }

    for (const SwitchSetting& setting : kSwitches) {
        if (setting.id != id)
            continue;
        auto* box = dynamic_cast<AVGCCCheckBox*>(control);
        if (box == nullptr)
            return true;
        if (code == kConfigEventInit)
            box->SetCheck(TreeString(node, setting.key) == setting.on);
        else if (code == kConfigEventChanged)
            SetTreeString(node, setting.key, box->GetCheck() ? setting.on : setting.off);
        return true;
    }

    for (const SliderSetting& setting : SliderSettings()) {
        if (setting.id != id)
            continue;
        auto* track = dynamic_cast<AVGCCTrackBar*>(control);
        if (track == nullptr)
            return true;
        if (code == kConfigEventInit) {
            track->SetRange(setting.min, setting.max, setting.step);
            track->SetPos(TreeInt(node, setting.key.c_str()));
            if (id == 1105)
                track->SetTic(0);
        } else if (code == kConfigEventChanged) {
            SetTreeInt(node, setting.key.c_str(), track->GetPos());
            if (id == 1103 || id == 1105)
                RefreshTextWindow(id == 1105);
        } else if (code == kConfigEventEndTrack) {
            PlayTestSound(id);
        }
        return true;
    }

    if (id == 1104) {
        auto* list = dynamic_cast<AVGCCComboBox*>(control);
        if (list == nullptr)
            return true;
        if (code == kConfigEventInit) {
            std::vector<ListEntry> entries;
            const std::vector<std::string> faces = InstalledFaces();
            for (const std::string& face : faces)
                entries.push_back({face.c_str(), face.c_str()});
            InitList(list, entries, TreeString(node, "textfont"));
        } else if (code == kConfigEventChanged) {
            SetTreeString(node, "textfont", list->GetItemValue(list->GetCurSel()).c_str());
            RefreshTextWindow(true);
        }
        return true;
    }

    if (id >= 1303 && id <= 1308)
        return OnSaveFolderEvent(page, control, code);

    if (id == 1310 && code == kConfigEventChanged) {
        if (dynamic_cast<AVGCCButton*>(control) == nullptr)
            return true;
        VeskSpecialFolder* folder = CurrentFolder();
        if (folder != nullptr)
            OpenFolder(folder->GetScreenshotPath(""));
    }
    return true;
}

bool AVGConfigDlg::OnSaveFolderEvent(HWND page, AVGCCBase* control, uint32_t code)
{
    const int32_t id = control->GetId();
    VeskSpecialFolder* folder = CurrentFolder();
    AVGConfigPropPage* system = AVGConfigPropPage::FindPage(2);
    auto* edit = system != nullptr ? dynamic_cast<AVGCCEditBox*>(system->FindControl(1307)) : nullptr;
    auto showFolder = [&] { SetDlgItemTextA(page, 1307, ShownFolderText(CurrentFolderPath("")).c_str()); };

    if (id >= 1303 && id <= 1305) {
        auto* radio = dynamic_cast<AVGCCCheckBox*>(control);
        if (radio == nullptr)
            return true;
        if (code == kConfigEventInit) {
            const std::string dest = ShownSaveDest();
            if (id == 1303)
                radio->SetCheck(dest == "<mygame>");
            else if (id == 1304)
                radio->SetCheck(dest == "<savedgame>");
            else
                radio->SetCheck(dest != "<mygame>" && dest != "<savedgame>");
            if (id == 1304)
                radio->Enable(folder != nullptr && folder->SupportsSavedGames());
        } else if (code == kConfigEventChanged) {
            if (!radio->GetCheck())
                return true;
            // The mode changes at once, so that the folder shown is the one
            // it gives; the settings file changes only on apply.
            const bool custom = id == 1305;
            EnableWindow(GetDlgItem(page, 1307), custom ? TRUE : FALSE);
            if (custom)
                SendDlgItemMessageA(page, 1307, EM_SETREADONLY, FALSE, 0);
            EnableWindow(GetDlgItem(page, 1306), custom ? TRUE : FALSE);
            if (folder != nullptr)
                folder->SetMode(id == 1303 ? VeskSpecialFolder::kMyGames
                                           : id == 1304 ? VeskSpecialFolder::kSavedGames : VeskSpecialFolder::kCustom,
                                nullptr);
            showFolder();
        } else if (code == kConfigEventApply) {
            if (!radio->GetCheck())
                return true;
            if (id == 1303 || id == 1304) {
                // The mode changed when the button was chosen.
                const int32_t mode = folder != nullptr ? folder->GetMode() : 0;
                const std::string path = folder != nullptr ? folder->GetCustomPath() : std::string();
                if (!CarryOutMove(folder, id == 1303 ? "<mygame>" : "<savedgame>", m_committedMode, m_committedPath,
                                  mode, path))
                    return false;
            } else {
                const std::string text = edit != nullptr ? edit->GetText() : std::string();
                const std::string typed = ReadSaveDest();
                const bool typedFolder = !typed.empty() && typed != "<mygame>" && typed != "<savedgame>";
                const int32_t mode = folder != nullptr ? folder->GetMode() : 0;
                const std::string path = folder != nullptr ? folder->GetCustomPath() : std::string();
                if (typedFolder && text == m_folderShown) {
                    // The box still shows what it showed when the page
                    // opened or was last applied, the folder then in force
                    // as the disk names it: the player changed nothing, so
                    // the folder they typed stays in the settings as they
                    // typed it, and the folder in force stays as it is. A
                    // folder the settings file names but that is not in
                    // force (one the start-up left for the default folder:
                    // refused, not there yet, or its lock file in the way;
                    // one written into the file during play) comes into
                    // force only by a move, with its global save read
                    // first: coming into force now would write the
                    // session's global save and suspend save over its own.
                    // The next start tries it.
                    if (folder != nullptr)
                        folder->ChooseMode(m_committedMode, m_committedPath.empty() ? nullptr : m_committedPath.c_str());
                    if (!MoveSaveFolderLockOrRefuse(folder)) {
                        folder->ChooseMode(mode, path.empty() ? nullptr : path.c_str());
                        return false;
                    }
                } else {
                    if (!IsUsableSaveFolder(text)) {
                        ReportError(GlobalErrorReporter,
                                    "セーブデータの保存先フォルダの指定が無効または存在しないフォルダです。"
                                    "有効なフォルダを指定してください。\n\t%s",
                                    text.c_str());
                        return false;
                    }
                    if (folder != nullptr)
                        folder->SetMode(VeskSpecialFolder::kCustom, text.c_str());
                    if (!CarryOutMove(folder, text, m_committedMode, m_committedPath, mode, path))
                        return false;
                }
            }
            if (folder != nullptr) {
                m_committedMode = folder->GetMode();
                m_committedPath = folder->GetCustomPath();
            }
        }
        return true;
    }

    if (id == 1306) {
        if (dynamic_cast<AVGCCButton*>(control) == nullptr)
            return true;
        if (code == kConfigEventInit) {
            const std::string dest = ShownSaveDest();
            if (dest == "<mygame>" || dest == "<savedgame>")
                control->Enable(false);
        } else if (code == kConfigEventChanged) {
            char name[kEngineNameBufferSize] = {};
            BROWSEINFOA info{};
            info.hwndOwner = MainWindow();
            info.pszDisplayName = name;
            info.lpszTitle = "セーブデータを保存するフォルダを指定してください。";
            info.ulFlags = BIF_RETURNONLYFSDIRS | BIF_DONTGOBELOWDOMAIN | BIF_EDITBOX | BIF_NEWDIALOGSTYLE;
            info.lpfn = SaveFolderBrowseCallback;
            if (LPITEMIDLIST chosen = SHBrowseForFolderA(&info)) {
                std::vector<char> path(kEnginePathBufferSize);
                if (SHGetPathFromIDListA(chosen, path.data()))
                    SetDlgItemTextA(page, 1307, path.data());
                else
                    // A path longer than the system takes: the choice is
                    // not lost without a word.
                    ReportError(GlobalErrorReporter,
                                "選択されたフォルダはパスが長すぎるため、セーブデータの保存先に指定できません。\n\t%s",
                                name);
                CoTaskMemFree(chosen);
            }
        }
        return true;
    }

    if (id == 1307) {
        auto* box = dynamic_cast<AVGCCEditBox*>(control);
        if (box == nullptr)
            return true;
        if (code == kConfigEventInit) {
            m_folderShown = ShownFolderText(CurrentFolderPath(""));
            box->SetText(m_folderShown.c_str());
            const std::string dest = ShownSaveDest();
            if (dest == "<mygame>" || dest == "<savedgame>")
                box->Enable(false);
        } else if (code == kConfigEventChanged) {
            const std::string text = box->GetText();
            if (text.size() > kSaveFolderTextLimit)
                box->SetText(CutSaveFolderText(text).c_str());
        } else if (code == kConfigEventApply) {
            // The global save follows the folder now in force (1303 to 1305
            // ran before, in id order).
            if (IGScPlayer* player = GetScenarioPlayer())
                SetTreeString(player->GetRootNode(), "global_savedata/filename", CurrentFolderPath("gsave.dat").c_str());
            // The box shows that folder from now on, as the disk names it:
            // what a later apply takes as unchanged.
            m_folderShown = ShownFolderText(CurrentFolderPath(""));
            box->SetText(m_folderShown.c_str());
        }
        return true;
    }

    if (id == 1308 && code == kConfigEventChanged) {
        if (dynamic_cast<AVGCCButton*>(control) == nullptr)
            return true;
        OpenFolder(edit != nullptr ? edit->GetText() : std::string());
    }
    return true;
}

void AVGConfigDlg::PlayTestSound(int32_t id)
{
    static const char* const kTitleVoices[3] = {"sys_title_t.wav", "sys_title_k.wav", "sys_title_h.wav"};
    static const char* const kOtherVoices[3] = {"sys_etc_a.wav", "sys_etc_b.wav", "sys_etc_k.wav"};
    const char* file = nullptr;
    std::string speaker;
    if (id == 1402) {
        if (IGSeMng* se = VeskIfSingleton<IGSeMng>::Get(INSTID_SeMng))
            se->PlayFile("se/21_chime_md.wav", false, nullptr);
        return;
    }
    if (id == 1403) {
        const uint32_t pick = (GetTickCount() / 57) % 6;
        file = pick < 3 ? kTitleVoices[pick] : kOtherVoices[pick - 3];
        speaker = pick < 3 ? kHeroines[pick] : "その他";
    } else if (id >= 1411 && id <= 1413) {
        file = kTitleVoices[id - 1411];
        speaker = kHeroines[id - 1411];
    } else if (id == 1414) {
        file = kOtherVoices[(GetTickCount() / 57) % 3];
        speaker = "その他";
    } else {
        return;
    }
    if (!m_voiceMng.IsValid())
        return;
    m_voiceMng->PlayVoice(file, speaker.c_str(), 0);
    m_voiceMng->PlayAll();
}
