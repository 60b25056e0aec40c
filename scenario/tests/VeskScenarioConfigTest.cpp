// Configuration pages and the observer job: volumes from the sound page,
// button bindings, skip modes, automatic play, frame pacing, screen modes,
// backup, cancel and apply. Input is the kernel's own input service over
// injected keys; sound, display and mouse are fakes that record what they
// are told. Expected volumes are -50 v² worked by hand; the pacing and mode
// tables are those of the configuration rules.
#include <gtest/gtest.h>

#include <filesystem>
#include <limits>
#include <random>

#include "kernel/VeskApp.h"
#include "kernel/VeskInput.h"
#include "kernel/VeskInstanceGuids.h"
#include "kernel/VeskRootJob.h"
#include "kernel/VeskSpriteJob.h"
#include "platform/null/InjectedInput.h"
#include "scenario/ScenarioTree.h"
#include "scenario/tests/ScenarioPlayerFixture.h"
#include "scenario/tests/ScenarioServiceFakes.h"
#include "scenario/tests/ScenarioStateFixture.h"

namespace {

// Action ids as the input service knows them once SetupInputActions has run; the tests read their
// states with GetState and test the ActionTriggered bit.
constexpr int32_t kAdvance = 0x10000010;
constexpr int32_t kSkipHeld = 0x10000011;
constexpr int32_t kMessageSkip = 0x10000012;
constexpr int32_t kSystemAtCursor = 0x10000013;
constexpr int32_t kHideWindow = 0x10000017;
constexpr int32_t kAutoPlay = 0x10000019;
constexpr int32_t kCancel = 0x10000020;

class ScenarioConfigTest : public ScenarioPlayerTest {
protected:
    // The base SetUp has to come first because it creates the player; only then can the player
    // bind the control page's buttons to actions for every test below.
    void SetUp() override
    {
        ScenarioPlayerTest::SetUp();
        player->SetupInputActions();
    }

    void TearDown() override
    {
        ScenarioPlayerTest::TearDown();
    }

    IGCDBNode* Config() { return player->GetConfigNode(); }
    IGCDBNode* Root() { return player->GetRootNode(); }

    // Keys go to the injected keyboard, buttons to the fake mouse.
    void Press(int key)
    {
        // The three mouse codes go to the fake mouse's buttons 0, 1 and 2. Pressed and Held are
        // set together, so a single Poll already sees a fresh press.
        if (key == 0x01 || key == 0x02 || key == 0x04)
            mouse->buttons[key == 0x01 ? 0 : key == 0x02 ? 1 : 2] = MouseButtonPressed | MouseButtonHeld;
        else
            keys.Press(key);
    }
    void Release(int key)
    {
        // Clearing the button to 0 means the next Press on it counts as a new press.
        if (key == 0x01 || key == 0x02 || key == 0x04)
            mouse->buttons[key == 0x01 ? 0 : key == 0x02 ? 1 : 2] = 0;
        else
            keys.Release(key);
    }

    // One frame of input: the keys down now, then the observer's update.
    void Frame()
    {
        // Poll comes before Update so that the observer reads this frame's key states. In the
        // other order it would act on the previous frame's input.
        input->Poll(true);
        player->GetObserveJob()->Update();
    }

