#include "game/AppClass.h"

#include <algorithm>
#include <vector>

#include "game/AvgCommonMsgBox.h"
#include "game/AvgCommonYesNo.h"
#include "game/AvgPopupMng.h"
#include "game/GameFontSets.h"
#include "game/GameIcons.h"
#include "game/GameInstanceGuids.h"
#include "game/GameProduct.h"
#include "game/GameRules.h"
#include "game/GameScenarioPlayer.h"
#include "game/GameTree.h"
#include "game/GameUiSeams.h"
#include "kernel/VeskRootJob.h"
#include "graphics/IGBgMng.h"
#include "kernel/IGInterfaceMng.h"
#include "kernel/VeskClassGuids.h"
#include "kernel/VeskDiagnostics.h"
#include "kernel/VeskGlobals.h"
#include "kernel/VeskIfSingleton.h"
#include "platform/Clock.h"
#include "kernel/IGWindow.h"
#include "platform/Dialog.h"
#include "platform/Files.h"
#include "platform/SessionEnd.h"
#include "platform/Window.h"
#include "scenario/SaveFileOpen.h"
#include "scenario/SuspendSaves.h"
#include "scenario/VeskScenario.h"
#include "screens/AVGConfigDlg.h"
#include "screens/AVGMemoryScreen.h"
#include "screens/AVGMenubar.h"
#include "screens/AVGMenubarMng.h"
#include "screens/NameEntryDialog.h"
#include "screens/SystemMenu.h"
#include "sound/IGSeMng.h"
#include "sprite/FontStyleDesc.h"
#include "sprite/IGFont.h"
#include "storage/IGCDBNode.h"
#include "storage/IGStream.h"
#include "storage/IGStreamMng.h"
#include "storage/StorageCreators.h"
#include "storage/VeskSealStream.h"
#include "storage/VeskUserFolder.h"
#include "screens/AVGSaveLoadScreen.h"
#include "screens/ConfigSaveFolder.h"

namespace {

AppClass* g_app = nullptr;

// The game-data archive; the settings may name another, which is not used.
const char kArchive[] = "data.qvd";

void SetString(IGCDBNode* tree, const char* path, const std::string& value)
{
    if (tree != nullptr)
        tree->GetOrCreateString(path)->Set(value.c_str());
}

void SetInt(IGCDBNode* tree, const char* path, int32_t value)
{
    if (tree != nullptr)
        tree->GetOrCreateLong(path)->Set(value);
}

std::string GetString(IGCDBNode* tree, const char* path)
{
    IGCDBData* item = tree != nullptr ? tree->GetData(path) : nullptr;
    if (item == nullptr || item->GetType() != CDB_TYPE_STRING)
        return {};
    const char* text = static_cast<IGCDBDataString*>(item)->Get();
    return text != nullptr ? text : "";
}

struct UiSound {
    int32_t id;
    const char* path;
    int32_t copies;
};

const UiSound kUiSounds[] = {
    {0, "se/se_select01.wav", 1},
    {1, "se/se_confirm01.wav", 1},
    {0, nullptr, 0},
};

// The session's keeper: the running application's KeepSession.
void KeepTheSession()
{
    if (AppClass* app = AppClass::GetInstance())
        app->KeepSession();
}

} // namespace

AppClass::AppClass()
{
    g_app = this;
}

AppClass::~AppClass()
{
    if (g_app == this) {
        g_app = nullptr;
        SetSessionKeeper(nullptr);
    }
    if (GetScenarioPlayer() == m_player.Get())
        SetScenarioPlayer(nullptr);
    m_player.Release();
    m_popupMng.Release();
}

AppClass* AppClass::GetInstance()
{
    return g_app;
}

