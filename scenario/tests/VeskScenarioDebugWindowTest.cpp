// The debug wait mode with a real main window on Qt's offscreen platform:
// the title while the mode runs, command messages through the copy-data
// endpoint, and the window's title, callback and endpoint put back when
// the mode ends and when a quit leaves it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>

#include "kernel/IGInterfaceMng.h"
#include "kernel/IGWindow.h"
#include "kernel/VeskClassGuids.h"
#include "kernel/VeskInput.h"
#include "kernel/VeskInstanceGuids.h"
#include "platform/CopyData.h"
#include "platform/Files.h"
#include "platform/Platform.h"
#include "platform/Window.h"
#include "scenario/ScenarioTree.h"
#include "scenario/tests/ScenarioPlayerFixture.h"
#include "scenario/tests/ScenarioServiceFakes.h"
#include "sprite/VeskFontMaker.h"

namespace {

const std::string kStart = "###AVG_DEBUG_EXCEL_DATA_BEGIN###";
const std::string kEnd = "###AVG_DEBUG_EXCEL_DATA_END###";

class ScenarioDebugWindow : public ScenarioPlayerTest {
protected:
    void SetUp() override
    {
        // Without a display the test is skipped before anything is set up, which is why TearDown
        // returns early when IsSkipped is true.
        if (!PlatformHasDisplay())
            GTEST_SKIP() << "no display and no offscreen Qt platform";
        runtime = FileMakeTempFolder();
        ASSERT_FALSE(runtime.empty());
        // Records whether XDG_RUNTIME_DIR existed and its old value, so TearDown can restore it or
        // unset it after pointing it at the fresh temporary folder for the test's duration.
        const char* old = std::getenv("XDG_RUNTIME_DIR");
        hadRuntime = old != nullptr;
        oldRuntime = old ? old : "";
        setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);

        ScenarioPlayerTest::SetUp();
        // Creates a real window whose title "Game" is what ExpectWindowPutBack later expects to
        // find again once the debug mode has left it.
        ASSERT_EQ(GetInterfaceMng()->CreateInstance(CLSID_VeskWindow,
                                                    reinterpret_cast<IUnknown**>(window.ReleaseAndGetAddressOf())),
                  S_OK);
        ASSERT_EQ(window->CreateBasic("Game", 0, 0, 0, 320, 240, nullptr, nullptr, nullptr, nullptr), S_OK);
        hwnd = window->GetHandle();
        ASSERT_NE(hwnd, nullptr);
        // Registers the window as the main window for the run; TearDown clears this registration
        // before destroying the window.
        VeskIfSingleton<IGWindow>::Set(INSTID_MainWindow, window.Get());
        // A test that hangs stops at frame 5000 and fails instead of blocking the suite.
        app->quitAtFrame = 5000;
        app->onFrame = [this](int32_t frame) {
            MSG m;
            // Pending window messages are pumped on every frame so that copy-data deliveries and
            // title changes take effect between frames.
            while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE))
                DispatchMessageA(&m);
            // By frame 2 the mode has set its own title, so the title read here is the one shown
            // while the mode runs.
            if (frame == 2) {
                char title[64] = {0};
                GetWindowTextA(hwnd, title, sizeof title);
                titleDuring = title;
            }
            if (onFrame)
                onFrame(frame);
        };
    }

    void TearDown() override
    {
        if (IsSkipped())
            return;
        ScenarioPlayerTest::TearDown();
        // The main window registration is cleared before Destroy, so nothing can reach the window
        // through the singleton after it is gone.
        VeskIfSingleton<IGWindow>::Set(INSTID_MainWindow, nullptr);
        if (window.IsValid())
            window->Destroy();
        if (hadRuntime)
            setenv("XDG_RUNTIME_DIR", oldRuntime.c_str(), 1);
        else
            unsetenv("XDG_RUNTIME_DIR");
        FileRemoveTree(runtime.c_str());
    }

    // What is left of the mode on the window: its title, whether a
    // WM_COPYDATA still reaches the player, whether the endpoint remains.
    void ExpectWindowPutBack()
    {
        char title[64] = {0};
        GetWindowTextA(hwnd, title, sizeof title);
        EXPECT_STREQ(title, "Game");
        // A message with both markers and a line break after the start would be stored as debug
        // text if the player still received WM_COPYDATA, so empty debug text afterwards shows the
        // callback was put back.
        std::string bytes = kStart + "\r\nx" + kEnd;
        COPYDATASTRUCT record{0, DWORD(bytes.size()), bytes.data()};
        const LPARAM token = PointerToLParam(&record);
        SendMessageA(hwnd, WM_COPYDATA, 0, token);
        ReleasePointerLParam(token);
        EXPECT_TRUE(player->GetDebugText().empty());
        // A send that returned 0 while the mode ran returns 1 once the endpoint is gone.
        EXPECT_EQ(SendCopyData("VeskScenarioTest", "x", 1), 1);
        EXPECT_EQ(player->GetDebugJob(), nullptr);
    }

    std::string runtime;
    bool hadRuntime = false;
    std::string oldRuntime;
    ref_ptr<IGWindow> window;
    HWND hwnd = nullptr;
    std::string titleDuring;
    std::function<void(int32_t)> onFrame;
    ref_ptr<FakeMusicMng> music{new FakeMusicMng()};
    ScopedService<IGMusicMng> musicService{INSTID_MusicMng, music.Get()};
    ref_ptr<FakeCounter> counter{new FakeCounter()};
    ScopedService<IGCounter> counterService{INSTID_SystemCounter, counter.Get()};
    ref_ptr<VeskFontMaker> fontMaker{new VeskFontMaker()};
    ScopedInstance fontMakerService{INSTID_FontMakerFirst, fontMaker.Get()};
};

