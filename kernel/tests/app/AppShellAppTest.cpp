// A test application derived from VeskApp whose main job runs a short script
// of frames under the manual clock and injected input: the order of one
// pass, activity, closing with and without confirmation, quitting through
// the exception, the services withdrawn at exit, the accelerator and the
// settings file.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <new>
#include <string>

#include "kernel/IGInput.h"
#include "kernel/IGMouse.h"
#include "kernel/VeskApp.h"
#include "kernel/VeskAppGuids.h"
#include "kernel/VeskDiagnostics.h"
#include "kernel/VeskGlobals.h"
#include "kernel/tests/app/AppShellFakes.h"
#include "platform/Controls.h"
#include "platform/Cp932.h"
#include "platform/Files.h"
#include "platform/Gdi.h"
#include "platform/Platform.h"
#include "platform/Profile.h"
#include "platform/PropertySheet.h"
#include "platform/SessionEnd.h"
#include "platform/Window.h"

namespace {

class TestApp final : public VeskApp {
public:
    std::function<void(TestApp&)> script;
    std::function<void()> onInit;
    bool exitRan = false;
    int frames = 0;

    void InitInstance() override
    {
        VeskApp::InitInstance();
        if (onInit)
            onInit();
    }
    void MainJob() override
    {
        if (script)
            script(*this);
    }
    void ExitInstance() override
    {
        exitRan = true;
        VeskApp::ExitInstance();
    }
    void Frame()
    {
        ++frames;
        PumpFrame();
    }
    IGCounter* Counter() { return m_counter.Get(); }
    IGMouse* Mouse() { return m_mouse.Get(); }
    IGInput* Input() { return m_input.Get(); }
    void UseThreadPool(IGThreadPool* pool) { m_threadPool = ref_ptr<IGThreadPool>(pool); }
};

// A pool that answers Wait as told and records what it was asked.
class TestThreadPool final : public VeskCountWord<TestThreadPool, IGThreadPool> {
public:
    bool Wait(int32_t timeout) override
    {
        timeouts.push_back(timeout);
        return idle;
    }
    bool idle = true;
    std::vector<int32_t> timeouts;
};

class AppShellAppTest : public AppShellTest {
protected:
    ref_ptr<TestApp> MakeApp()
    {
        ref_ptr<TestApp> app(new TestApp);
        app->SetAppIdentity(nullptr, nullptr);
        return app;
    }
    bool Published(const GUID& id)
    {
        IUnknown* found = nullptr;
        if (FAILED(GetInterfaceMng()->GetInstance(id, &found)))
            return false;
        found->Release();
        return true;
    }
};

} // namespace

TEST_F(AppShellAppTest, OnePassTicksReadsInputRunsTheRootAndPresents)
{
    ref_ptr<TestApp> app = MakeApp();
    ref_ptr<TestSprite> probe(new TestSprite("probe", 0x1003));
    probe->Place(0, 0, 10, 10);
    std::vector<uint32_t> timesSeen;
    probe->onRun = [&] {
        timesSeen.push_back(app->Counter()->GetTime());
        EventLog().push_back("left " + std::to_string(app->Mouse()->GetButtonState(0)));
    };
    app->script = [&](TestApp& a) {
        input.SetForeground(a.GetWindow()->GetHandle());
        a.GetRootJob()->AddChild(probe.Get(), 0);
        a.Frame();
        TakeLog();
        SendMessageA(a.GetWindow()->GetHandle(), WM_LBUTTONDOWN, 0, 0);
        a.Frame();
        a.Frame();
    };
    app->Run();
    const auto log = TakeLog();
    // The mouse is sampled before the root job runs, so the press is seen in
    // the pass after it arrived; the root's passes come before the present.
    const std::vector<std::string> expected = {
        "run probe", "left 9", "state probe", "input probe 0", "present",
        "run probe", "left 8", "state probe", "input probe 0", "present"};
    std::vector<std::string> pass(log.begin(), log.begin() + std::min<size_t>(log.size(), expected.size()));
    for (std::string& line : pass)
        if (line.compare(0, 7, "present") == 0)
            line = "present";
    EXPECT_EQ(pass, expected);
    // Active pacing: 5 ms between passes, and the first pass did not wait.
    ASSERT_GE(timesSeen.size(), 3u); // the exit's detach walk runs it once more
    EXPECT_EQ(timesSeen[0], 0u);
    EXPECT_EQ(timesSeen[2] - timesSeen[1], 5u);
}

