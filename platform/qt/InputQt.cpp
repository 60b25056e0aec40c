// Key state, cursor, capture, accelerators and screen metrics over Qt.
#include <QApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QWidget>
#include <array>
#include <vector>

#include "platform/Input.h"
#include "platform/Window.h"
#include "platform/qt/WindowInternal.h"

struct HCURSOR__
{
    int shape;
};

struct HACCEL__
{
    std::vector<ACCEL> entries;
};

namespace {

// Per virtual key: down follows the last noted event, pressedSinceRead is set by a counted press
// and cleared by every GetAsyncKeyState read, and taken stays set from an accelerator press until
// the key is released.
struct KeyState
{
    bool down = false;
    bool pressedSinceRead = false;
    // The press went to an accelerator: the key reads up until let go.
    bool taken = false;
};

// Indexed by virtual-key code, so every caller checks that the key lies in 0..255 before indexing.
std::array<KeyState, 256> g_keys;
bool g_testMode = false;
POINT g_testCursor{0, 0};
HWND g_testForeground = nullptr;
// Starts at 0 and moves by one per ShowCursor call; the cursor shows while it is at least 0, so
// two hides followed by one show leave -1, still hidden.
int g_showCount = 0;
HWND g_capture = nullptr;

HCURSOR__ g_arrow{0};
// Starts as the arrow; SetCursor(nullptr) hides the cursor just as a negative show count does.
HCURSOR g_cursor = &g_arrow;


// Only two shapes exist, arrow or blank, and each live window with a widget gets the same one.
void ApplyCursorShape()
{
    const bool visible = platform_input::IsCursorVisible();
    for (HWND w : platform_internal::LiveWindows()) {
        QWidget* widget = platform_internal::WidgetOf(w);
        if (widget)
            widget->setCursor(visible ? Qt::ArrowCursor : Qt::BlankCursor);
    }
}

// Whether a key is held, without taking its "pressed since the last read"
// bit, which belongs to the engine's own reads.
bool KeyDown(int key)
{
    return g_keys[key].down;
}

} // namespace

namespace platform_input {

// Keys outside 0..255 are ignored. Repeated downs while held count as presses again, except for a
// taken key.
void NoteKey(int key, bool down)
{
    if (key < 0 || key > 255)
        return;
    KeyState& k = g_keys[key];
    k.down = down;
    if (!down)
        k.taken = false;
    else if (!k.taken) // a taken key's repeats are no presses either
        k.pressedSinceRead = true;
}

bool IsKeyNotedDown(int key)
{
    return key >= 0 && key <= 255 && KeyDown(key);
}

void ClearKeys()
{
    g_keys.fill(KeyState{});
}

// In test mode real window keys are dropped, so only direct NoteKey calls change the key state.
void OnWindowKey(int key, bool down)
{
    if (!g_testMode)
        NoteKey(key, down);
}

// Clearing on focus loss keeps a key released in another window from reading as held.
void OnWindowFocusLost()
{
    if (!g_testMode)
        ClearKeys();
}

void SetTestMode(bool on)
{
    g_testMode = on;
}

bool IsTestMode()
{
    return g_testMode;
}

void SetForegroundForTesting(HWND hwnd)
{
    g_testForeground = hwnd;
}

HWND ForegroundForTesting()
{
    return g_testForeground;
}

bool IsCursorVisible()
{
    return g_showCount >= 0 && g_cursor != nullptr;
}

} // namespace platform_input

// Held since the last read gives 0x8000, pressed and still held gives 0x8001, pressed and released
// between reads gives 0x0001. Each read consumes the press bit, and a taken key reads 0.
SHORT GetAsyncKeyState(int key)
{
    if (key < 0 || key > 255)
        return 0;
    KeyState& k = g_keys[key];
    SHORT result = 0;
    if (k.taken) {
        k.pressedSinceRead = false;
        return 0;
    }
    if (k.down)
        result = static_cast<SHORT>(0x8000);
    if (k.pressedSinceRead)
        result = static_cast<SHORT>(result | 1);
    k.pressedSinceRead = false;
    return result;
}

// The low byte is the virtual key and 0x100 marks Shift: 'a' gives 0x41 and 'A' gives 0x141;
// unmapped characters give -1.
SHORT VkKeyScanA(char c)
{
    if (c >= 'a' && c <= 'z')
        return static_cast<SHORT>('A' + (c - 'a'));
    if (c >= 'A' && c <= 'Z')
        return static_cast<SHORT>(0x100 | c);
    if (c >= '0' && c <= '9')
        return c;
    switch (c) {
    case '-': return VK_OEM_MINUS;
    case ' ': return VK_SPACE;
    default: return -1;
    }
}