void AppClass::InitInstance()
{
    VeskApp::InitInstance();
    InitCommonControls();
    m_popupMng = ref_ptr<AvgPopupMng>(new AvgPopupMng);
    if (VeskRootJob* root = GetRootJob())
        root->AddChild(m_popupMng.Get(), 0);
    VeskIfSingleton<AvgPopupMng>::Set(GUID_AvgPopupMng, m_popupMng.Get());

    // The game's questions and notices are the popups.
    GameUiSeams& seams = GetGameUiSeams();
    seams.askYesNo = [](const char* text, int32_t focus, int32_t priority) {
        return AskYesNo(text, focus, priority, nullptr);
    };
    seams.showMessageBox = [](const char* text, int32_t ms, int32_t priority) {
        ShowMessageBox(text, 0, ms, priority);
    };
    seams.postNotice = [](const char* text, int32_t ms, int32_t priority) { PostPopupNotice(text, ms, priority); };
    seams.runSaveLoadScreen = RunSaveLoadScreen;
    InstallNameEntrySeams();
    seams.runConfigDialog = [](const char* page) {
        AVGConfigDlg dialog;
        dialog.DoModal(page);
    };
    seams.openSystemMenu = [](bool free) { RunSystemMenu(!free); };
    seams.runMemoryScreen = RunMemoryScreen;
}

void AppClass::ExitInstance()
{
    VeskApp::ExitInstance();
    GameUiSeams& seams = GetGameUiSeams();
    seams.askYesNo = nullptr;
    seams.showMessageBox = nullptr;
    seams.postNotice = nullptr;
    seams.runSaveLoadScreen = nullptr;
    RemoveNameEntrySeams();
    seams.runConfigDialog = nullptr;
    seams.openSystemMenu = nullptr;
    seams.runMemoryScreen = nullptr;
    if (m_popupMng.IsValid() && m_popupMng->HasParent())
        m_popupMng->Detach();
    m_popupMng.Release();
    VeskIfSingleton<AvgPopupMng>::Set(GUID_AvgPopupMng, nullptr);
}

HRESULT AppClass::OnInit()
{
    m_player = ref_ptr<IGScPlayer>(new VeskScenario);
    SetScenarioPlayer(m_player.Get());

    // The settings' archive name is read and then ignored: the game's data
    // is always "data.qvd".
    (void)GetSettingsFile().ReadValue("archive/data");
    const std::string archive = kArchive;
    if (IGStreamMng* streams = VeskIfSingleton<IGStreamMng>::GetOrCreate(CLSID_VeskStreamMng, CLSID_VeskStreamMng)) {
        streams->SetSearchPath("pic", archive.c_str());
        streams->SetSearchPath("parts", (archive + "/parts/").c_str());
    }

    SetupFonts();
    ChooseSaveFolderOnce();
    ReportUnusableFolders();
    SetWindowIcons();

    ref_ptr<IGCDBNode> root = CreateCDBNode();
    IGCDBNode* tree = root.Get();
    SetString(tree, "app/name", std::string(kProductName) + " (" + kProductNameAscii + ") " + kMakerName);
    SetString(tree, "app/productname", kProductName);
    SetString(tree, "app/productname_a", kProductNameAscii);
    SetString(tree, "app/manufacture", kMakerName);
    SetString(tree, "app/manufactureURL", kProductSite);
    SetString(tree, "app/copyright", kMakerCopyright);
    SetInt(tree, "savedata/thumbnail", 1);
    SetInt(tree, "savedata/thumbnail_size_cx", 800);
    SetInt(tree, "savedata/thumbnail_size_cy", 600);
    SetInt(tree, "savedata/history/autosave", 10);
    SetInt(tree, "savedata/history/abort", 1);
    VeskSpecialFolder* folder = GetSpecialFolder();
    SetString(tree, "global_savedata/filename", folder != nullptr ? folder->GetPath("gsave.dat") : "gsave.dat");
    for (const char* key : {"folder/scenario", "folder/pic", "folder/se", "folder/voice", "folder/music"})
        SetString(tree, key, archive);
    SetString(tree, "folder/parts", archive + "/parts/");

    const HRESULT result = m_player->Init(tree, true);
    // A player whose tables did not load has no variables: the steps below
    // would only add error boxes to the one that said why, and the main job
    // stops at once.
    if (FAILED(result))
        return result;
    m_player->Start(nullptr);
    // A program ended between writing a new suspend save and deleting the
    // old one left both; the newest is the suspended game.
    DeleteOlderSuspendSaves(m_player.Get());

    AddExtraArchives(GetSettingsFile().ReadValue("archive/add"));

    // No readable global save yet (the first start, or a damaged file):
    // the names last entered start empty.
    // Read within the global save's bound, as the player read it: a larger
    // file is refused by its size. Memory that runs out for this look is
    // no sign of a damaged file: the names the player's read took stay.
    const std::string globalFile = GetString(m_player->GetRootNode(), "global_savedata/filename");
    const ref_ptr<VeskFileStream> globalBytes = OpenSaveFileForReading(globalFile, kGlobalSaveSizeLimit);
    ref_ptr<VeskSealStream> global(new VeskSealStream);
    const HRESULT globalRead = globalBytes.IsValid() ? global->LoadChecked(globalBytes.Get()) : VESK_E_FAIL;
    global.Release();
    if (FAILED(globalRead) && globalRead != E_OUTOFMEMORY) {
        IGCDBNode* globals = m_player->GetGlobalNode();
        SetString(globals, "namemod/last_enter/first", "");
        SetString(globals, "namemod/last_enter/last", "");
    }

    RegisterUiSounds();
    m_player->SetFlag("%memory%", 0);
    CreateMenubar();
    // From here on a session that ends without the game's quit (the
    // session manager's save request, the display's end) is kept.
    SetSessionKeeper(&KeepTheSession);
    return result;
}

