/*
 * Builds the system menu as a child of the root job, places it, and pumps frames until an item is
 * chosen or the menu is cancelled. It then turns the choice into a scenario request, a confirmed
 * return, or a WM_CLOSE to the main window. The menu must be added to the tree before Build and
 * built before GetSize. The close effect starts before the choice is acted on and is waited for
 * last. A guard detaches the menu on every way out, including an exception thrown out of
 * PumpOneFrame.
 */
#include "screens/SystemMenu.h"

#include <algorithm>

#include "director/ScreenFade.h"
#include "game/AvgCommonMenu.h"
#include "game/GameScenarioPlayer.h"
#include "game/GameUiSeams.h"
#include "kernel/IGApp.h"
#include "kernel/IGInput.h"
#include "kernel/IGWindow.h"
#include "kernel/VeskIfSingleton.h"
#include "kernel/VeskInstanceGuids.h"
#include "kernel/VeskRootJob.h"
#include "platform/Window.h"
#include "scenario/IGScPlayer.h"

namespace {

// Item ids: AddItem takes them and GetChosenItem returns them, so the switch below matches on
// them.
enum : int32_t {
    kSuspend = 0,
    kConfig = 1,
    kHideWindow = 3,
    kSkip = 4,
    kQuit = 5,
    kSave = 6,
    kLoad = 7,
    kClose = 99,
};

constexpr int32_t kScreenWidth = 800;
constexpr int32_t kScreenHeight = 600;

// Takes the menu out of the job tree however the wait ends (a quit thrown
// by the frame pump included).
struct DetachOnExit {
    AvgCommonMenu* menu;
    ~DetachOnExit()
    {
        if (menu->HasParent())
            menu->Detach();
    }
};

void Post(IGScPlayer* player, const char* name, const char* parameter)
{
    if (player != nullptr)
        player->PostRequest(name, parameter);
}

} // namespace

void RunSystemMenu(bool atCorner)
{
    VeskRootJob* root = VeskIfSingleton<VeskRootJob>::Get(INSTID_RootJob);
    // Without the job tree or a frame pump nothing could be chosen.
    if (root == nullptr || GetCurrentApp() == nullptr)
        return;
    IGScPlayer* player = GetScenarioPlayer();
    // When this flag is 1, the save and load items are left out and the first item uses the other
    // label and confirmation.
    const bool replay = player != nullptr && player->GetFlag("%memory%") == 1;

    ref_ptr<AvgCommonMenu> menu(new AvgCommonMenu());
    menu->AddItem(kSuspend, replay ? "シーン再生中断" : "ゲーム中断");
    menu->AddItem(kHideWindow, "ウィンドウ消去");
    menu->AddItem(kSkip, "スキップ開始");
    if (!replay) {
        menu->AddItem(kSave, "セーブ");
        menu->AddItem(kLoad, "ロード");
    }
    menu->AddItem(kConfig, "設定");
    menu->AddItem(kQuit, "ゲーム終了");
    menu->AddItem(kClose, "閉じる");
    // Declared after menu, so it is destroyed first and Detach still runs while the ref_ptr keeps
    // the menu alive.
    DetachOnExit guard{menu.Get()};
    root->AddChild(menu.Get(), 1000);
    menu->Build();

    int width = 0;
    int height = 0;
    menu->GetSize(&width, &height);
    // Corner placement: a 120 x 200 menu lands at x = 800 - 10 - 120 = 670 and y = 600 - 10 - 200
    // = 390.
    int32_t x = kScreenWidth - 10 - width;
    int32_t y = kScreenHeight - 10 - height;
    if (!atCorner) {
        IGInput* input = VeskIfSingleton<IGInput>::Get(INSTID_Input);
        const POINT* mouse = input != nullptr ? input->GetMousePosition() : nullptr;
        const POINT at = mouse != nullptr ? *mouse : POINT{0, 0};
        // Kept on the screen on every side.
        x = std::max(0, std::min(at.x, kScreenWidth - width));
        y = std::max(0, std::min(at.y, kScreenHeight - height));
    }
    menu->SetPosition(x, y, 0);

    menu->SetEffect("open");
    // No choice is accepted until the open effect has finished.
    while (!menu->GetEffect().empty())
        PumpOneFrame();
    while (menu->GetChosenItem() == -1 && !menu->IsCancelled())
        PumpOneFrame();
    // A cancel with no chosen item gives -1, which falls to default and does nothing.
    const int32_t choice = menu->IsCancelled() && menu->GetChosenItem() == -1 ? -1 : menu->GetChosenItem();

    menu->SetEffect("close");
    switch (choice) {
    case kSuspend:
        if (replay) {
            if (AskGameYesNo("回想を終了します。\nよろしいですか？"))
                Post(player, "return", nullptr);
        } else if (AskGameYesNo("現在のゲームを中断してタイトル画面へ戻ります。\nよろしいですか？")) {
            // Abort data is saved before the return request is posted.
            if (player != nullptr)
                player->SaveAbortData();
            Post(player, "return", nullptr);
        }
        break;
    case kConfig:
        Post(player, "config", nullptr);
        break;
    case kHideWindow:
        Post(player, "win_hide", nullptr);
        break;
    case kSkip:
        Post(player, "skip_to_menu", "start");
        break;
    case kQuit:
        if (IGWindow* window = VeskIfSingleton<IGWindow>::Get(INSTID_MainWindow))
            SendMessageA(window->GetHandle(), WM_CLOSE, 0, 0);
        break;
    case kSave:
        Post(player, "save", nullptr);
        break;
    case kLoad:
        Post(player, "load", nullptr);
        break;
    default:
        break;
    }
    // The function returns only after the close effect has played out, so the guard detaches a
    // menu that has finished animating.
    while (menu->IsEffectRunning())
        PumpOneFrame();
}