BOOL GetCursorPos(POINT* point)
{
    if (!point)
        return FALSE;
    // In test mode, or with no Qt application, the position is whatever SetCursorPos last stored.
    if (g_testMode || !QGuiApplication::instance()) {
        *point = g_testCursor;
        return TRUE;
    }
    const QPoint p = platform_internal::CursorPosition();
    *point = {p.x(), p.y()};
    return TRUE;
}

BOOL SetCursorPos(int x, int y)
{
    // Stored in every case, so a test that sets the position reads the same point back.
    g_testCursor = {x, y};
    if (!g_testMode && QGuiApplication::instance()) {
        QCursor::setPos(x, y);
        platform_internal::ForgetCursorPosition();
    }
    return TRUE;
}

int ShowCursor(BOOL show)
{
    g_showCount += show ? 1 : -1;
    ApplyCursorShape();
    return g_showCount;
}

HCURSOR LoadCursorA(HINSTANCE, const char* name)
{
    return name == IDC_ARROW ? &g_arrow : nullptr;
}

HCURSOR SetCursor(HCURSOR cursor)
{
    HCURSOR previous = g_cursor;
    g_cursor = cursor;
    if (previous != cursor)
        ApplyCursorShape();
    return previous;
}

HCURSOR GetCursor()
{
    return g_cursor;
}

HWND SetCapture(HWND hwnd)
{
    HWND previous = g_capture;
    g_capture = hwnd;
    // Setting the same window again sends no WM_CAPTURECHANGED.
    if (previous && previous != hwnd)
        SendMessageA(previous, WM_CAPTURECHANGED, 0, 0);
    return previous;
}

BOOL ReleaseCapture()
{
    HWND previous = g_capture;
    g_capture = nullptr;
    if (previous)
        SendMessageA(previous, WM_CAPTURECHANGED, 0, 0);
    return TRUE;
}

HWND GetCapture()
{
    return g_capture;
}

HACCEL CreateAcceleratorTableA(const ACCEL* entries, int count)
{
    if (!entries || count <= 0)
        return nullptr;
    auto* table = new HACCEL__;
    table->entries.assign(entries, entries + count);
    return table;
}

// With no buffer it returns the entry count; otherwise it copies at most count entries and returns
// how many were copied.
int CopyAcceleratorTableA(HACCEL table, ACCEL* entries, int count)
{
    if (!table)
        return 0;
    const int size = static_cast<int>(table->entries.size());
    if (!entries)
        return size;
    const int n = count < size ? count : size;
    for (int i = 0; i < n; ++i)
        entries[i] = table->entries[static_cast<size_t>(i)];
    return n;
}

BOOL DestroyAcceleratorTable(HACCEL table)
{
    if (!table)
        return FALSE;
    delete table;
    return TRUE;
}

// Only key-down messages are matched. Alt comes from bit 29 of lParam, while Ctrl and Shift come
// from the noted key state. An entry must name the key as a virtual key and match all three
// modifiers exactly, and the first such entry wins.
int TranslateAcceleratorA(HWND hwnd, HACCEL table, const MSG* msg)
{
    if (!table || !msg || !hwnd)
        return 0;
    if (msg->message != WM_KEYDOWN && msg->message != WM_SYSKEYDOWN)
        return 0;
    const bool alt = (static_cast<DWORD>(msg->lParam) & (1u << 29)) != 0;
    const bool ctrl = KeyDown(VK_CONTROL);
    const bool shift = KeyDown(VK_SHIFT);
    for (const ACCEL& a : table->entries) {
        if (!(a.fVirt & FVIRTKEY) || a.key != msg->wParam)
            continue;
        if (((a.fVirt & FALT) != 0) != alt || ((a.fVirt & FCONTROL) != 0) != ctrl ||
            ((a.fVirt & FSHIFT) != 0) != shift)
            continue;
        // The key chose the command and is not the engine's input too: the
        // engine reads its key state only at its next frame, after the
        // command has come and gone, so the press is taken here.
        if (msg->wParam < g_keys.size()) {
            KeyState& k = g_keys[msg->wParam];
            k.pressedSinceRead = false;
            // Marked taken only while still held, since the release is what clears it.
            k.taken = k.down;
        }
        // A high word of 1 in wParam marks the command as coming from an accelerator.
        SendMessageA(hwnd, WM_COMMAND, MAKEWPARAM(a.cmd, 1), 0);
        return 1;
    }
    return 0;
}
