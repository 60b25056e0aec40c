// The scene replay on the harness: a CSV scene run by the real player
// under the test director (the reader advancing whenever a page waits),
// with the main window's menu bar recording its modes and the pulled mixer
// playing music before the replay. The menu bar goes to 6 and back to 2,
// "avg/memory/ismemory" is 1 only during the run, the music fades and stays
// silent; an unknown label runs the closing steps; a quit passes through.
#include <gtest/gtest.h>

#include "director/harness/DirectorHarness.h"
#include "director/tests/DirectorFakes.h"
#include "director/tests/TestDirector.h"
#include "game/GameScenarioPlayer.h"
#include "game/tests/GameWindowSupport.h"
#include "kernel/IGApp.h"
#include "kernel/IGWindow.h"
#include "kernel/VeskIfSingleton.h"
#include "kernel/VeskInstanceGuids.h"
#include "kernel/VeskMenubar.h"
#include "platform/null/ManualClock.h"
#include "scenario/ScenarioTree.h"
#include "scenario/VeskScenario.h"
#include "screens/AVGMemoryScreen.h"
#include "sound/IGMusicMng.h"
#include "sound/tests/SoundFixtures.h"
#include "storage/StorageCreators.h"
#include "storage/VeskMemStream.h"

namespace {

// Records each mode passed to SetMode, in call order, before handing it on to the base menu bar,
// so a test can compare the whole sequence such as {6, 2} rather than only the final mode.
class RecordingMenubar final : public VeskMenubar {
public:
    void SetMode(int32_t mode) override
    {
        modes.push_back(mode);
        VeskMenubar::SetMode(mode);
    }
    // gtest builds a new fixture for each test, so this list starts empty in every test and holds
    // only the modes set on this window's menu bar.
    std::vector<int32_t> modes;
};

// A main window that only holds a menu bar.
class MenubarWindow final : public VeskCountWord<MenubarWindow, IGWindow> {
public:
    // Both create calls report success and do nothing, like most stubs here; the window exists
    // only so that GetMenubar can hand out the recording menu bar.
    HRESULT CreateBasic(const char*, DWORD, int32_t, int32_t, int32_t, int32_t, HWND, HMENU, HINSTANCE,
                        const char*) override
    {
        return S_OK;
    }
    HRESULT Create(DWORD, const char*, DWORD, int32_t, int32_t, int32_t, int32_t, HWND, HMENU, HINSTANCE,
                   const char*) override
    {
        return S_OK;
    }
    HRESULT SetStyle(DWORD) override { return S_OK; }
    HRESULT SetStyles(DWORD, DWORD) override { return S_OK; }
    HRESULT AttachHandle(HWND) override { return S_OK; }
    HRESULT Destroy() override { return S_OK; }
    HWND GetHandle() override { return nullptr; }
    BOOL SetPosition(int32_t, int32_t) override { return TRUE; }
    BOOL SetSize(int32_t, int32_t) override { return TRUE; }
    BOOL SetClientSize(int32_t, int32_t) override { return TRUE; }
    BOOL SetTopMost(bool) override { return TRUE; }
    void GetPosition(int*, int*) override {}
    void GetSize(int*, int*) override {}
    void GetClientSize(int*, int*) override {}
    void SetCaption(const char*) override {}
    void SetIcon(HICON) override {}
    BOOL Show(bool) override { return TRUE; }
    bool IsVisible() override { return true; }
    void SetCursor(HCURSOR) override {}
    void ShowCursor(bool) override {}
    void ModifyStyle(DWORD, DWORD, UINT) override {}
    // Ignores the menu bar it is given, so GetMenubar keeps returning the embedded recorder
    // whatever the code under test installs.
    HRESULT SetMenubar(VeskMenubar*, VeskMenubarMng*) override { return S_OK; }
    VeskMenubar* GetMenubar() override { return &menubar; }
    HRESULT AddMessageCallback(WindowMessageCallback*) override { return S_OK; }
    HRESULT RemoveMessageCallback(WindowMessageCallback*) override { return S_OK; }
    LRESULT OnWindowMessage(UINT, WPARAM, LPARAM) override { return 0; }
    bool PreRegisterClass(WNDCLASSEXA*) override { return false; }
    RecordingMenubar menubar;
};

class SceneReplay : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The ASSERTs in SetUp stop the test before its body runs if sound or the data file cannot
        // be set up.
        ASSERT_TRUE(harness.EnableSound(&clock.clock()));
        harness.Music()->SetVolume(0);
        // 44100 * 2 samples at 2 channels and 44100 Hz give one second of a constant level of
        // 12000. The level is nonzero, so Silent can tell this music from quiet.
        const sound_test::Bytes wav = sound_test::PcmWav(std::vector<int16_t>(44100 * 2, 12000), 2, 44100);
        ASSERT_TRUE(harness.WriteDataFile("music/dc.wav", wav.data(), wav.size()));
        // The fakes stay installed for the fixture's lifetime and are removed as the last step of
        // TearDown.
        fakes = InstallFakeSeams();
        window = ref_ptr<MenubarWindow>(new MenubarWindow());
        // Published as the main window so that code looking up INSTID_MainWindow reaches the
        // recording menu bar; unpublished in TearDown before the fakes go.
        VeskIfSingleton<IGWindow>::Set(INSTID_MainWindow, window.Get());

