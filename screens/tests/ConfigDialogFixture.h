// The configuration dialog run for real (Qt's offscreen platform, or a
// display): a scenario player that went through Init, the engine
// application with its per-user folder and settings file in a temporary
// folder, a main window, recorded display, sound-effect and voice
// services. The application's frame pump runs a per-frame script, so a
// test sets a control and sends its notification, or presses a sheet
// button, as the reader would; every event the dialog's callback sees is
// recorded.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "kernel/ref_ptr.h"
// (first: the voice fakes use it)
#include "director/tests/VoiceFakes.h"
#include "game/GameScenarioPlayer.h"
#include "kernel/IGApp.h"
#include "kernel/VeskApp.h"
#include "kernel/VeskDiagnostics.h"
#include "kernel/VeskGlobals.h"
#include "kernel/VeskIfSingleton.h"
#include "kernel/VeskInstanceGuids.h"
#include "kernel/VeskWindow.h"
#include "platform/Controls.h"
#include "platform/Dialog.h"
#include "platform/DriveType.h"
#include "platform/GamePath.h"
#include "platform/Platform.h"
#include "platform/PropertySheet.h"
#include "platform/Shell.h"
#include "platform/Window.h"
#include "platform/null/ScriptedMessageBoxes.h"
#include "platform/tests/TempFolder.h"
#include "scenario/ScenarioTree.h"
#include "scenario/VeskScenario.h"
#include "scenario/tests/ScenarioServiceFakes.h"
#include "screens/AVGConfigDlg.h"
#include "screens/AVGConfigPropPage.h"
#include "storage/StorageCreators.h"
#include "storage/VeskUserFolder.h"

// The engine application with a frame pump that runs the test's script
// and nothing else. Frames past the limit end the run with an exception
// (a test whose script never closes the sheet fails instead of hanging).
class ConfigTestApp : public VeskApp {
public:
    void PumpFrame() override
    {
        ++frames;
        if (onFrame)
            onFrame(frames);
        if (quitAtFrame != 0 && frames >= quitAtFrame)
            throw VeskAppQuitException();
        if (frames > kFrameLimit)
            throw std::runtime_error("the sheet did not close");
    }
    static constexpr int32_t kFrameLimit = 3000;
    int32_t frames = 0;
    int32_t quitAtFrame = 0;
    std::function<void(int32_t)> onFrame;
};

// The dialog with every callback event recorded as "id:code".
class RecordingConfigDlg : public AVGConfigDlg {
public:
    bool OnControlEvent(HWND page, AVGCCBase* control, uint32_t code) override
    {
        if (control != nullptr)
            events.push_back(std::to_string(control->GetId()) + ":" + std::to_string(code));
        return AVGConfigDlg::OnControlEvent(page, control, code);
    }
    std::vector<std::string> events;
};

class RecordingSeMng final : public VeskCounterMember<RecordingSeMng, IGSeMng> {
public:
    HRESULT Init(IGPcmDevice*) override { return S_OK; }
    HRESULT Uninit() override { return S_OK; }
    HRESULT GetDevice(IGPcmDevice**) override { return E_FAIL; }
    HRESULT Register(int32_t, const char*, int32_t) override { return S_OK; }
    HRESULT Update() override { return S_OK; }
    HRESULT PlayFile(const char* path, bool loop, int32_t* id) override
    {
        played.push_back(std::string(path) + (loop ? " loop" : ""));
        if (id != nullptr)
            *id = -1;
        return S_OK;
    }
    HRESULT Play(int32_t, bool, int32_t*) override { return S_OK; }
    HRESULT Stop(int32_t) override { return S_OK; }
    bool IsPlaying(int32_t) override { return false; }
    HRESULT StopRegistered(int32_t) override { return S_OK; }
    bool IsRegisteredPlaying(int32_t) override { return false; }
    HRESULT StopAll() override { return S_OK; }
    HRESULT SetEnable(bool) override { return S_OK; }
    HRESULT SetVolume(int32_t) override { return S_OK; }
    HRESULT SetDefaultVolume(int32_t) override { return S_OK; }
    bool GetEnable() override { return true; }
    int32_t GetVolume() override { return 0; }
    int32_t GetDefaultVolume() override { return 0; }
    HRESULT SetPlayVolume(int32_t, int32_t) override { return S_OK; }
    int32_t GetPlayVolume(int32_t) override { return 0; }
    HRESULT SetPlayPan(int32_t, int32_t) override { return S_OK; }
    HRESULT Reserved(int32_t) override { return S_OK; }

