// The two actions of the memory screen that leave its lists: the picture
// viewer and the scene replay.
#include "screens/AVGMemoryScreen.h"

#include "director/ScreenFade.h"
#include "director/VeskScDirector.h"
#include "game/AvgDirector.h"
#include "game/GamePicture.h"
#include "game/GameScenarioPlayer.h"
#include "kernel/IGInput.h"
#include "kernel/IGWindow.h"
#include "kernel/VeskIfSingleton.h"
#include "kernel/VeskInstanceGuids.h"
#include "kernel/VeskMenubar.h"
#include "kernel/VeskRootJob.h"
#include "kernel/VeskTimeCounter.h"
#include "scenario/IGScPlayer.h"
#include "scenario/ScenarioTree.h"
#include "screens/mv_ip.h"
#include "sound/IGMusicMng.h"

namespace {

// Picture laid over the whole screen after a scene replay: the replay's last frame cross-fades
// into it over 1200 ms, and it then fades into the memory screen over 700 ms.
constexpr const char* kWhite = "pic/bg/w.png";

// Pressed or repeated in this frame.
bool Triggered(IGInput* input, int32_t code)
{
    // A null input counts as nothing pressed, so the viewer's loops keep running without input
    // instead of crashing.
    return input != nullptr && (input->GetState(code) & ActionRepeat) != 0;
}

bool AnyTriggered(IGInput* input)
{
    return input != nullptr && input->AnyTriggered();
}

// Blocks the caller, pumping whole frames, until the window's effect ends; returns at once for a
// null window.
void WaitForEffect(VeskScWindow* window)
{
    while (window != nullptr && window->IsEffectRunning())
        PumpOneFrame();
}

// Does nothing when there is no main window or it has no menubar.
void SetMenubarMode(int32_t mode)
{
    IGWindow* window = VeskIfSingleton<IGWindow>::Get(INSTID_MainWindow);
    if (VeskMenubar* menubar = window != nullptr ? window->GetMenubar() : nullptr)
        menubar->SetMode(mode);
}

}  // namespace

void AVGMemoryScreen::ViewCg(const CgGroupRecord& record)
{
    MemoryListWin* window = GetListWindow(m_tab);
    if (window != nullptr) {
        window->SetEffect("close");
        WaitForEffect(window);
    }
    VeskRootJob* root = VeskIfSingleton<VeskRootJob>::Get(INSTID_RootJob);
    IGInput* input = VeskIfSingleton<IGInput>::Get(INSTID_Input);
    IGScPlayer* player = GetScenarioPlayer();
    IGCDBNode* tables = player != nullptr ? player->GetTableNode() : nullptr;

    ref_ptr<VeskSpriteBg> viewer = CreateSpriteBg();
    CaptureScreenForFade();
    Show(false);
    // Kept hidden until its first picture is set, so the first capture at the top of the loop
    // shows no viewer; on later pictures it stays visible, so each fade runs from the previous
    // picture to the next.
    viewer->SetVisible(false);
    if (root != nullptr)
        root->AddChild(viewer.Get(), 200);

    mv_ip curve;
    VeskTimeCounter scroll;
    bool ended = false;
    // Only the first ten bits of seen count, and each set bit i shows numbers[i]: seen = 0b101
    // shows numbers[0], then numbers[2].
    for (int32_t i = 0; i < 10 && !ended; ++i) {
        if ((record.seen & (1u << i)) == 0)
            continue;
        CaptureScreenForFade();
        // A missing picture leaves the viewer empty, 0 pixels wide.
        ref_ptr<IGBg> picture = LoadGamePicture(CgPicturePath(tables, record.numbers[i]).c_str());
        viewer->SetBg(picture.Get());
        if (!picture.IsValid())
            viewer->SetSize(0, 0);
        int32_t w = 0;
        int32_t h = 0;
        viewer->GetSize(&w, &h);
        // Centres the picture on the 800-pixel-wide screen: 1600 wide gives x = -400, 800 wide
        // gives 0.
        const int32_t x = (800 - w) / 2;
        viewer->SetPosition(x, 0, 0);
        viewer->SetVisible(true);
        RunMemoryCrossFade(700);

        // Waits until nothing is triggered, so the press that opened or advanced the viewer is not
        // read again for this picture.
        while (AnyTriggered(input))
            PumpOneFrame();
        int32_t start = x;
        int32_t target = x;
        scroll.Set(0, 0);
        for (;;) {
            if (Triggered(input, 0x89) || Triggered(input, 0x27) || Triggered(input, 0x28)) {
                // While a motion is running, the new one starts from where the viewer is now, not
                // from its last resting place.
                if (scroll.GetState() != 0)
                    start = int32_t(viewer->GetPosition()->x);
                // Each press moves a twentieth of the width, clamped at the right edge: w = 1600
                // starts at -400, steps 80, and reaches the clamp at -800 after five presses.
                target -= w / 20;
                if (target < 800 - w)
                    target = 800 - w;
                scroll.Set(0, 1);
            } else if (Triggered(input, 0x88) || Triggered(input, 0x25) || Triggered(input, 0x26)) {
                if (scroll.GetState() != 0)
                    start = int32_t(viewer->GetPosition()->x);
                target += w / 20;
                if (target > 0)
                    target = 0;
                scroll.Set(0, 1);
            } else if (Triggered(input, ActionCancel) || Triggered(input, ActionNavRight)) {
                // Cancel or NavRight ends the whole viewer, skipping the remaining pictures; any
                // other key breaks only the inner loop and moves on to the next seen picture.
                ended = true;
                break;
            } else if (AnyTriggered(input)) {
                break;
            }
            if (scroll.GetState() != 0) {
                const int32_t elapsed = scroll.Get();
                // The position follows the curve over 300 ms from start to target; once 300 ms
                // have passed, the motion stops and start becomes target for the next press.
                viewer->SetPosition(EvalMotionCurve(&curve, 300, elapsed, start, target), 0, 0);
                if (elapsed >= 300) {
                    scroll.Set(0, 0);
                    start = target;
                }
            }
            PumpOneFrame();
        }
    }

    CaptureScreenForFade();
    if (viewer->HasParent())
        viewer->Detach();
    Show(true);
    RunMemoryCrossFade(700);
    if (window != nullptr) {
        window->SetEffect("open");
        WaitForEffect(window);
    }
}