        ref_ptr<IGCDBNode> root = CreateCDBNode();
        root->GetOrCreateLong("global_savedata/init")->Set(1);
        player = ref_ptr<VeskScenario>(new VeskScenario());
        ASSERT_EQ(player->Init(root.Get(), false), S_OK);
        // A header row and three data rows with CRLF line ends: row 1 carries @s1 in the seq
        // column, and rows 2 and 3 are the text lines "hello" and "again". The last row has no
        // line end.
        std::string csv = "%line%,%seq%,%text%\r\n1,@s1,\r\n2,,hello\r\n3,,again";
        ref_ptr<IGStream> stream(new VeskMemStream(csv.data(), uint32_t(csv.size())));
        ASSERT_EQ(player->AppendFile(stream.Get(), "scenes"), S_OK);
        IGCDBNode* tables = player->GetTableNode();
        // The tests replay event numbers 1 and 2, whose labels are "s1" and "nowhere"; both labels
        // are given the value 3 under the global labels node.
        tables->GetOrCreateString("event/1/label")->Set("s1");
        tables->GetOrCreateString("event/2/label")->Set("nowhere");
        player->GetGlobalNode()->GetOrCreateLong("labels/s1")->Set(3);
        player->GetGlobalNode()->GetOrCreateLong("labels/nowhere")->Set(3);
        // The player is published before any replay and unpublished in TearDown before Term.
        SetScenarioPlayer(player.Get());