void AppClass::KeepSession()
{
    if (m_player.IsValid()) {
        m_player->SaveGlobalData();
        // Written only while a game is in play (also while a load replaces
        // it): the game to resume.
        m_player->SaveAbortData();
    }
    TakeDisplayMode();
    SaveSettings(GetSettingsFile().GetFileName());
}

void AppClass::SetWindowIcons()
{
    IGWindow* window = GetWindow();
    HWND hwnd = window != nullptr ? window->GetHandle() : nullptr;
    if (hwnd == nullptr)
        return;
    RegisterGameIcons();
    const auto token = [](HICON icon) { return static_cast<LPARAM>(reinterpret_cast<uintptr_t>(icon)); };
    SendMessageA(hwnd, WM_SETICON, ICON_BIG, token(LoadIconA(nullptr, MAKEINTRESOURCEA(kBigIconId))));
    SendMessageA(hwnd, WM_SETICON, ICON_SMALL, token(LoadIconA(nullptr, MAKEINTRESOURCEA(kSmallIconId))));
}

void AppClass::PreTranslateMessage(MSG* msg)
{
    IGCDBNode* root = m_player.IsValid() ? m_player->GetRootNode() : nullptr;
    int32_t active = 0;
    int32_t id = 0;
    if (msg != nullptr && FindTreeLong(root, "win_dialog/active", &active) && active != 0 &&
        FindTreeLong(root, "win_dialog/hwnd", &id) && id != 0) {
        // The tree holds the dialog's 32-bit window id: a handle would not
        // fit, and a dialog gone since names no window.
        if (HWND dialog = WindowFromId(static_cast<uint32_t>(id)))
            if (IsDialogMessageA(dialog, msg))
                return;
    }
    VeskApp::PreTranslateMessage(msg);
}

void AppClass::ChooseSaveFolderOnce()
{
    if (m_saveFolderChosen)
        return;
    m_saveFolderChosen = true;
    ChooseSaveFolder();
}

void AppClass::ChooseSaveFolder()
{
    VeskSpecialFolder* folder = GetSpecialFolder();
    if (folder == nullptr)
        return;
    ConfigInfo& settings = GetSettingsFile();
    const std::string dest = settings.ReadValue("config/savedest");
    const int32_t standard = folder->SupportsSavedGames() ? VeskSpecialFolder::kSavedGames : VeskSpecialFolder::kMyGames;
    // A folder that cannot be made now is kept all the same (and named at
    // start by ReportUnusableFolders): the saves go there or nowhere.
    if (dest.empty()) {
        folder->ChooseMode(standard, nullptr);
        settings.WriteValueOrLog("config/savedest",
                                 standard == VeskSpecialFolder::kSavedGames ? "<savedgame>" : "<mygame>");
    } else if (dest == "<mygame>") {
        folder->ChooseMode(VeskSpecialFolder::kMyGames, nullptr);
    } else if (dest == "<savedgame>") {
        folder->ChooseMode(VeskSpecialFolder::kSavedGames, nullptr);
    } else if (const std::string refusal = SaveFolderRefusal(dest); refusal.empty()) {
        folder->SetMode(VeskSpecialFolder::kCustom, dest.c_str());
    } else {
        // A folder the settings dialog would refuse (edited by hand or
        // damaged, or one that became unusable since: removed, read-only,
        // on a disk not mounted now): the saves would otherwise land in the
        // working folder or wherever the text leads.
        UseDefaultSaveFolderInstead(refusal);
    }
}