    // The fakes are built before SetUp runs. Members are made in declaration order, so each object
    // has to be declared above the ScopedService that takes its Get().
    ref_ptr<VeskInput> input{new VeskInput()};
    ref_ptr<FakePcmDevice> device{new FakePcmDevice()};
    ref_ptr<FakeMusicMng> music{new FakeMusicMng()};
    ref_ptr<FakeSeMng> se{new FakeSeMng()};
    ref_ptr<FakeDisplay> display{new FakeDisplay()};
    ref_ptr<FakeMouse> mouse{new FakeMouse()};
    ref_ptr<FakeCounter> counter{new FakeCounter()};
    InjectedInput keys;
    // Each service puts its fake under the instance id the player looks up, which is how volumes,
    // display modes, cursor moves and hide delays reach the recorders.
    ScopedService<IGCounter> counterService{INSTID_SystemCounter, counter.Get()};
    ScopedService<IGInput> inputService{INSTID_Input, input.Get()};
    ScopedService<IGPcmDevice> deviceService{INSTID_PcmDevice, device.Get()};
    ScopedService<IGMusicMng> musicService{INSTID_MusicMng, music.Get()};
    ScopedService<IGSeMng> seService{INSTID_SeMng, se.Get()};
    ScopedService<IGDisplay> displayService{INSTID_Display, display.Get()};
    ScopedService<IGMouse> mouseService{INSTID_Mouse, mouse.Get()};
};

// The defaults come from the table. "sound/mute" alone is missing until the first observer update,
// which creates it as a long holding 0.
TEST_F(ScenarioConfigTest, DefaultsHoldTheTableAndMuteIsMadeOnFirstRead)
{
    IGCDBNode* config = Config();
    EXPECT_EQ(TreeString(config, "view/screen"), "window");
    EXPECT_EQ(TreeString(config, "view/textfont"), "ＭＳ ゴシック");
    EXPECT_EQ(TreeString(config, "control/right_button"), "system_menu");
    EXPECT_EQ(TreeString(config, "control/middle_button"), "autoplay");
    EXPECT_EQ(TreeString(config, "system/cpu_share"), "0");
    EXPECT_EQ(TreeInt(config, "view/textwindow_alpha"), 200);
    EXPECT_EQ(TreeInt(config, "sound/bgm"), -4);
    EXPECT_EQ(TreeInt(config, "sound/se"), -2);
    EXPECT_EQ(TreeInt(config, "sound/voice"), -2);
    // No frame has run yet, so the key must still be absent here.
    EXPECT_EQ(config->GetData("sound/mute"), nullptr);
    Frame();
    ASSERT_NE(config->GetData("sound/mute"), nullptr);
    EXPECT_EQ(config->GetData("sound/mute")->GetType(), CDB_TYPE_LONG);
    EXPECT_EQ(TreeInt(config, "sound/mute"), 0);
}

TEST_F(ScenarioConfigTest, VolumesAreMinusFiftyTimesTheSquaredClampedLevel)
{
    // Each volume is -50 times the square of the level, after the level is clamped to the range
    // -10..0. Worked examples: bgm -4 gives -50*16 = -800; master -3 gives -450; -15 counts as -10
    // and gives -5000. Mute sets only the device, to -10000.
    const struct {
        const char* name;
        int32_t master, bgm, se, mute;
        int32_t deviceVolume, musicVolume, seVolume;
    } cases[] = {
        {"defaults", 0, -4, -2, 0, 0, -800, -200},
        {"master -3", -3, 0, 0, 0, -450, 0, 0},
        {"positive counts as 0", 2, 5, 1, 0, 0, 0, 0},
        {"below -10 counts as -10", -15, -11, -10, 0, -5000, -5000, -5000},
        {"mute silences the device only", -3, -1, -1, 1, -10000, -50, -50},
    };
    // Every case writes all four keys. No case leans on the values left by the row before it.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetTreeInt(Config(), "sound/master", c.master);
        SetTreeInt(Config(), "sound/bgm", c.bgm);
        SetTreeInt(Config(), "sound/se", c.se);
        SetTreeInt(Config(), "sound/mute", c.mute);
        Frame();
        EXPECT_EQ(device->volume, c.deviceVolume);
        EXPECT_EQ(music->volume, c.musicVolume);
        EXPECT_EQ(se->volume, c.seVolume);
    }
}

TEST_F(ScenarioConfigTest, MouseButtonsFollowTheControlPage)
{
    // Default: the right button opens the system menu (and cancels).
    Press(0x02);
    // Under the default binding the right button triggers the system menu action and cancel, but
    // not window hiding.
    input->Poll(true);
    EXPECT_TRUE(input->GetState(kSystemAtCursor) & ActionTriggered);
    EXPECT_FALSE(input->GetState(kHideWindow) & ActionTriggered);
    EXPECT_TRUE(input->GetState(kCancel) & ActionTriggered);
    // The release and the extra poll let the next press start as a fresh trigger.
    Release(0x02);
    input->Poll(true);

    // The right button is rebound. The middle button gets a name that no action has, so it ends up
    // bound to nothing.
    SetTreeString(Config(), "control/right_button", "window_hide");
    SetTreeString(Config(), "control/middle_button", "no_such_action");
    player->ApplyConfig(true);  // no backup: the edited page stays
    Press(0x02);
    input->Poll(true);
    EXPECT_FALSE(input->GetState(kSystemAtCursor) & ActionTriggered);
    EXPECT_TRUE(input->GetState(kHideWindow) & ActionTriggered);
    // Cancel still fires after the rebinding, so the right button cancels no matter which action
    // it is bound to.
    EXPECT_TRUE(input->GetState(kCancel) & ActionTriggered);
    Release(0x02);
    input->Poll(true);

    Press(0x04);
    input->Poll(true);
    // The unknown name left the middle button without the autoplay action it had by default.
    EXPECT_FALSE(input->GetState(kAutoPlay) & ActionTriggered);
    Release(0x04);
}

