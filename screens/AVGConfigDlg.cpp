// The configuration dialog's frame: the pages and their wrappers, the
// modeless sheet with its message loop beside the game's frames, the page
// procedure, and the close.
#include "screens/AVGConfigDlg.h"

#include "director/VeskScVoiceMng.h"
#include "game/GameScenarioPlayer.h"
#include "kernel/IGApp.h"
#include "kernel/IGWindow.h"
#include "kernel/VeskApp.h"
#include "kernel/VeskIfSingleton.h"
#include "kernel/VeskInstanceGuids.h"
#include "kernel/VeskRootJob.h"
#include "platform/Controls.h"
#include "platform/PropertySheet.h"
#include "platform/Timer.h"
#include "platform/Version.h"
#include "platform/Window.h"
#include "scenario/IGScPlayer.h"
#include "screens/AVGConfigPropPage.h"
#include "screens/ConfigDialogTemplates.h"
#include "sprite/VeskUISprite.h"
#include "storage/VeskUserFolder.h"

namespace {

int32_t g_closeResult = 0;

// The longest the sheet's loop waits for a message before it runs a frame
// of the game anyway: without a sound device nothing else would wake it.
constexpr DWORD kFrameWaitMs = 16;

// The barrier sprite's priority and its input-barrier job flag.
constexpr int32_t kBarrierPriority = 100000;
constexpr uint32_t kInputBarrierFlag = 0x2000;

HWND MainWindowHandle()
{
    IGWindow* window = VeskIfSingleton<IGWindow>::Get(INSTID_MainWindow);
    return window != nullptr ? window->GetHandle() : nullptr;
}

VeskApp* CurrentVeskApp()
{
    return dynamic_cast<VeskApp*>(GetCurrentApp());
}

VeskSpecialFolder* CurrentSpecialFolder()
{
    VeskApp* app = CurrentVeskApp();
    return app != nullptr ? app->GetSpecialFolder() : nullptr;
}

int32_t StartPageIndex(const char* name)
{
    if (name == nullptr)
        return 0;
    const std::string page = name;
    if (page == "control")
        return 1;
    if (page == "system")
        return 2;
    if (page == "sound")
        return 3;
    return 0;
}

void PumpGameFrame()
{
    if (IGApp* app = GetCurrentApp())
        app->PumpFrame();
}

AVGConfigPropPage* PageOfWindow(HWND hwnd)
{
    for (int32_t key = 0; key < 4; ++key) {
        AVGConfigPropPage* page = AVGConfigPropPage::FindPage(key);
        if (page != nullptr && page->GetHwnd() == hwnd && hwnd != nullptr)
            return page;
    }
    return nullptr;
}

void SetMessageResult(HWND hwnd, LONG_PTR value)
{
    SetWindowLongPtrA(hwnd, DWLP_MSGRESULT, value);
}

} // namespace

int32_t GetConfigCloseResult()
{
    return g_closeResult;
}

AVGConfigDlg::AVGConfigDlg() : m_voiceMng(new VeskScVoiceMng(GetScenarioPlayer())) {}

AVGConfigDlg::~AVGConfigDlg()
{
    m_voiceMng.Release();
}