void AppClass::UseDefaultSaveFolderInstead(const std::string& reason)
{
    VeskSpecialFolder* folder = GetSpecialFolder();
    if (folder == nullptr)
        return;
    const std::string dest = GetSettingsFile().ReadValue("config/savedest");
    const int32_t standard = folder->SupportsSavedGames() ? VeskSpecialFolder::kSavedGames : VeskSpecialFolder::kMyGames;
    // A text longer than any folder (damaged) is shown cut, on a
    // character's boundary; any folder the system takes is shown whole.
    const bool cut = dest.size() > kSaveFolderTextLimit;
    const std::string shown = cut ? CutSaveFolderText(dest) + "..." : dest;
    WriteLog(SystemLog, "config/savedest: %s is not a usable save folder (%s); the default folder is used",
             shown.c_str(), reason.c_str());
    folder->ChooseMode(standard, nullptr);
    const std::string instead = folder->GetFolder();
    ReportError(GlobalErrorReporter,
                "設定ファイルで指定されたセーブデータの保存先フォルダが使えません。\n\t%s\n\t(%s)\n"
                "かわりに次のフォルダにセーブします。\n\t%s",
                cut ? shown.c_str() : ShownFolderText(dest).c_str(), reason.c_str(),
                instead.empty() ? "(ホームフォルダが見つかりません)" : ShownFolderText(instead).c_str());
}

void AppClass::ReportUnusableFolders()
{
    std::vector<std::pair<std::string, std::string>> unusable; // folder, reason
    // A folder that can be made may still take no file of the game's (a
    // home whose path leaves no room for a file name): one of its longest
    // names is tried there too. The trial is a temporary of that name, one
    // the start's clean-up of that folder takes should the game be ended
    // before the trial is removed.
    auto check = [&](const std::string& folder, const char* longestName) {
        if (folder.empty())
            unusable.emplace_back(folder, "no home folder is known");
        else if (!FileMakeFolders(folder.c_str()) || !FileCanWriteFolder(folder.c_str()) ||
                 !FileCanMakeFileIn(folder.c_str(), longestName))
            unusable.emplace_back(folder, FileLastFault());
    };
    VeskSpecialFolder* folder = GetSpecialFolder();
    if (folder != nullptr)
        check(folder->GetFolder(), kLongestSaveFileName);
    // Settings read from the working folder stay there; those of the
    // user's own folder are written back into it. Settings held for this
    // run (their file could not be read) are written nowhere: their
    // folder is no concern of this run's.
    std::string settingsFolder, settingsName;
    FileSplitPath(GetSettingsFile().GetFileName(), &settingsFolder, &settingsName);
    if (settingsFolder.size() > 1 && !GetSettingsFile().IsHeldForThisRun())
        check(settingsFolder, settingsName.c_str());
    if (unusable.empty())
        return;
    std::string text = "セーブデータや設定を保存するフォルダが使えません。"
                       "ゲームは続けられますが、セーブと設定の保存はできません。";
    for (const auto& [path, reason] : unusable) {
        WriteLog(SystemLog, "start: the folder %s cannot be used: %s", path.c_str(), reason.c_str());
        text += "\n\t" + (path.empty() ? std::string("(ホームフォルダが見つかりません)") : ShownFolderText(path)) +
                "\n\t(" + reason + ")";
    }
    ReportError(GlobalErrorReporter, "%s", text.c_str());
}

void AppClass::AddExtraArchives(const std::string& list)
{
    IGStreamMng* streams = VeskIfSingleton<IGStreamMng>::GetOrCreate(CLSID_VeskStreamMng, CLSID_VeskStreamMng);
    if (streams == nullptr)
        return;
    size_t start = 0;
    while (start < list.size()) {
        size_t comma = list.find(',', start);
        if (comma == std::string::npos)
            comma = list.size();
        const std::string name = list.substr(start, comma - start);
        start = comma + 1;
        if (name.empty())
            continue;
        ref_ptr<IGStream> alias;
        if (FAILED(streams->Open((name + "/alias").c_str(), alias.ReleaseAndGetAddressOf())) || !alias.IsValid())
            continue;
        // A search-folder name is short: the first 255 bytes, up to a NUL.
        std::vector<char> bytes(255);
        const uint32_t got = alias->Read(bytes.data(), static_cast<uint32_t>(bytes.size()));
        const std::string segment = AliasName(bytes.data(), std::min<size_t>(got, bytes.size()));
        if (!segment.empty())
            streams->AddSearchPath(segment.c_str(), name.c_str());
    }
}