TEST_F(AppShellAppTest, CloseAsksWhenToldAndQuitsOnlyOnOk)
{
    ScriptedMessageBoxes boxes({IDCANCEL, IDOK});
    ref_ptr<TestApp> app(new TestApp);
    AppIdentity identity;
    identity.caption = "テスト";
    identity.confirmClose = true;
    app->SetAppIdentity(&identity, nullptr);
    bool stillRunningAfterCancel = false;
    app->script = [&](TestApp& a) {
        PostMessageA(a.GetWindow()->GetHandle(), WM_CLOSE, 0, 0);
        a.Frame();
        stillRunningAfterCancel = !a.IsQuitRequested() && IsWindow(a.GetWindow()->GetHandle());
        PostMessageA(a.GetWindow()->GetHandle(), WM_CLOSE, 0, 0);
        for (int i = 0; i < 10; ++i)
            a.Frame();
        ADD_FAILURE() << "the pass after the close did not throw";
    };
    app->Run();
    EXPECT_TRUE(stillRunningAfterCancel);
    EXPECT_EQ(app->frames, 2);
    ASSERT_EQ(boxes.shown().size(), 2u);
    EXPECT_EQ(boxes.shown()[0].text, "終了してもよろしいですか？");
    EXPECT_EQ(boxes.shown()[0].caption, "テスト");
    EXPECT_EQ(boxes.shown()[0].type, MB_OKCANCEL);
    EXPECT_TRUE(app->exitRan);
}

namespace {

std::string s_appLogFolder;

std::string ReadLogText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

} // namespace

