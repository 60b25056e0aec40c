#include "game/AppClass.h"

#include "kernel/VeskMenubar.h"
#include "kernel/VeskMenubarMng.h"
#include "platform/Window.h"
#include "storage/IGCDBNode.h"

namespace {

// The game's menu bar: its manager shows it after 200 ms at the top edge
// and hides it 400 ms after the cursor left.
class GameMenubarMng final : public VeskMenubarMng {
public:
    GameMenubarMng() { SetDelays(200, 400); }
};

} // namespace

void AppClass::InitInstance()
{
    VeskApp::InitInstance();
    CreateMenubar();
}

void AppClass::CreateMenubar()
{
    IGWindow* window = GetWindow();
    if (window == nullptr)
        return;
    auto* menubar = new VeskMenubar;
    auto quit = MakeMemberCallback(&AppClass::OnQuit, this);
    auto mode = MakeMemberCallback(&AppClass::OnScreenMode, this);
    menubar->AddItem(nullptr, "ファイル(&F)\\終了(&X)", 1, 0x0A, quit.Get(), 0);
    menubar->AddItem(nullptr, "表示(&V)\\画面モード(&M)\\ウィンドウ(&W)", 7, 0x0A, mode.Get(), 10003);
    menubar->AddItem(nullptr, "表示(&V)\\画面モード(&M)\\フルスクリーン(&F)", 0x0B, 0x0A, mode.Get(), 10002);
    menubar->Attach(window);
    ref_ptr<VeskMenubarMng> manager(new GameMenubarMng);
    window->SetMenubar(menubar, manager.Get());
}

void AppClass::OnQuit(uint32_t, IGCDBNode*)
{
    if (IGWindow* window = GetWindow())
        PostMessageA(window->GetHandle(), WM_CLOSE, 0, 0);
}

void AppClass::OnScreenMode(uint32_t command, IGCDBNode*)
{
    if (IGWindow* window = GetWindow())
        PostMessageA(window->GetHandle(), WM_COMMAND, command, 0);
}

void AppClass::MainJob()
{
    for (;;)
        PumpFrame();
}