void AppClass::SetupFonts()
{
    const char face[] = "ＭＳ ゴシック";
    const char style[] = "<font color=F2F8F9FF><edge size=1 color=1D3663FF>";
    ref_ptr<IGFont> fonts[4];
    const int32_t heights[4] = {10, 12, 16, 20};
    for (int i = 0; i < 4; ++i) {
        fonts[i] = CreateFontObject();
        if (fonts[i].IsValid())
            fonts[i]->CreateFromFace(heights[i], face, 4);
    }
    // The heart glyph (Shift-JIS 0x81A5) is a picture on the 12 and 16 fonts.
    const struct {
        IGFont* font;
        const char* picture;
    } hearts[] = {{fonts[1].Get(), "parts/gaiji/heart12.pgx"}, {fonts[2].Get(), "parts/gaiji/heart16.pgx"}};
    for (const auto& heart : hearts) {
        ref_ptr<IGBg> picture = LoadImageByName(heart.picture, 0);
        if (heart.font != nullptr && picture.IsValid())
            heart.font->SetGaiji(0x81A5, picture.Get(), nullptr);
    }
    ParseFontStyle(GUID_GothicSet10, fonts[0].Get(), style);
    ParseFontStyle(GUID_GothicSet12, fonts[1].Get(), style);
    ParseFontStyle(GUID_GothicSet16, fonts[2].Get(), style);
    ParseFontStyle(GUID_GothicSet16B, fonts[2].Get(), style);
    ParseFontStyle(GUID_PopupTextSet, fonts[3].Get(), style);
}

int32_t AppClass::RegisterUiSounds()
{
    if (!m_seMng.IsValid())
        return 0;
    for (const UiSound* sound = kUiSounds; sound->path != nullptr; ++sound)
        m_seMng->Register(sound->id, sound->path, sound->copies);
    return 0;
}

int32_t AppClass::CreateMenubar()
{
    IGWindow* window = GetWindow();
    if (window == nullptr)
        return 0;
    auto* menubar = new AVGMenubar;
    menubar->Attach(window);
    ref_ptr<VeskMenubarMng> manager(new AVGMenubarMng);
    window->SetMenubar(menubar, manager.Get());
    return 0;
}

void AppClass::InitNewGame()
{
    if (!m_player.IsValid())
        return;
    IGCDBNode* game = m_player->GetGameNode();
    FILETIME now{};
    GetSystemTimeAsFileTime(&now);
    SetString(game, "game/uid", FormatGameUid(now));
    SetString(game, "game/chaptor/title", "");
    SetInt(game, "autosave/lastload_lineno", 0);
    SetInt(game, "namemod/enable", 0);
    // The hero's default names: what the script's name marks stand for until
    // the player renames him, and what the name question offers as default.
    SetString(game, "namemod/default/first", kHeroGivenName);
    SetString(game, "namemod/default/last", kHeroFamilyName);
}


int32_t GetExitCount()
{
    AppClass* app = AppClass::GetInstance();
    IGScPlayer* player = app != nullptr ? app->GetPlayer() : nullptr;
    IGCDBNode* global = player != nullptr ? player->GetGlobalNode() : nullptr;
    IGCDBData* item = global != nullptr ? global->GetData("exitcount") : nullptr;
    if (item == nullptr || item->GetType() != CDB_TYPE_LONG)
        return 0;
    return static_cast<IGCDBDataLong*>(item)->Get();
}

void IncrementExitCount()
{
    AppClass* app = AppClass::GetInstance();
    IGScPlayer* player = app != nullptr ? app->GetPlayer() : nullptr;
    if (player == nullptr)
        return;
    SetInt(player->GetGlobalNode(), "exitcount", NextExitCount(GetExitCount()));
}