// Memory that runs out where the program cannot do without it (in the main
// job, or while the application starts) ends the run as the quit does: the
// exit runs, Run returns, and the player is told in a box, with the
// system's reason, and in the system log; no abort.
TEST_F(AppShellAppTest, MemoryThatRunsOutEndsTheRunAsTheQuitDoesAndIsTold)
{
    s_appLogFolder = FileMakeTempFolder();
    ASSERT_FALSE(s_appLogFolder.empty());
    SetLogPathResolver([](const char* name) { return s_appLogFolder + "/" + name; });
    const struct {
        const char* name;
        bool atStart;
    } cases[] = {
        {"in the main job", false},
        {"while it starts", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedMessageBoxes boxes;
        ref_ptr<TestApp> app = MakeApp();
        if (c.atStart)
            app->onInit = [] { throw std::bad_alloc(); };
        app->script = [&](TestApp& a) {
            a.Frame();
            throw std::bad_alloc();
        };
        EXPECT_NO_THROW(app->Run());
        EXPECT_EQ(app->frames, c.atStart ? 0 : 1);
        EXPECT_TRUE(app->exitRan);
        EXPECT_FALSE(app->IsRunning());
        ASSERT_EQ(boxes.shown().size(), 1u);
        EXPECT_EQ(boxes.shown()[0].caption, "エラー");
        EXPECT_EQ(boxes.shown()[0].text,
                  "メモリが足りなくなったため、プログラムを終了します。\n\t(" + SystemErrorText(ENOMEM) + ")");
        ResetLogFileForTesting(SystemLog);
        EXPECT_EQ(ReadLogText(s_appLogFolder + "/system.log"),
                  "memory ran out (" + SystemErrorText(ENOMEM) + "); the program ends\r\n");
        FileRemoveTree((s_appLogFolder + "/system.log").c_str());
    }
    SetLogPathResolver(nullptr);
    FileRemoveTree(s_appLogFolder.c_str());
}

TEST_F(AppShellAppTest, SessionEndQuitsAtTheNextPassWithoutAsking)
{
    // The signal handlers stay for a process's life: each case runs in a
    // child process of its own and reports what it saw.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const struct {
        const char* name;
        bool closeToo;
    } cases[] = {{"the signal alone", false}, {"the signal and the close box", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EXIT(
            {
                // A question asked would be answered Cancel.
                ScriptedMessageBoxes boxes({IDCANCEL});
                ref_ptr<TestApp> app(new TestApp);
                AppIdentity identity;
                identity.confirmClose = true;
                app->SetAppIdentity(&identity, nullptr);
                app->script = [&](TestApp& a) {
                    InstallSessionEndHandlers();
                    std::raise(SIGTERM);
                    if (c.closeToo)
                        PostMessageA(a.GetWindow()->GetHandle(), WM_CLOSE, 0, 0);
                    for (int i = 0; i < 10; ++i)
                        a.Frame();
                };
                app->Run();
                std::fprintf(stderr, "frames %d, questions %zu, exit %s\n", app->frames, boxes.shown().size(),
                             app->exitRan ? "ran" : "skipped");
                std::fflush(stderr);
                std::_Exit(0);
            },
            ::testing::ExitedWithCode(0), "frames 1, questions 0, exit ran");
    }
}

TEST_F(AppShellAppTest, PeriodZeroPacingStillDispatchesMessages)
{
    ref_ptr<TestApp> app = MakeApp();
    app->script = [&](TestApp& a) {
        input.SetForeground(a.GetWindow()->GetHandle());
        a.SetFramePeriods(0, 0);
        a.Frame();
        a.Frame(); // the event is set at once from now on
        PostMessageA(a.GetWindow()->GetHandle(), WM_CLOSE, 0, 0);
        for (int i = 0; i < 5; ++i)
            a.Frame();
        ADD_FAILURE() << "the close request was never dispatched";
    };
    app->Run();
    EXPECT_EQ(app->frames, 3);
}

TEST_F(AppShellAppTest, QuitBeforeRunLeavesAtTheFirstPassAndWithdrawsTheServices)
{
    ref_ptr<TestApp> app = MakeApp();
    ref_ptr<LogJob> job(new LogJob("job"));
    bool publishedDuringRun = false;
    app->script = [&](TestApp& a) {
        a.GetRootJob()->AddChild(job.Get(), 0);
        publishedDuringRun = Published(INSTID_Display) && Published(INSTID_RootJob) &&
                             Published(INSTID_MainWindow) && Published(INSTID_Input) && Published(INSTID_Mouse) &&
                             Published(INSTID_SystemCounter) && GetCurrentApp() == &a;
        a.Quit(0);
        a.Frame();
        ADD_FAILURE() << "the pass did not throw";
    };
    app->Run();
    EXPECT_TRUE(publishedDuringRun);
    EXPECT_EQ(app->frames, 1);
    EXPECT_TRUE(app->exitRan);
    const auto log = TakeLog();
    // The display let go first, then the tree was emptied with notices.
    const auto term = std::find(log.begin(), log.end(), "display term");
    const auto detach = std::find(log.begin(), log.end(), "detach job");
    ASSERT_NE(term, log.end());
    ASSERT_NE(detach, log.end());
    EXPECT_LT(term, detach);
    for (const GUID* id : {&INSTID_Display, &INSTID_RootJob, &INSTID_MainWindow, &INSTID_ImageMng, &INSTID_Mouse,
                           &INSTID_Input})
        EXPECT_FALSE(Published(*id));
    EXPECT_TRUE(Published(INSTID_SystemCounter)); // stays until the manager goes
    EXPECT_EQ(GetCurrentApp(), nullptr);
    EXPECT_FALSE(app->IsRunning());
    EXPECT_TRUE(app->IsQuitRequested());
}

TEST_F(AppShellAppTest, MainJobThatReturnsStillExitsAndQuits)
{
    ref_ptr<TestApp> app = MakeApp();
    EXPECT_EQ(GetCurrentApp(), nullptr);
    app->Run();
    EXPECT_TRUE(app->exitRan);
    EXPECT_TRUE(app->IsQuitRequested());
    EXPECT_EQ(VeskAppQuitException().GetText(), "");
}

TEST_F(AppShellAppTest, ActivityNeedsTheForegroundFor200msAndNoAlt)
{
    ref_ptr<TestApp> app = MakeApp();
    std::vector<bool> active;
    app->script = [&](TestApp& a) {
        a.Frame(); // not in front
        active.push_back(a.IsActive());
        input.SetForeground(a.GetWindow()->GetHandle());
        for (int i = 0; i < 12; ++i) {
            a.Frame();
            active.push_back(a.IsActive());
        }
        input.Press(VK_MENU);
        a.Frame();
        active.push_back(a.IsActive());
    };
    app->Run();
    // The clock restarts in the first pass (not in front) at time 0; that
    // pass sleeps 4 ms and arms the 20 ms inactive timer, so pass k >= 2
    // starts at 4 + 20 (k - 2) ms: more than 200 ms first in pass 12.
    const std::vector<bool> expected = {false, false, false, false, false, false, false,
                                        false, false, false, false, true,  true,  false};
    EXPECT_EQ(active, expected);
}

TEST_F(AppShellAppTest, AltAndTheKeysPressedWithItNeverReachTheInput)
{
    // While Alt is down the application is inactive and reads nothing, also
    // in the pass that first sees Alt: the keys' events come in while a pass
    // waits, and a quick chord's come in together, Alt let go already. The
    // keys are injected between passes as the window's events set them.
    // Once Alt has been up for long enough, a press of Enter is read again.
    struct Case {
        const char* name;
        std::vector<std::vector<std::pair<int, bool>>> passes; // keys (down or up) before each pass
        bool triggered;
    };
    const int alt = VK_MENU, enter = VK_RETURN;
    const Case cases[] = {
        {"Enter alone", {{{enter, true}}, {{enter, false}}}, true},
        {"Alt held, then Enter", {{{alt, true}}, {}, {{enter, true}}, {{enter, false}}, {{alt, false}}}, false},
        {"Alt and Enter pressed and let go between two passes",
         {{{alt, true}, {enter, true}, {enter, false}, {alt, false}}},
         false},
        {"Alt and Enter pressed together, let go in the next pass",
         {{{alt, true}, {enter, true}}, {{enter, false}, {alt, false}}},
         false},
        {"Alt alone, pressed and let go between two passes", {{{alt, true}, {alt, false}}}, false},
    };
    ref_ptr<TestApp> app = MakeApp();
    app->script = [&](TestApp& a) {
        input.SetForeground(a.GetWindow()->GetHandle());
        // Frames for a span of the manual clock, noting whether the input
        // saw a key triggered after any of them.
        auto framesFor = [&](uint32_t ms) {
            bool seen = false;
            const uint32_t end = a.Counter()->GetTime() + ms;
            while (a.Counter()->GetTime() < end) {
                a.Frame();
                seen = seen || a.Input()->AnyTriggered();
            }
            return seen;
        };
        framesFor(500); // active, and reading
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            bool seen = false;
            for (const auto& keys : c.passes) {
                for (const auto& [key, down] : keys)
                    down ? input.Press(key) : input.Release(key);
                a.Frame();
                seen = seen || a.Input()->AnyTriggered();
            }
            seen = framesFor(600) || seen;
            EXPECT_EQ(seen, c.triggered);
            input.Press(enter);
            EXPECT_TRUE(framesFor(20)) << "a later press of Enter is read";
            input.Release(enter);
            framesFor(100);
        }
    };
    app->Run();
}