void AVGMemoryScreen::ReplayScene(int32_t scene)
{
    VeskRootJob* root = VeskIfSingleton<VeskRootJob>::Get(INSTID_RootJob);
    CaptureScreenForFade();
    Show(false);
    IGMusicMng* music = VeskIfSingleton<IGMusicMng>::Get(INSTID_MusicMng);
    if (music != nullptr && music->IsPlaying())
        music->Stop(700);
    RunMemoryCrossFade(700);

    const auto& maker = MemoryReplayDirectorMaker();
    // A set maker supplies the director; otherwise an AvgDirector(1) is built.
    ref_ptr<VeskScDirector> director = maker ? maker() : ref_ptr<VeskScDirector>(new AvgDirector(1));
    director->Begin();
    SetMenubarMode(6);
    IGScPlayer* player = GetScenarioPlayer();
    if (player != nullptr) {
        player->Start(nullptr);
        // The ismemory flag is 1 only while RunMemory runs and is set back to 0 once it returns.
        SetTreeInt(player->GetRootNode(), "avg/memory/ismemory", 1);
        const std::string label = SceneLabel(player->GetTableNode(), scene);
        player->RunMemory(director.Get(), label.c_str(), true);
        SetTreeInt(player->GetRootNode(), "avg/memory/ismemory", 0);
    }

    CaptureScreenForFade();
    ref_ptr<VeskSpriteBg> white = CreateSpriteBg();
    // If the white picture fails to load, the sprite is still added, without a picture.
    if (ref_ptr<IGBg> picture = LoadGamePicture(kWhite); picture.IsValid())
        white->SetBg(picture.Get());
    if (root != nullptr)
        root->AddChild(white.Get(), 100);
    RunMemoryCrossFade(1200);
    CaptureScreenForFade();
    if (white->HasParent())
        white->Detach();
    white.Release();

    // The director ends only after the fade through white has finished, and it is released last,
    // after the screen is shown again.
    director->End();
    SetMenubarMode(2);
    Show(true);
    // One frame runs with the screen attached again before the 700 ms fade from the captured
    // white.
    PumpOneFrame();
    RunMemoryCrossFade(700);
    director.Release();
}