bool AVGConfigDlg::DoModal(const char* startPage)
{
    IGScPlayer* player = GetScenarioPlayer();
    // The configuration as it is now, for a cancel.
    if (player != nullptr)
        player->BackupConfig();

    // The pages from the template set the system asks for.
    RegisterConfigDialogTemplates();
    OSVERSIONINFOA version{};
    version.dwOSVersionInfoSize = sizeof version;
    const bool nt = GetVersionExA(&version) && version.dwPlatformId == VER_PLATFORM_WIN32_NT;
    const WORD* templates = nt ? kConfigTemplatesNt : kConfigTemplatesOther;
    m_mainWindow = MainWindowHandle();
    HINSTANCE instance =
        m_mainWindow != nullptr ? reinterpret_cast<HINSTANCE>(GetWindowLongPtrA(m_mainWindow, GWLP_HINSTANCE)) : nullptr;
    static const char* const kTitles[4] = {"表示", "操作", "システム", "サウンド"};
    PROPSHEETPAGEA records[4];
    for (int32_t key = 0; key < 4; ++key) {
        records[key] = PROPSHEETPAGEA{48,         PSP_USETITLE, instance, MAKEINTRESOURCEA(templates[key]),
                                      kTitles[key], ConfigPageDlgProc, key};
    }
    // The sheet.
    PROPSHEETHEADERA header{PROPSHEETHEADERA_V2_SIZE, PSH_MODELESS, m_mainWindow, instance, "設定", 4, 0, records};

    // The callback and the pages with their wrappers.
    ref_ptr<ConfigControlCallback> callback = MakeMemberCallback(&AVGConfigDlg::OnControlEvent, this);
    ConfigControlCallback* cb = callback.Get();
    AVGConfigPropPage view(0);
    AVGConfigPropPage control(1);
    AVGConfigPropPage system(2);
    AVGConfigPropPage sound(3);
    view.AddControl(new AVGCCComboBox(1100, cb));
    view.AddControl(new AVGCCComboBox(1101, cb));
    view.AddControl(new AVGCCComboBox(1102, cb));
    view.AddControl(new AVGCCTrackBar(1103, cb));
    view.AddControl(new AVGCCComboBox(1104, cb));
    view.AddControl(new AVGCCTrackBar(1105, cb));
    control.AddControl(new AVGCCCheckBox(1200, cb));
    control.AddControl(new AVGCCTrackBar(1201, cb));
    control.AddControl(new AVGCCCheckBox(1202, cb));
    control.AddControl(new AVGCCCheckBox(1203, cb));
    control.AddControl(new AVGCCCheckBox(1204, cb));
    control.AddControl(new AVGCCComboBox(1205, cb));
    control.AddControl(new AVGCCComboBox(1206, cb));
    control.AddControl(new AVGCCComboBox(1207, cb));
    system.AddControl(new AVGCCComboBox(1300, cb));
    system.AddControl(new AVGCCCheckBox(1303, cb));
    system.AddControl(new AVGCCCheckBox(1304, cb));
    system.AddControl(new AVGCCCheckBox(1305, cb));
    system.AddControl(new AVGCCButton(1306, cb));
    system.AddControl(new AVGCCEditBox(1307, cb));
    system.AddControl(new AVGCCButton(1308, cb));
    system.AddControl(new AVGCCComboBox(1309, cb));
    system.AddControl(new AVGCCButton(1310, cb));
    for (int32_t id = 1400; id <= 1403; ++id)
        sound.AddControl(new AVGCCTrackBar(id, cb));
    sound.AddControl(new AVGCCComboBox(1404, cb));
    sound.AddControl(new AVGCCCheckBox(1420, cb));
    for (int32_t id = 1411; id <= 1414; ++id)
        sound.AddControl(new AVGCCTrackBar(id, cb));

    // The save folder as it stands: what a cancel goes back to.
    if (VeskSpecialFolder* folder = CurrentSpecialFolder()) {
        m_committedMode = folder->GetMode();
        m_committedPath = folder->GetCustomPath();
    }

    // The sheet on its start page (made on page 0 first).
    const INT_PTR made = PropertySheetA(&header);
    m_sheet = made == -1 ? nullptr : reinterpret_cast<HWND>(made);
    if (m_sheet != nullptr)
        SendMessageA(m_sheet, PSM_SETCURSEL, WPARAM(StartPageIndex(startPage)), 0);
    // The frames pumped meanwhile take messages too: the sheet sees them
    // first, whichever loop takes them.
    if (VeskApp* app = CurrentVeskApp(); app != nullptr && m_sheet != nullptr)
        app->SetModelessSheet(m_sheet);

    // The game takes no input and no requests meanwhile.
    if (m_mainWindow != nullptr)
        EnableWindow(m_mainWindow, FALSE);
    if (player != nullptr)
        player->EnableRequests(false);

    // Nothing under the barrier gets pointer or key input.
    m_barrier = ref_ptr<VeskUISprite>(new VeskUISprite);
    m_barrier->SetFlags(m_barrier->GetFlags() | kInputBarrierFlag);
    if (VeskRootJob* root = VeskIfSingleton<VeskRootJob>::Get(INSTID_RootJob))
        root->AddChild(m_barrier.Get(), kBarrierPriority);

    // The sheet's loop; whatever leaves it, the game gets its window,
    // its requests and its configuration back.
    try {
        RunSheetLoop();
    } catch (...) {
        Close(true);
        throw;
    }
    // The close.
    Close(g_closeResult == 2);
    return false;
}