TEST_F(AppShellAppTest, AltEnterAndScreenCommandsRequestDisplayModes)
{
    ref_ptr<TestApp> app = MakeApp();
    app->script = [&](TestApp& a) {
        HWND hwnd = a.GetWindow()->GetHandle();
        TakeLog();
        PostMessageA(hwnd, WM_SYSKEYDOWN, VK_RETURN, LPARAM(1u << 29));
        a.Frame();
        PostMessageA(hwnd, WM_SYSKEYDOWN, VK_RETURN, LPARAM(1u << 29));
        a.Frame();
        PostMessageA(hwnd, WM_SYSCOMMAND, SC_MAXIMIZE, 0);
        a.Frame();
        a.Frame();
        PostMessageA(hwnd, WM_COMMAND, 10000, 0);
        a.Frame();
        PostMessageA(hwnd, WM_SYSKEYDOWN, VK_RETURN, LPARAM(1u << 29));
        a.Frame();
    };
    app->Run();
    std::vector<std::string> modes;
    for (const std::string& line : TakeLog())
        if (line.compare(0, 12, "display mode") == 0)
            modes.push_back(line);
    // Toggle to full, back to a window, maximise means full at 32 bits, and
    // a 16-bit full screen toggles back to a window at 32 bits.
    EXPECT_EQ(modes, (std::vector<std::string>{"display mode 32 full", "display mode 32 window",
                                               "display mode 32 full", "display mode 16 full",
                                               "display mode 32 window"}));
}