// Skip modes read off the input: a click or page down gives 1, shift gives 2, ctrl gives 3. When
// ctrl and a click come together, ctrl wins with 3.
TEST_F(ScenarioConfigTest, SkipModeFromInputAndRequests)
{
    const struct {
        const char* name;
        std::vector<int> keysDown;
        int32_t expected;
    } cases[] = {
        {"nothing", {}, 0},
        {"click", {0x01}, 1},
        {"page down", {0x22}, 1},
        {"shift", {0x10}, 2},
        {"ctrl", {0x11}, 3},
        {"ctrl and a click: the held rule comes later", {0x11, 0x01}, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (int key : c.keysDown)
            Press(key);
        Frame();
        EXPECT_EQ(player->GetSkipMode(), c.expected);
        for (int key : c.keysDown)
            Release(key);
        // This frame, run with the keys up, brings the skip mode back to 0 before the next case
        // starts.
        Frame();
    }
}

// A request that has been posted but not yet run forces skip mode 3 and resets a pending skip to
// the menu.
TEST_F(ScenarioConfigTest, PendingRequestGivesThreeAndStopsSkipToMenu)
{
    SetTreeInt(Root(), "avg/skip_to_menu/state", 1);
    player->PostRequest("history", nullptr);
    Frame();
    EXPECT_EQ(player->GetSkipMode(), 3);
    EXPECT_EQ(TreeInt(Root(), "avg/skip_to_menu/state"), 0);
}

TEST_F(ScenarioConfigTest, RunningRequestGivesZeroAndClearsBothStates)
{
    // Frame runs inside the request handler, so it sees the player while the request is running.
    // Ctrl is held and both states are set there, but skip mode still comes out 0 and both states
    // are cleared.
    int32_t seen = -1;
    player->RegisterRequest("history", MakeRequest([&](const char*, const char*, IGScPlayer*) {
                                keys.Press(0x11);
                                SetTreeInt(Root(), "avg/auto_play/state", 1);
                                SetTreeInt(Root(), "avg/skip_to_menu/state", 1);
                                Frame();
                                seen = player->GetSkipMode();
                                return VESK_SC_SEQ_CONTINUE;
                            }).Get());
    // A run depth of 1 makes CallRequest behave as if it were inside the player's run. The depth
    // is set back to 0 right after, before anything else reads it.
    VeskScenarioTestAccess::RunDepth(*player) = 1;
    player->PostRequest("history", nullptr);
    player->CallRequest();
    VeskScenarioTestAccess::RunDepth(*player) = 0;
    // Ctrl was pressed inside the handler, so it is released here to keep later frames free of it.
    keys.Release(0x11);
    EXPECT_EQ(seen, 0);
    EXPECT_EQ(TreeInt(Root(), "avg/auto_play/state"), 0);
    EXPECT_EQ(TreeInt(Root(), "avg/skip_to_menu/state"), 0);
}

TEST_F(ScenarioConfigTest, SkipToMenuAndAutomaticPlay)
{
    SetTreeInt(Root(), "avg/skip_to_menu/state", 1);
    SetTreeInt(Root(), "avg/auto_play/state", 1);
    // With both states set, skip to menu wins and gives mode 5. It also turns automatic play off.
    Frame();
    EXPECT_EQ(player->GetSkipMode(), 5);
    // Skipping to the menu stops automatic play.
    EXPECT_EQ(TreeInt(Root(), "avg/auto_play/state"), 0);

    // Disabling skip to menu drops the mode to 0 and clears its state on the same frame.
    SetTreeInt(Root(), "avg/skip_to_menu/enable", 0);
    Frame();
    EXPECT_EQ(player->GetSkipMode(), 0);
    EXPECT_EQ(TreeInt(Root(), "avg/skip_to_menu/state"), 0);

    SetTreeInt(Root(), "avg/auto_play/state", 1);
    Frame();
    EXPECT_EQ(TreeInt(Root(), "avg/auto_play/state"), 1);
    // Disabling automatic play clears its state on the next frame.
    SetTreeInt(Root(), "avg/auto_play/enable", 0);
    Frame();
    EXPECT_EQ(TreeInt(Root(), "avg/auto_play/state"), 0);
}

TEST_F(ScenarioConfigTest, CpuShareSetsTheFramePeriods)
{
    // A real VeskApp is made the current app so that its frame periods can be read back. The
    // fixture's app is put back at the end.
    ref_ptr<VeskApp> shell(new VeskApp());
    SetCurrentApp(shell.Get());
    const struct {
        const char* value;
        int32_t active, inactive;
    } cases[] = {
        {"-2", 50, 100}, {"-1", 15, 50}, {"0", 5, 20}, {"1", 5, 10}, {"2", 0, 5}, {"max", 0, 0},
        {"unknown", 0, 0},  // left as the row before set them
    };
    // The rows must run in this order. "unknown" leaves the periods alone, so its expected 0,0 is
    // what "max" set just before it.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        SetTreeString(Config(), "system/cpu_share", c.value);
        player->ApplyConfig(true);
        EXPECT_EQ(shell->GetActivePeriod(), c.active);
        EXPECT_EQ(shell->GetInactivePeriod(), c.inactive);
    }
    SetCurrentApp(app.Get());
}