void AVGConfigDlg::RunSheetLoop()
{
    for (;;) {
        if (m_sheet == nullptr || !IsWindow(m_sheet) || SendMessageA(m_sheet, PSM_GETCURRENTPAGEHWND, 0, 0) == 0)
            return;
        if (MsgWaitForMultipleObjects(0, nullptr, FALSE, kFrameWaitMs, QS_ALLINPUT) == WAIT_TIMEOUT) {
            PumpGameFrame();
            continue;
        }
        MSG msg{};
        const BOOL got = GetMessageA(&msg, nullptr, 0, 0);
        if (got == 0) {
            // The program is quitting: the loop that called the dialog must
            // see the quit too. The sheet ends as cancelled.
            PostQuitMessage(int(msg.wParam));
            g_closeResult = 2;
            return;
        }
        if (got == -1) {
            // Nothing can arrive any more (no display).
            g_closeResult = 2;
            return;
        }
        bool taken = false;
        if (m_sheet != nullptr && IsWindow(m_sheet)) {
            const LPARAM token = PointerToLParam(&msg);
            taken = SendMessageA(m_sheet, PSM_ISDIALOGMESSAGE, 0, token) != 0;
            ReleasePointerLParam(token);
        }
        if (!taken) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
            PumpGameFrame();
        }
    }
}

void AVGConfigDlg::Close(bool cancelled)
{
    IGScPlayer* player = GetScenarioPlayer();
    if (VeskApp* app = CurrentVeskApp(); app != nullptr && app->GetModelessSheet() == m_sheet)
        app->SetModelessSheet(nullptr);
    if (m_sheet != nullptr && IsWindow(m_sheet))
        DestroyWindow(m_sheet);
    m_sheet = nullptr;
    if (player != nullptr) {
        player->EnableRequests(true);
        player->ClearRequest();
    }
    if (m_mainWindow != nullptr) {
        EnableWindow(m_mainWindow, TRUE);
        SetWindowPos(m_mainWindow, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOSENDCHANGING);
    }
    // A cancel also takes back a folder mode chosen but never applied, so
    // that saves stay where the settings file says they are: that folder
    // also when it cannot be made now.
    if (cancelled) {
        if (VeskSpecialFolder* folder = CurrentSpecialFolder()) {
            if (folder->GetMode() != m_committedMode || folder->GetCustomPath() != m_committedPath)
                folder->ChooseMode(m_committedMode, m_committedPath.empty() ? nullptr : m_committedPath.c_str());
        }
    }
    if (player != nullptr)
        player->ApplyConfig(cancelled);
    // Left to the root job, which drops it at its next update.
    m_barrier.Release();
    m_mainWindow = nullptr;
}

INT_PTR ConfigPageDlgProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_INITDIALOG: {
        auto* record = static_cast<PROPSHEETPAGEA*>(PointerFromLParam(lParam));
        AVGConfigPropPage* page = record != nullptr ? AVGConfigPropPage::FindPage(int32_t(record->lParam)) : nullptr;
        if (page != nullptr) {
            g_closeResult = 0;
            page->SetHwnd(hwnd);
            for (const auto& [id, control] : page->GetControls())
                control->Notify(hwnd, kConfigEventInit);
        }
        return TRUE;
    }
    case WM_COMMAND: {
        const WORD code = HIWORD(wParam);
        if (code != BN_CLICKED && code != CBN_SELCHANGE && code != EN_CHANGE)
            return FALSE;
        AVGConfigPropPage* page = PageOfWindow(hwnd);
        AVGCCBase* control = page != nullptr ? page->FindControl(LOWORD(wParam)) : nullptr;
        if (control != nullptr)
            control->Notify(hwnd, kConfigEventChanged);
        return FALSE;
    }
    case WM_HSCROLL: {
        AVGConfigPropPage* page = PageOfWindow(hwnd);
        if (page == nullptr)
            return FALSE;
        HWND item = static_cast<HWND>(PointerFromLParam(lParam));
        for (const auto& [id, control] : page->GetControls()) {
            if (item == nullptr || GetDlgItem(hwnd, id) != item)
                continue;
            ref_ptr<AVGCCBase> held = control;
            held->Notify(hwnd, kConfigEventChanged);
            if (LOWORD(wParam) == TB_ENDTRACK)
                held->Notify(hwnd, kConfigEventEndTrack);
            break;
        }
        return FALSE;
    }
    case WM_NOTIFY: {
        auto* header = static_cast<NMHDR*>(PointerFromLParam(lParam));
        if (header == nullptr)
            return FALSE;
        if (header->code == PSN_QUERYCANCEL) {
            g_closeResult = 2;
            SetMessageResult(hwnd, 0);
            return TRUE;
        }
        if (header->code == PSN_APPLY) {
            AVGConfigPropPage* page = PageOfWindow(hwnd);
            if (page == nullptr)
                return FALSE;
            for (const auto& [id, control] : page->GetControls()) {
                if (!control->Notify(hwnd, kConfigEventApply)) {
                    SetMessageResult(hwnd, PSNRET_INVALID);
                    return TRUE;
                }
            }
        }
        return FALSE;
    }
    default:
        return FALSE;
    }
}