TEST_F(AppShellAppTest, SettingsChooseTheBackEndAndAreSavedBack)
{
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("vesk-appshell-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
    std::filesystem::create_directories(folder);
    const std::string file = (folder / "config.cfg").string();
    struct Case {
        const char* name;
        bool failOpenGL;
        std::vector<std::string> inits;
    };
    for (const Case& c : {Case{"OpenGL", false, {"display init 2"}},
                          Case{"OpenGL fails, plain image", true, {"display init 2", "display init 0"}}}) {
        SCOPED_TRACE(c.name);
        {
            std::ofstream out(file);
            out << "[setting]\r\nscreen=FULL16\r\npos=100\r\n[config]\r\nenable_d3d=0\r\n";
        }
        FakeDisplay::s_failOpenGL = c.failOpenGL;
        ref_ptr<TestApp> app = MakeApp();
        app->LoadSettings(file);
        EXPECT_TRUE(app->GetIdentity().useDirect3D); // "0" is not "false"
        EXPECT_EQ(app->GetPlacement().x, 100);
        EXPECT_EQ(app->GetPlacement().y, 0);
        EXPECT_TRUE(app->GetPlacement().fullScreen);
        EXPECT_EQ(app->GetPlacement().bitsPerPixel, 16);
        EXPECT_EQ(app->GetIdentity().moduleFolder, ""); // no "system/module"
        TakeLog();
        app->Run();
        std::vector<std::string> inits;
        for (const std::string& line : TakeLog())
            if (line.compare(0, 12, "display init") == 0)
                inits.push_back(line);
        EXPECT_EQ(inits, c.inits);
        app->SaveSettings(file);
        char value[64] = {};
        GetPrivateProfileStringA("setting", "screen", "", value, sizeof value, file.c_str());
        EXPECT_STREQ(value, "full16");
    }
    std::filesystem::remove_all(folder);
}

TEST_F(AppShellAppTest, NormalizeFolderPathLooksOnlyAtTheLastByte)
{
    for (auto [in, out] : {std::pair<std::string, std::string>{"", ""}, {"./module", "./module\\"},
                           {"./module/", "./module/"}, {"a\\", "a\\"}}) {
        SCOPED_TRACE(in);
        std::string s = in;
        NormalizeFolderPath(s);
        EXPECT_EQ(s, out);
    }
}

TEST_F(AppShellAppTest, SavedPositionOutsideTheScreenIsBroughtBack)
{
    const int left = GetSystemMetrics(SM_XVIRTUALSCREEN);
    const int top = GetSystemMetrics(SM_YVIRTUALSCREEN);
    const int width = GetSystemMetrics(SM_CXVIRTUALSCREEN);
    const int height = GetSystemMetrics(SM_CYVIRTUALSCREEN);
    for (auto [x, y] : {std::pair<int, int>{100000, 100000}, {-100000, -100000}}) {
        SCOPED_TRACE(x);
        WindowPlacement placement;
        placement.x = x;
        placement.y = y;
        ref_ptr<TestApp> app(new TestApp);
        app->SetAppIdentity(nullptr, &placement);
        app->Run();
        // Bound by the far edge less the window's size, then by the near edge
        // (the far bound wins on a screen narrower than the window).
        EXPECT_EQ(app->GetPlacement().x, std::min(left + width - 800, std::max(x, left)));
        EXPECT_EQ(app->GetPlacement().y, std::min(top + height - 600, std::max(y, top)));
    }
}

// The sleep of a pass follows the activity and, when the application holds
// a thread pool, its answer to Wait(-1): 0/4 ms (active/inactive) without a
// pool or with an idle one, 4/8 ms with a busy one. With frame periods of 0
// the pacing wait adds nothing, so a pass lasts exactly its sleep on the
// manual clock.
TEST_F(AppShellAppTest, TheSleepOfAPassFollowsTheThreadPool)
{
    ref_ptr<TestApp> app = MakeApp();
    ref_ptr<TestThreadPool> pool(new TestThreadPool);
    struct Case {
        const char* name;
        bool holdPool;
        bool idle;
        bool active;
        DWORD sleep;
    };
    const Case cases[] = {
        {"no pool, inactive", false, true, false, 4}, {"no pool, active", false, true, true, 0},
        {"idle pool, inactive", true, true, false, 4}, {"idle pool, active", true, true, true, 0},
        {"busy pool, inactive", true, false, false, 8}, {"busy pool, active", true, false, true, 4},
    };
    app->script = [&](TestApp& a) {
        a.SetFramePeriods(0, 0);
        a.Frame();
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            a.UseThreadPool(c.holdPool ? pool.Get() : nullptr);
            pool->idle = c.idle;
            if (c.active) {
                input.SetForeground(a.GetWindow()->GetHandle());
                a.Frame();
                clock.clock().AdvanceMilliseconds(300); // past the 200 ms of activity
            } else {
                input.SetForeground(nullptr);
            }
            pool->timeouts.clear();
            const DWORD before = GetTickCount();
            a.Frame();
            EXPECT_EQ(a.IsActive(), c.active);
            EXPECT_EQ(GetTickCount() - before, c.sleep);
            EXPECT_EQ(pool->timeouts, c.holdPool ? std::vector<int32_t>{-1} : std::vector<int32_t>{});
        }
        a.UseThreadPool(nullptr);
    };
    app->Run();
}