TEST_F(ScenarioDebugWindow, CommandsArriveThroughTheEndpointAndTheWindowIsPutBack)
{
    const std::string rows = kStart + "\r\nexec_this\r\nbegin\r\n%line%,%seq%,%text%\r\n1,,a1\r\nend\r\n" + kEnd;
    const std::string bad = kStart + "exec_this" + kEnd;
    bool sentRows = false;
    bool sentBad = false;
    onFrame = [&](int32_t) {
        if (!sentRows) {
            sentRows = true;
            EXPECT_EQ(SendCopyData("VeskScenarioTest", rows.data(), rows.size()), 0);
        } else if (!sentBad && music->stops.size() == 1) {
            sentBad = true;
            // A start marker with no line break after it is reported as "異常データ" and ends the mode.
            EXPECT_EQ(SendCopyData("VeskScenarioTest", bad.data(), bad.size()), 0);
        }
    };
    ASSERT_EQ(player->DebugWait(director.Get()), S_OK);
    EXPECT_EQ(titleDuring, "VeskScenarioTest");
    const std::vector<std::string> pages = Events("page");
    ASSERT_EQ(pages.size(), 1u);
    // The only page event ends in a tab followed by the row's text, so the rows arrived through
    // the endpoint.
    EXPECT_EQ(pages[0].substr(pages[0].size() - 3), "\ta1");
    EXPECT_EQ(TakeMessages(), std::vector<std::string>{"異常データ"});
    ExpectWindowPutBack();
}

TEST_F(ScenarioDebugWindow, QuitPutsTheWindowBackToo)
{
    const std::string rows = kStart + "\r\nexec_this\r\nbegin\r\n%line%,%seq%,%text%\r\n1,,a1\r\n2,,a2\r\nend\r\n" + kEnd;
    bool sent = false;
    onFrame = [&](int32_t) {
        if (!sent) {
            sent = true;
            SendCopyData("VeskScenarioTest", rows.data(), rows.size());
        }
    };
    // The director quits after its first page, and VeskAppQuitException leaves DebugWait before
    // the second row runs; the window must still be put back.
    director->pageLimit = 1;
    director->quitOnLimit = true;
    EXPECT_THROW(player->DebugWait(director.Get()), VeskAppQuitException);
    EXPECT_EQ(titleDuring, "VeskScenarioTest");
    ExpectWindowPutBack();
}

}  // namespace