        // Each replay asks this maker for a director; keeping it in the fixture lets the frame
        // hook and TearDown reach the one in use.
        MemoryReplayDirectorMaker() = [this] {
            director = ref_ptr<TestDirector>(new TestDirector());
            return ref_ptr<VeskScDirector>(director.Get());
        };
        // Runs on every pumped frame. It samples the flag so the tests can see it change over
        // time, drops the text effect time to 0 so pages finish at once, and taps input while a
        // page waits, so the scene reads through without a user.
        harness.onFrame = [this](int32_t) {
            ismemory.push_back(TreeInt(player->GetRootNode(), "avg/memory/ismemory"));
            if (director.IsValid() && director->text.IsValid()) {
                director->text->textEffectMs = 0;
                if (director->text->waitCursor)
                    harness.Input().Tap(0x10000010);
            }
        };
        // Tab 4 is the tab whose list window the tests expect to see again after a replay.
        screen = ref_ptr<AVGMemoryScreen>(new AVGMemoryScreen());
        screen->Build(4);
        // The music is started and four frames are pumped so that it is already playing when a
        // test begins. The samples from those frames are then cleared, so ismemory covers only the
        // test body.
        harness.Music()->PlayFile("music/dc.wav", true, 0, 0, 0);
        harness.PumpFrames(4);
        ismemory.clear();
    }

    // The frame hook goes first so that no frame touches the director or the player while they are
    // torn down. The two pumped frames after the director ends run before the player is
    // unpublished and terminated.
    void TearDown() override
    {
        harness.onFrame = nullptr;
        harness.quitAtFrame = 0;
        screen->Close();
        screen.Release();
        if (director.IsValid())
            director->End();
        director.Release();
        MemoryReplayDirectorMaker() = nullptr;
        harness.PumpFrames(2);
        SetScenarioPlayer(nullptr);
        player->Term();
        VeskIfSingleton<IGWindow>::Set(INSTID_MainWindow, nullptr);
        RemoveFakeSeams();
    }

    // Looks only at the samples of the last pumped frame, and returns true when there are none.
    bool Silent()
    {
        for (int16_t s : harness.LastSamples())
            if (s != 0)
                return false;
        return true;
    }

    ScopedManualClock clock{int64_t{1'000'000'000'000}};
    DirectorHarness harness{25};
    std::shared_ptr<InstalledFakes> fakes;
    ref_ptr<MenubarWindow> window;
    ref_ptr<VeskScenario> player;
    ref_ptr<TestDirector> director;
    ref_ptr<AVGMemoryScreen> screen;
    std::vector<int32_t> ismemory;
};

// Playing music is asserted first, so the later IsPlaying false shows that the replay stopped it.
// ReplayScene returns only after the scene has run and the screen is back.
TEST_F(SceneReplay, RunsTheSceneInMemoryModeAndComesBack)
{
    ASSERT_TRUE(harness.Music()->IsPlaying());
    screen->ReplayScene(1);
    EXPECT_EQ(window->menubar.modes, (std::vector<int32_t>{6, 2}));
    // 0 before, 1 while the scene runs, 0 after.
    ASSERT_FALSE(ismemory.empty());
    EXPECT_EQ(ismemory.front(), 0);
    EXPECT_NE(std::find(ismemory.begin(), ismemory.end(), 1), ismemory.end());
    EXPECT_EQ(ismemory.back(), 0);
    EXPECT_EQ(player->GetFlag("%memory%"), 0);
    EXPECT_FALSE(harness.Music()->IsPlaying());
    // One more frame is pumped so that LastSamples holds output from after the replay.
    harness.PumpFrame();
    EXPECT_TRUE(Silent());
    // The screen is back with the scene tab's list.
    EXPECT_NE(FindOnRoot<MemoryEventWin>(harness), nullptr);
    EXPECT_TRUE(screen->GetListWindow(4)->IsVisible());
}

// Event 2 still goes into mode 6 and back to 2, leaves the flag at 0 and shows the tab 4 list
// again.
TEST_F(SceneReplay, AnUnknownLabelRunsTheClosingSteps)
{
    screen->ReplayScene(2);
    EXPECT_EQ(window->menubar.modes, (std::vector<int32_t>{6, 2}));
    EXPECT_EQ(TreeInt(player->GetRootNode(), "avg/memory/ismemory"), 0);
    EXPECT_TRUE(screen->GetListWindow(4)->IsVisible());
}

// The quit is scheduled 40 frames ahead and escapes ReplayScene as an exception. Only mode 6 is
// recorded, so the mode is not set back to 2 on that path. TearDown resets quitAtFrame.
TEST_F(SceneReplay, AQuitPassesThrough)
{
    harness.quitAtFrame = harness.FrameCount() + 40;
    EXPECT_THROW(screen->ReplayScene(1), VeskAppQuitException);
    EXPECT_EQ(window->menubar.modes, (std::vector<int32_t>{6}));
}

}  // namespace
