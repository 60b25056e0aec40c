// The engine window: its class name, the callback chain's order and the
// handled flag, and changes to the chain made while it dispatches.
#include "kernel/VeskWindow.h"
#include "kernel/tests/app/AppShellFakes.h"
#include "platform/Window.h"

namespace {

// A callback that logs and answers as told.
class ChainProbe {
public:
    // Binds On to this probe and keeps the resulting callback object in the probe; the window's
    // chain is handed only its pointer.
    ChainProbe(std::string name, bool handles, LRESULT result)
        : name(std::move(name)), handles(handles), result(result)
    {
        callback = MakeMemberCallback(&ChainProbe::On, this);
    }
    LRESULT On(HWND, UINT message, WPARAM, LPARAM, VeskWindowCallbackInfo& info)
    {
        // Every message but WM_USER is ignored with 0, so messages sent while the window is
        // created or destroyed never reach the log.
        if (message != WM_USER)
            return 0;
        EventLog().push_back(name);
        // The during hook runs before the handled flag is set, so a test can change the chain or
        // destroy the window while this callback is being asked.
        if (during)
            during();
        // A true handled flag makes the window stop the walk and return this result; when false,
        // the next callback in the chain is asked.
        info.handled = handles;
        return result;
    }
    std::string name;
    bool handles;
    LRESULT result;
    std::function<void()> during;
    ref_ptr<WindowMessageCallback> callback;
};

// Creates the window through its class id, then CreateBasic at 320 by 240; the tests expect the
// handle to be non-null afterwards.
ref_ptr<IGWindow> MakeWindow()
{
    ref_ptr<IGWindow> window;
    CreateInstance(CLSID_VeskWindow, &window);
    window->CreateBasic("test", 0, 0, 0, 320, 240, nullptr, nullptr, nullptr, nullptr);
    return window;
}

} // namespace

TEST_F(AppShellTest, EngineWindowMakesAClassNameOnceAndReusesIt)
{
    ref_ptr<IGWindow> window = MakeWindow();
    ASSERT_NE(window->GetHandle(), nullptr);
    const std::string name = static_cast<VeskWindow*>(window.Get())->GetClassNameForTesting();
    // Eighteen characters: "GW" followed by sixteen uppercase hexadecimal digits, checked by
    // find_first_not_of starting at position 2.
    ASSERT_EQ(name.size(), 18u);
    EXPECT_EQ(name.substr(0, 2), "GW");
    EXPECT_EQ(name.find_first_not_of("0123456789ABCDEF", 2), std::string::npos);
    window->Destroy();
    EXPECT_EQ(window->GetHandle(), nullptr);
    // Creating again after Destroy must give the same class name, so the name is made once and
    // reused.
    window->CreateBasic("again", 0, 0, 0, 320, 240, nullptr, nullptr, nullptr, nullptr);
    EXPECT_NE(window->GetHandle(), nullptr);
    EXPECT_EQ(static_cast<VeskWindow*>(window.Get())->GetClassNameForTesting(), name);
}