    std::vector<std::string> played;
};

// A folder of the test (ASCII names that exist as written) as the reader
// sees it: '/' between the names.
inline std::string WithSlashes(std::string path)
{
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
}

inline VeskObject* MakeConfigTestFolder(const char* manufacturer, const char* product)
{
    auto* folder = new VeskSpecialFolder;
    folder->SetIdentity(manufacturer, product);
    return folder;
}

class ConfigDialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!PlatformHasDisplay())
            GTEST_SKIP() << "no display and no offscreen Qt platform";
        setenv("XDG_CONFIG_HOME", temp.File("config").c_str(), 1);
        setenv("XDG_DATA_HOME", temp.File("data").c_str(), 1);
        setenv("HOME", temp.path().c_str(), 1);
        // The logs go to the test's own folder: the working folder is
        // shared with every test program running beside this one.
        s_logFolder = temp.File("logs");
        std::filesystem::create_directories(s_logFolder);
        keptLogPath = SetLogPathResolver([](const char* name) { return s_logFolder + "/" + name; });
        // Every folder of the test lies on a fixed disk unless a test says
        // otherwise.
        SetMountsForTesting({{"/", "ext4", false}});
        SetSpecialFolderMaker(&MakeConfigTestFolder);
        AppIdentity identity;
        identity.manufacturer = "Ondrel Soft";
        identity.product = "Zelvaran";
        app->SetAppIdentity(&identity, nullptr);
        temp.Write("config.cfg", "[config]\r\nsavedest=<mygame>\r\n");
        app->GetSettingsFile() = ConfigInfo(temp.File("config.cfg"));
        app->GetSpecialFolder()->SetMode(VeskSpecialFolder::kMyGames, nullptr);
        SetCurrentApp(app.Get());

        ASSERT_EQ(window->CreateBasic("game", WS_OVERLAPPEDWINDOW, 0, 0, 320, 240, nullptr, nullptr, nullptr,
                                      nullptr),
                  S_OK);
        root = CreateCDBNode();
        root->GetOrCreateLong("global_savedata/init")->Set(1);
        SetTreeString(root.Get(), "global_savedata/filename", temp.File("gsave.dat").c_str());
        ASSERT_EQ(player->Init(root.Get(), false), S_OK);
        SetScenarioPlayer(player.Get());
        voices->files = {"voice/sys_title_t.wav", "voice/sys_title_k.wav", "voice/sys_title_h.wav",
                         "voice/sys_etc_a.wav",   "voice/sys_etc_b.wav",   "voice/sys_etc_k.wav"};
        GlobalErrorReporter.enabled = true;
        dialog = std::make_unique<RecordingConfigDlg>();
    }

    void TearDown() override
    {
        dialog.reset();
        GlobalErrorReporter.enabled = false;
        SetShellOpenHookForTesting({});
        SetFolderBrowserHookForTesting({});
        SetMountsForTesting({});
        SetScenarioPlayer(nullptr);
        if (player.IsValid())
            player->Term();
        window->Destroy();
        SetCurrentApp(nullptr);
        SetSpecialFolderMaker(nullptr);
        ResetLogFileForTesting(SystemLog);
        ResetLogFileForTesting(DeviceLog);
        SetLogPathResolver(keptLogPath);
    }

    // Runs the dialog with a script: frame n runs steps[n - 1]; later
    // frames run nothing.
    void Run(const char* startPage, std::vector<std::function<void()>> steps)
    {
        app->frames = 0;
        app->onFrame = [this, steps](int32_t frame) {
            if (frame >= 1 && size_t(frame) <= steps.size())
                steps[size_t(frame - 1)]();
        };
        dialog->DoModal(startPage);
        app->onFrame = nullptr;
    }

    HWND Page(int32_t key)
    {
        AVGConfigPropPage* page = AVGConfigPropPage::FindPage(key);
        return page != nullptr ? page->GetHwnd() : nullptr;
    }
    HWND Item(int32_t key, int id) { return GetDlgItem(Page(key), id); }

    // Runs the messages queued so far as the sheet's loop would, so that a
    // step sees what its own input did.
    void Settle()
    {
        MSG msg{};
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_QUIT) {
                PostQuitMessage(int(msg.wParam));
                return;
            }
            HWND sheet = dialog->GetSheet();
            const LPARAM token = PointerToLParam(&msg);
            const bool taken = sheet != nullptr && IsWindow(sheet) && SendMessageA(sheet, PSM_ISDIALOGMESSAGE, 0, token);
            ReleasePointerLParam(token);
            if (!taken) {
                TranslateMessage(&msg);
                DispatchMessageA(&msg);
            }
        }
    }

    // What the reader does, as the items report it.
    void Click(int32_t key, int id)
    {
        SendDlgItemMessageA(Page(key), id, BM_CLICK, 0, 0);
        Settle();
    }
    void Choose(int32_t key, int id, int index)
    {
        SendDlgItemMessageA(Page(key), id, CB_SETCURSEL, WPARAM(index), 0);
        SendMessageA(Page(key), WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE), 0);
    }
    void ShowPageNow(int32_t key)
    {
        SendMessageA(dialog->GetSheet(), PSM_SETCURSEL, WPARAM(key), 0);
        Settle();
    }
    // A drag to pos; released, it ends the track.
    void Slide(int32_t key, int id, int pos, bool release)
    {
        HWND item = Item(key, id);
        SendMessageA(item, TBM_SETPOS, TRUE, pos);
        const LPARAM token = PointerToLParam(item);
        SendMessageA(Page(key), WM_HSCROLL, MAKEWPARAM(TB_THUMBTRACK, pos), token);
        if (release)
            SendMessageA(Page(key), WM_HSCROLL, MAKEWPARAM(TB_ENDTRACK, 0), token);
        ReleasePointerLParam(token);
    }
    void Type(int32_t key, int id, const std::string& text) { SetDlgItemTextA(Page(key), id, text.c_str()); }
    void ShowPage(int32_t key) { PostMessageA(dialog->GetSheet(), PSM_SETCURSEL, WPARAM(key), 0); }
    void Press(int button)
    {
        PostMessageA(dialog->GetSheet(), WM_COMMAND, MAKEWPARAM(button, BN_CLICKED), 0);
        Settle();
    }

    std::string Text(int32_t key, int id)
    {
        std::vector<char> buffer(kEnginePathBufferSize + 1);
        GetDlgItemTextA(Page(key), id, buffer.data(), int(buffer.size()));
        return buffer.data();
    }
    int Selection(int32_t key, int id) { return int(SendDlgItemMessageA(Page(key), id, CB_GETCURSEL, 0, 0)); }

    IGCDBNode* Config() { return player->GetConfigNode(); }
    std::string ConfigString(const char* key) { return TreeString(Config(), key); }
    int32_t ConfigInt(const char* key) { return TreeInt(Config(), key); }
    std::string SaveDest() { return app->GetSettingsFile().ReadValue("config/savedest"); }
    VeskSpecialFolder* Folder() { return app->GetSpecialFolder(); }

    // The events of the dialog's callback seen so far, then forgotten.
    std::vector<std::string> TakeEvents()
    {
        std::vector<std::string> seen;
        seen.swap(dialog->events);
        return seen;
    }

    TempFolder temp;
    inline static std::string s_logFolder;
    LogPathResolver keptLogPath = nullptr;
    ref_ptr<ConfigTestApp> app{new ConfigTestApp()};
    ref_ptr<VeskWindow> window{new VeskWindow()};
    ref_ptr<IGCDBNode> root;
    ref_ptr<VeskScenario> player{new VeskScenario()};
    ref_ptr<FakeDisplay> display{new FakeDisplay()};
    ref_ptr<RecordingSeMng> se{new RecordingSeMng()};
    std::shared_ptr<VoiceLog> voices = std::make_shared<VoiceLog>();
    ref_ptr<RecordingDevice> device{new RecordingDevice(voices)};
    ScopedService<IGWindow> windowService{INSTID_MainWindow, window.Get()};
    ScopedService<IGDisplay> displayService{INSTID_Display, display.Get()};
    ScopedService<IGSeMng> seService{INSTID_SeMng, se.Get()};
    ScopedService<IGPcmDevice> deviceService{INSTID_PcmDevice, device.Get()};
    ScriptedMessageBoxes boxes;
    // Made once the player is in place (its voices play over it).
    std::unique_ptr<RecordingConfigDlg> dialog;
};
