// The punctuation keys by physical position, on the US and the Japanese
// layout, and which of the two the keyboard has.
#include <QGuiApplication>
#include <QLocale>
#include <algorithm>
#include <iterator>
#include <xcb/xcb.h>

#include "platform/Input.h"

namespace {

// Unknown means not yet determined. CurrentKeyLayout detects it once and caches the result, and
// setting Unknown through SetKeyLayoutForTesting forces detection again.
platform_input::KeyLayout g_layout = platform_input::KeyLayout::Unknown;
// Not owned; while set, ReadKeyboardMap copies from it instead of asking the X server, so it must
// outlive that use.
const std::array<uint8_t, 32>* g_testKeyboardMap = nullptr;

// Non-null only on the xcb platform with an X11 native interface; elsewhere layout detection falls
// back to the locale and ReadKeyboardMap fails.
xcb_connection_t* X11Connection()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return nullptr;
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 != nullptr ? x11->connection() : nullptr;
}

// evdev codes of the keys concerned.
enum : unsigned int {
    kMinus = 12,
    kEqual = 13,
    kLeftBrace = 26,
    kRightBrace = 27,
    kSemicolon = 39,
    kApostrophe = 40,
    kGrave = 41,
    kBackslash = 43,
    kComma = 51,
    kDot = 52,
    kSlash = 53,
    k102nd = 86,
    kRo = 89,
    kYen = 124,
};
// X keycodes are evdev codes plus 8, so the semicolon key, evdev 39, is X keycode 47.
constexpr unsigned int kX11Offset = 8;

// The X server's key map: the key right of L types '+' with Shift on the
// Japanese layout and ':' on the US one.
platform_input::KeyLayout LayoutFromKeyMap()
{
    xcb_connection_t* c = X11Connection();
    if (c == nullptr)
        return platform_input::KeyLayout::Unknown;
    const xcb_keycode_t code = xcb_keycode_t(kSemicolon + kX11Offset);
    xcb_get_keyboard_mapping_reply_t* reply =
        xcb_get_keyboard_mapping_reply(c, xcb_get_keyboard_mapping(c, code, 1), nullptr);
    if (reply == nullptr)
        return platform_input::KeyLayout::Unknown;
    platform_input::KeyLayout layout = platform_input::KeyLayout::Unknown;
    const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(reply);
    const int count = xcb_get_keyboard_mapping_keysyms_length(reply);
    // Entry 1 is the shifted keysym of the first group; any other keysym leaves the layout
    // Unknown.
    if (count >= 2) {
        if (syms[1] == '+')
            layout = platform_input::KeyLayout::Japanese;
        else if (syms[1] == ':')
            layout = platform_input::KeyLayout::US;
    }
    // The xcb reply is allocated with malloc and belongs to the caller.
    free(reply);
    return layout;
}

} // namespace

namespace platform_input {

void SetKeyLayoutForTesting(KeyLayout layout)
{
    g_layout = layout;
}

// The X key map decides first; only when that yields nothing does the system locale's language
// choose, Japanese or otherwise US.
KeyLayout CurrentKeyLayout()
{
    if (g_layout == KeyLayout::Unknown) {
        g_layout = LayoutFromKeyMap();
        if (g_layout == KeyLayout::Unknown)
            g_layout = QLocale::system().language() == QLocale::Japanese ? KeyLayout::Japanese : KeyLayout::US;
    }
    return g_layout;
}

// The 32 bytes hold 256 bits, one per X keycode, set while that key is down.
bool ReadKeyboardMap(std::array<uint8_t, 32>* map)
{
    if (g_testKeyboardMap != nullptr) {
        *map = *g_testKeyboardMap;
        return true;
    }
    xcb_connection_t* c = X11Connection();
    if (c == nullptr)
        return false;
    xcb_query_keymap_reply_t* reply = xcb_query_keymap_reply(c, xcb_query_keymap(c), nullptr);
    if (reply == nullptr)
        return false;
    std::copy(std::begin(reply->keys), std::end(reply->keys), map->begin());
    free(reply);
    return true;
}

void SetKeyboardMapForTesting(const std::array<uint8_t, 32>* map)
{
    g_testKeyboardMap = map;
}

// Takes an X keycode. Native 47 becomes evdev 39, giving VK_OEM_PLUS on the Japanese layout and
// VK_OEM_1 on the US one. Codes below 8 and keys missing from the chosen layout give 0, for
// example the grave key on the Japanese layout and the yen key on the US one.
UINT OemVirtualKeyOf(unsigned int nativeScanCode, KeyLayout layout)
{
    if (nativeScanCode < kX11Offset)
        return 0;
    const unsigned int key = nativeScanCode - kX11Offset;
    // Keys in the same place on both.
    switch (key) {
    case kMinus: return VK_OEM_MINUS;
    case kComma: return VK_OEM_COMMA;
    case kDot: return VK_OEM_PERIOD;
    case kSlash: return VK_OEM_2;
    default: break;
    }
    if (layout == KeyLayout::Japanese) {
        switch (key) {
        case kEqual: return VK_OEM_7;      // ^ ~
        case kYen: return VK_OEM_5;        // yen |
        case kLeftBrace: return VK_OEM_3;  // @ `
        case kRightBrace: return VK_OEM_4; // [ {
        case kSemicolon: return VK_OEM_PLUS; // ; +
        case kApostrophe: return VK_OEM_1; // : *
        case kBackslash: return VK_OEM_6;  // ] }
        case kRo: return VK_OEM_102;       // \ _
        default: return 0;
        }
    }
    switch (key) {
    case kEqual: return VK_OEM_PLUS;       // = +
    case kLeftBrace: return VK_OEM_4;      // [ {
    case kRightBrace: return VK_OEM_6;     // ] }
    case kSemicolon: return VK_OEM_1;      // ; :
    case kApostrophe: return VK_OEM_7;     // ' "
    case kGrave: return VK_OEM_3;          // ` ~
    case kBackslash: return VK_OEM_5;      // \ |
    case k102nd: return VK_OEM_102;        // the extra key beside left Shift
    default: return 0;
    }
}

} // namespace platform_input
