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

// Menu commands: quitting goes through the window's close (and its
// confirmation); the screen modes are the application's commands.
class MenuCommands {
public:
    explicit MenuCommands(IGWindow* window) : m_window(window) {}
    void Quit(uint32_t, IGCDBNode*) { PostMessageA(m_window->GetHandle(), WM_CLOSE, 0, 0); }
    void ScreenMode(uint32_t command, IGCDBNode*) { PostMessageA(m_window->GetHandle(), WM_COMMAND, command, 0); }

private:
    IGWindow* m_window;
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
    // Lives as long as the program: the menu's callbacks point at it.
    static MenuCommands* commands = new MenuCommands(window);
    auto* menubar = new VeskMenubar;
    auto quit = MakeMemberCallback(&MenuCommands::Quit, commands);
    auto mode = MakeMemberCallback(&MenuCommands::ScreenMode, commands);
    menubar->AddItem(nullptr, "ファイル(&F)\\終了(&X)", 1, 0x0A, quit.Get(), 0);
    menubar->AddItem(nullptr, "表示(&V)\\画面モード(&M)\\ウィンドウ(&W)", 7, 0x0A, mode.Get(), 10003);
    menubar->AddItem(nullptr, "表示(&V)\\画面モード(&M)\\フルスクリーン(&F)", 0x0B, 0x0A, mode.Get(), 10002);
    menubar->Attach(window);
    ref_ptr<VeskMenubarMng> manager(new GameMenubarMng);
    window->SetMenubar(menubar, manager.Get());
}

void AppClass::MainJob()
{
    for (;;)
        PumpFrame();
}