TEST_F(ScenarioConfigTest, MouseHideDelays)
{
    const struct {
        const char* value;
        std::vector<int32_t> expected;
    } cases[] = {
        {"2sec", {2000}}, {"5sec", {5000}}, {"10sec", {10000}}, {"disable", {0}}, {"3sec", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        // An unknown value such as "3sec" sets no delay. The delay is sent both by ApplyConfig and
        // by each observer frame, so the recorder is cleared before each of them.
        mouse->hideDelays.clear();
        SetTreeString(Config(), "control/mouse_hide", c.value);
        player->ApplyConfig(true);
        EXPECT_EQ(mouse->hideDelays, c.expected);
        mouse->hideDelays.clear();
        Frame();
        EXPECT_EQ(mouse->hideDelays, c.expected);
    }
}

TEST_F(ScenarioConfigTest, ScreenModeRequests)
{
    const struct {
        const char* name;
        const char* screen;
        bool full;
        int depth;
        std::vector<std::string> expected;
    } cases[] = {
        {"full32 while full at 24 bits", "full32", true, 24, {}},
        {"full32 while full at 32 bits", "full32", true, 32, {}},
        {"full32 while full at 16 bits", "full32", true, 16, {"800x600x32 full"}},
        {"full32 while windowed", "full32", false, 32, {"800x600x32 full"}},
        {"full16 while windowed", "full16", false, 32, {"800x600x16 full"}},
        {"full16 while full at 16 bits", "full16", true, 16, {}},
        {"window while full", "window", true, 32, {"800x600x0 window"}},
        {"window while windowed", "window", false, 32, {}},
        {"unknown value", "tv", true, 32, {}},
    };
    // "full32" counts as met when the display is full screen at 24 or 32 bits; only 16 bits makes
    // it request 800x600x32. "window" requests depth 0 only when the display is full screen, and
    // an unknown value requests nothing.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        display->requests.clear();
        display->fullScreen = c.full;
        display->depth = c.depth;
        SetTreeString(Config(), "view/screen", c.screen);
        player->ApplyConfig(true);
        EXPECT_EQ(display->requests, c.expected);
    }
}