namespace {

// Stands in for the font maker, whose class lives in the sprite library.
class FakeFontMaker final : public VeskCountWord<FakeFontMaker, IUnknown> {};

IUnknown* g_registeredWith = nullptr;
int g_registrations = 0;

void NoteRegistration(IUnknown* fontMaker)
{
    g_registeredWith = fontMaker;
    ++g_registrations;
}

} // namespace

TEST_F(AppShellAppTest, DefaultFontSetsAreRegisteredWithThePublishedFontMaker)
{
    GetInterfaceMng()->RegisterFactory(CLSID_VeskFontMaker, ref_ptr<IGFactory>(new VeskFactory<FakeFontMaker>).Get());
    SetDefaultFontSetsRegistrar(&NoteRegistration);
    g_registeredWith = nullptr;
    g_registrations = 0;
    ref_ptr<TestApp> app = MakeApp();
    IUnknown* published = nullptr;
    app->script = [&](TestApp& a) {
        GetInterfaceMng()->GetInstance(INSTID_FontMakerFirst, &published);
        if (published)
            published->Release();
        a.Quit(0);
        a.Frame();
    };
    app->Run();
    SetDefaultFontSetsRegistrar(nullptr);
    ASSERT_NE(published, nullptr);
    EXPECT_EQ(g_registrations, 1);
    EXPECT_EQ(g_registeredWith, published);
}

