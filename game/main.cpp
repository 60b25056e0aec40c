// The game's entry point, for now: one instance at a time, the main window
// of the product (800x600 client area), and its message loop until the
// window is closed. The application proper replaces this body.
#include "platform/Win32.h"

namespace {

const char kInstanceLockName[] = "ZelvaranTrialWeb_APP";
const char kWindowClassName[] = "Zelvaran_APP_CLASS";
const char kCaption[] = "Zelvaran体験版";

LRESULT MainWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_CLOSE:
        DestroyWindow(hwnd);
        return 0;
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    default:
        return DefWindowProcA(hwnd, message, wParam, lParam);
    }
}

} // namespace

int main(int argc, char** argv)
{
    PlatformInit(argc, argv);

    // Another copy runs: end at once, with no window and no message.
    InstanceLock instanceLock;
    if (instanceLock.Acquire(kInstanceLockName) == InstanceLock::Result::HeldElsewhere)
        return 0;

    HINSTANCE instance = GetModuleHandleA(nullptr);
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = MainWindowProc;
    wc.hInstance = instance;
    wc.lpszClassName = kWindowClassName;
    if (!RegisterClassExA(&wc))
        return 1;

    HWND hwnd = CreateWindowExA(0, kWindowClassName, kCaption, WS_OVERLAPPEDWINDOW, CW_USEDEFAULT,
                                CW_USEDEFAULT, 800, 600, nullptr, nullptr, instance, nullptr);
    if (!hwnd) {
        MessageBoxA(nullptr, "ウィンドウを作成できませんでした。", kCaption, MB_OK | MB_ICONERROR);
        return 1;
    }
    ShowWindow(hwnd, SW_SHOWDEFAULT);
    UpdateWindow(hwnd);

    MSG msg{};
    while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    return msg.message == WM_QUIT ? static_cast<int>(msg.wParam) : 0;
}