TEST_F(ScenarioConfigTest, BackupRecordsTheModeShownNow)
{
    const struct {
        bool full;
        int depth;
        const char* expected;
    } cases[] = {{false, 32, "window"}, {false, 16, "window"}, {true, 16, "full16"},
                 {true, 24, "full32"},  {true, 0, "full32"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        // The page is set to "full32" each time, so the check shows the backup overwriting it with
        // the mode actually shown. Windowed gives "window" at any depth; full at 16 bits gives
        // "full16"; full at 24 or 0 bits gives "full32".
        SetTreeString(Config(), "view/screen", "full32");
        display->fullScreen = c.full;
        display->depth = c.depth;
        player->BackupConfig();
        EXPECT_EQ(TreeString(Config(), "view/screen"), c.expected);
    }
}

TEST_F(ScenarioConfigTest, CancelRestoresTheBackupOnce)
{
    // Here ApplyConfig(true) acts as a cancel. It puts back what BackupConfig saved (mouse_hide
    // "5sec", master 0) and then uses up the backup.
    player->BackupConfig();
    SetTreeString(Config(), "control/mouse_hide", "disable");
    SetTreeInt(Config(), "sound/master", -7);
    player->ApplyConfig(true);
    EXPECT_EQ(TreeString(Config(), "control/mouse_hide"), "5sec");
    EXPECT_EQ(TreeInt(Config(), "sound/master"), 0);

    // The backup went with the apply: a second cancel changes nothing.
    SetTreeInt(Config(), "sound/master", -7);
    // No backup is left, so the cancel keeps the edited -7.
    player->ApplyConfig(true);
    EXPECT_EQ(TreeInt(Config(), "sound/master"), -7);
}

TEST_F(ScenarioConfigTest, RestoreConfigCopiesTheDefaults)
{
    SetTreeInt(Config(), "sound/master", -7);
    SetTreeString(Config(), "extra/key", "x");
    // The whole page is replaced by the defaults, and keys the defaults lack are dropped.
    player->RestoreConfig();
    EXPECT_EQ(TreeInt(Config(), "sound/master"), 0);
    EXPECT_EQ(Config()->GetData("extra/key"), nullptr);
}

TEST_F(ScenarioConfigTest, ApplyWithoutCancelSavesTheGlobalFile)
{
    // The folder gets a random name, so runs side by side do not share a global file.
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("vesk-config-" + std::to_string(std::random_device()()));
    std::filesystem::create_directories(folder);
    const std::string file = (folder / "gsave.dat").string();
    SetTreeString(Root(), "global_savedata/filename", file.c_str());

    // A cancelling apply writes no file. Only an apply with false saves the global tree to the
    // file that "global_savedata/filename" names.
    player->ApplyConfig(true);
    EXPECT_FALSE(std::filesystem::exists(file));
    player->ApplyConfig(false);
    EXPECT_TRUE(std::filesystem::exists(file));

    // The file name is emptied before the folder is removed, so the root node no longer points
    // into it.
    SetTreeString(Root(), "global_savedata/filename", "");
    std::filesystem::remove_all(folder);
}

// A focus target whose current state the test sets.
class FocusSprite final : public VeskSpriteJob {
public:
    // Flagging the sprite as an input target lets the root job give it focus.
    FocusSprite() { SetFlags(JobDrawable | JobInputTarget); }
    const SIZE* GetSize() override { return &m_size; }
    bool HitTest(const POINT*) override { return false; }
    void Draw(IGBg*, const SpriteState*, const RECT*) override {}
    bool UpdateState(const SpriteState*, IGDrawTarget*) override { return false; }
    // Current and previous state are the same object, so whatever the test writes into state is
    // what the root job reads as the focus position.
    const SpriteState* GetState() override { return &state; }
    const SpriteState* GetPrevState() override { return &state; }
    void Erase(bool) override {}
    // With no navigation record the focus acts as a button the pointer rests on. The keys then
    // still go to the skip mode.
    const UINavigation* GetNavigation() override { return navigates ? &m_navigation : nullptr; }

    SpriteState state;
    bool navigates = true;

private:
    SIZE m_size{0, 0};
    UINavigation m_navigation;
};

// With "control/mouse_move" on, a newly focused element takes the cursor to
// its middle: the corners' average under a matrix, else the position plus
// half the size. Positions beyond the int32 range (a degenerate transform)
// give the nearest end of it, NaN gives 0; expected points worked by hand.
TEST_F(ScenarioConfigTest, CursorGoesToTheFocusEvenFromADegenerateState)
{
    // Worked without a matrix: the position is truncated toward zero, half the size is added with
    // integer division, and the sum saturates. For example, -10.7 becomes -10, plus 101/2 = 50,
    // giving 40. With a matrix, the corners' x values average to 50 and their y values to 25.
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        const char* name;
        bool matrix;
        float x, y;            // position, or every corner's offset
        int32_t width, height;
        std::string move;
    } cases[] = {
        {"plain", false, 10.7f, 20.2f, 100, 51, "60,45 smooth"},
        {"negative, truncated toward zero", false, -10.7f, -0.5f, 101, 1, "40,0 smooth"},
        {"beyond the range", false, 3e9f, -3e9f, 100, 100, "2147483647,-2147483598 smooth"},
        {"size pushing past the end", false, 2147483520.0f, 0.0f, 1000, 0, "2147483647,0 smooth"},
        {"not a number", false, nan, inf, 10, 10, "5,2147483647 smooth"},
        {"matrix", true, 0.0f, 0.0f, 0, 0, "50,25 smooth"},
        {"matrix beyond the range", true, 1e30f, -1e30f, 0, 0, "2147483647,-2147483648 smooth"},
        {"matrix with no number", true, nan, inf, 0, 0, "0,2147483647 smooth"},
    };
    ref_ptr<VeskRootJob> rootJob(new VeskRootJob());
    const SIZE screen{800, 600};
    rootJob->Init(&screen);
    ScopedService<VeskRootJob> rootService{INSTID_RootJob, rootJob.Get()};
    ref_ptr<FocusSprite> sprite(new FocusSprite());
    rootJob->AddChild(sprite.Get(), 0);
    // The child has to join the tree before SetFocus can pick it.
    rootJob->UpdateFrame();  // the child joins the tree
    SetTreeString(Config(), "control/mouse_move", "enable");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Focus is cleared and a frame runs first, so the later SetFocus counts as a new focus and
        // moves the cursor once.
        rootJob->SetFocus(nullptr);
        Frame();
        mouse->moves.clear();
        SpriteState& state = sprite->state;
        state = SpriteState();
        state.matrixFlag = c.matrix ? 1 : 0;
        if (c.matrix) {
            // Corners of a 100 x 50 box moved by (x, y).
            const float xs[4] = {0, 100, 0, 100};
            const float ys[4] = {0, 0, 50, 50};
            for (int i = 0; i < 4; ++i) {
                state.corners[i].x = xs[i] + c.x;
                state.corners[i].y = ys[i] + c.y;
            }
        } else {
            state.position.x = c.x;
            state.position.y = c.y;
            state.width = c.width;
            state.height = c.height;
        }
        ASSERT_EQ(rootJob->SetFocus(sprite.Get()), S_OK);
        Frame();
        EXPECT_EQ(mouse->moves, std::vector<std::string>{c.move});
    }
    // Focus is dropped and the sprite detached before the root job goes away at the end of the
    // scope.
    rootJob->SetFocus(nullptr);
    sprite->Detach();
}