namespace {

// What the page of a sheet saw: key-downs that reached it and the sheet's
// notifications.
std::vector<std::string> g_pageSaw;

INT_PTR RecordingPageProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_KEYDOWN)
        g_pageSaw.push_back("key " + std::to_string(wParam));
    if (message == WM_NOTIFY) {
        const auto* header = static_cast<NMHDR*>(PointerFromLParam(lParam));
        if (header != nullptr)
            g_pageSaw.push_back(header->code == PSN_APPLY         ? "apply"
                                : header->code == PSN_QUERYCANCEL ? "cancel"
                                                                  : "notify");
        SetWindowLongPtrA(hwnd, DWLP_MSGRESULT, 0);
        return TRUE;
    }
    return FALSE;
}

} // namespace

TEST_F(AppShellAppTest, AnOpenSheetTakesItsKeysAlsoFromTheMessagesOfAFrame)
{
    if (!PlatformHasDisplay())
        GTEST_SKIP() << "no display and no offscreen Qt platform";
    constexpr WORD kPage = 4300;
    DialogTemplate page;
    page.style = WS_CHILD;
    page.cx = 120;
    page.cy = 60;
    page.items.push_back({WC_BUTTONA, "a", BS_AUTOCHECKBOX | WS_TABSTOP | WS_VISIBLE, 0, 10, 10, 80, 10, 100});
    page.items.push_back({WC_BUTTONA, "b", BS_AUTOCHECKBOX | WS_TABSTOP | WS_VISIBLE, 0, 10, 30, 80, 10, 101});
    RegisterDialogTemplate(kPage, page);
    // A key that reaches the page's procedure was dispatched past the
    // sheet; the sheet's own keys end it (Enter as OK, Esc as Cancel) or
    // move the focus (Tab).
    struct Case {
        const char* name;
        WPARAM key;
        std::vector<std::string> saw;
        bool ended;
    };
    const Case cases[] = {
        {"Esc", VK_ESCAPE, {"cancel"}, true},
        {"Enter", VK_RETURN, {"apply"}, true},
        {"Tab", VK_TAB, {}, false},
    };
    ref_ptr<TestApp> app = MakeApp();
    app->script = [&](TestApp& a) {
        input.SetForeground(a.GetWindow()->GetHandle());
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            PROPSHEETPAGEA record{48, 0, nullptr, MAKEINTRESOURCEA(kPage), nullptr, RecordingPageProc, 0};
            PROPSHEETHEADERA header{PROPSHEETHEADERA_V2_SIZE, PSH_MODELESS, a.GetWindow()->GetHandle(), nullptr,
                                    "sheet", 1, 0, &record};
            const INT_PTR made = PropertySheetA(&header);
            ASSERT_NE(made, -1);
            HWND sheet = reinterpret_cast<HWND>(made);
            a.SetModelessSheet(sheet);
            HWND shown = PropSheetCurrentPage(sheet);
            ASSERT_NE(shown, nullptr);
            a.Frame();
            g_pageSaw.clear();
            PostMessageA(shown, WM_KEYDOWN, c.key, 1);
            a.Frame();
            EXPECT_EQ(g_pageSaw, c.saw);
            EXPECT_EQ(PropSheetCurrentPage(sheet) == nullptr, c.ended);
            a.SetModelessSheet(nullptr);
            DestroyWindow(sheet);
        }
    };
    app->Run();
}