TEST_F(AppShellTest, EngineWindowAsksTheLatestCallbackFirst)
{
    ref_ptr<IGWindow> window = MakeWindow();
    ChainProbe a("a", false, 1), b("b", false, 2);
    window->AddMessageCallback(a.callback.Get());
    window->AddMessageCallback(b.callback.Get());
    // Neither probe handles WM_USER, so the walk reaches default handling and its 0 is returned
    // rather than 1 or 2; b is logged first because it was added last.
    EXPECT_EQ(SendMessageA(window->GetHandle(), WM_USER, 0, 0), 0); // default handling's result
    EXPECT_EQ(TakeLog(), (std::vector<std::string>{"b", "a"}));
    // Adding a callback that is already present moves it to the front instead of adding a second
    // entry.
    window->AddMessageCallback(a.callback.Get()); // moves a to the front
    b.handles = true;
    SendMessageA(window->GetHandle(), WM_USER, 0, 0);
    EXPECT_EQ(TakeLog(), (std::vector<std::string>{"a", "b"}));
    a.handles = true;
    // a now handles first, so b is never asked and a's result of 1 comes back.
    EXPECT_EQ(SendMessageA(window->GetHandle(), WM_USER, 0, 0), 1);
    EXPECT_EQ(TakeLog(), (std::vector<std::string>{"a"}));
    const size_t before = static_cast<VeskWindow*>(window.Get())->CallbackCountForTesting();
    // Removing a callback that the chain never held leaves the count unchanged.
    window->RemoveMessageCallback(ChainProbe("stranger", false, 0).callback.Get());
    EXPECT_EQ(static_cast<VeskWindow*>(window.Get())->CallbackCountForTesting(), before);
    // A null callback still counts as an entry until the next dispatch removes it, bringing the
    // count back to before.
    window->AddMessageCallback(nullptr);
    EXPECT_EQ(static_cast<VeskWindow*>(window.Get())->CallbackCountForTesting(), before + 1);
    SendMessageA(window->GetHandle(), WM_USER, 0, 0);
    EXPECT_EQ(static_cast<VeskWindow*>(window.Get())->CallbackCountForTesting(), before);
}

TEST_F(AppShellTest, EngineWindowChainMayChangeWhileItDispatches)
{
    ref_ptr<IGWindow> window = MakeWindow();
    auto a = std::make_unique<ChainProbe>("a", false, 0);
    ChainProbe b("b", false, 0), c("c", false, 0), added("added", false, 0);
    window->AddMessageCallback(a->callback.Get());
    window->AddMessageCallback(b.callback.Get());
    window->AddMessageCallback(c.callback.Get());
    // c removes b (next in line) and adds a new callback at the front; b
    // removes nothing since it is never asked; a then runs as usual.
    c.during = [&] {
        window->RemoveMessageCallback(b.callback.Get());
        window->AddMessageCallback(added.callback.Get());
    };
    // c is asked first and removes b before b's turn; the callback c adds is not asked in this
    // walk, so the log is c then a.
    SendMessageA(window->GetHandle(), WM_USER, 0, 0);
    EXPECT_EQ(TakeLog(), (std::vector<std::string>{"c", "a"}));
    c.during = nullptr;
    SendMessageA(window->GetHandle(), WM_USER, 0, 0);
    // On the next dispatch the callback added earlier is at the front.
    EXPECT_EQ(TakeLog(), (std::vector<std::string>{"added", "c", "a"}));
    // A callback that destroys the window during the walk.
    added.during = [&] { window->Destroy(); };
    // Destroy inside the walk ends it, so c and a are not asked and the handle becomes null.
    SendMessageA(window->GetHandle(), WM_USER, 0, 0);
    EXPECT_EQ(TakeLog(), (std::vector<std::string>{"added"}));
    EXPECT_EQ(window->GetHandle(), nullptr);
}

TEST_F(AppShellTest, EngineWindowHidesTheCursorOverTheClientArea)
{
    ref_ptr<IGWindow> window = MakeWindow();
    window->ShowCursor(false);
    // With the cursor hidden, WM_SETCURSOR over the client area returns TRUE and leaves no cursor
    // set.
    EXPECT_EQ(SendMessageA(window->GetHandle(), WM_SETCURSOR, 0, MAKELPARAM(HTCLIENT, WM_MOUSEMOVE)), TRUE);
    EXPECT_EQ(GetCursor(), nullptr);
    window->ShowCursor(true);
    SendMessageA(window->GetHandle(), WM_SETCURSOR, 0, MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
    EXPECT_EQ(GetCursor(), LoadCursorA(nullptr, IDC_ARROW));
    // Over the caption the window does not take over the cursor, so the result is 0.
    EXPECT_EQ(SendMessageA(window->GetHandle(), WM_SETCURSOR, 0, MAKELPARAM(HTCAPTION, WM_MOUSEMOVE)), 0);
}