// A button the pointer rests on (a focus without a navigation record) takes
// no keys: the keys still set the skip mode, as with no focus. A click is
// that button's, and a control that takes keys keeps every key.
TEST_F(ScenarioConfigTest, SkipModeFromKeysWhileThePointerRestsOnAButton)
{
    const struct {
        const char* name;
        bool navigates;
        std::vector<int> keysDown;
        int32_t expected;
    } cases[] = {
        {"Enter", false, {0x0D}, 1},
        {"page down", false, {0x22}, 1},
        {"shift", false, {0x10}, 2},
        {"ctrl", false, {0x11}, 3},
        {"a click on the button", false, {0x01}, 0},
        {"ctrl held through a click", false, {0x11, 0x01}, 0},
        {"Enter on a control that takes keys", true, {0x0D}, 0},
        {"ctrl on a control that takes keys", true, {0x11}, 0},
    };
    ref_ptr<VeskRootJob> rootJob(new VeskRootJob());
    const SIZE screen{800, 600};
    rootJob->Init(&screen);
    // The root job needs the mouse and the input service here to decide which keys the focused
    // control takes.
    rootJob->SetInputDevices(mouse.Get(), input.Get());
    ScopedService<VeskRootJob> rootService{INSTID_RootJob, rootJob.Get()};
    ref_ptr<FocusSprite> sprite(new FocusSprite());
    rootJob->AddChild(sprite.Get(), 0);
    rootJob->UpdateFrame(); // the child joins the tree
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Without navigation only a click goes to the button, and it leaves skip mode 0. With
        // navigation the control keeps every key.
        sprite->navigates = c.navigates;
        ASSERT_EQ(rootJob->SetFocus(sprite.Get()), S_OK);
        for (int key : c.keysDown)
            Press(key);
        Frame();
        EXPECT_EQ(player->GetSkipMode(), c.expected);
        for (int key : c.keysDown)
            Release(key);
        Frame();
    }
    rootJob->SetFocus(nullptr);
    sprite->Detach();
}

TEST_F(ScenarioConfigTest, ObserverJobDoesNothingOncePlayerIsGone)
{
    // The counted reference keeps the job alive after Term, so it can still be asked for its
    // player and run.
    ref_ptr<VeskScenario::ObserveJob> job(player->GetObserveJob());
    player->Term();
    EXPECT_EQ(job->GetPlayer(), nullptr);
    job->Run();  // must not touch the ended player
    // Init puts the player back on the fixture's root for the rest of the fixture.
    ASSERT_EQ(player->Init(root.Get(), false), S_OK);
}

}  // namespace
