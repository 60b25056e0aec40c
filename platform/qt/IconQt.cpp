// The program's icon resources and the icons of top-level windows: icons
// are pictures registered under their numbers, handed out as small tokens
// (a message result is 32 bits), shown through the window's Qt icon.
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QWidget>

#include <cstring>
#include <map>
#include <vector>

#include "platform/Dialog.h"
#include "platform/Window.h"
#include "platform/qt/WindowInternal.h"

namespace {

struct IconRecord {
    QImage picture;
};

// Every icon handed out, never freed: the token is the index plus one.
std::vector<IconRecord>& Icons()
{
    static std::vector<IconRecord> icons;
    return icons;
}

std::map<WORD, QImage>& Resources()
{
    static std::map<WORD, QImage> resources;
    return resources;
}

const IconRecord* RecordOf(HICON icon)
{
    const uintptr_t token = reinterpret_cast<uintptr_t>(icon);
    if (token == 0 || token > Icons().size())
        return nullptr;
    return &Icons()[token - 1];
}

} // namespace

void RegisterIconResource(WORD id, int width, int height, const uint32_t* argb)
{
    if (width <= 0 || height <= 0 || argb == nullptr)
        return;
    QImage picture(width, height, QImage::Format_ARGB32);
    for (int y = 0; y < height; ++y)
        std::memcpy(picture.scanLine(y), argb + static_cast<size_t>(y) * width, static_cast<size_t>(width) * 4);
    Resources()[id] = picture;
}

HICON LoadIconA(HINSTANCE, const char* name)
{
    if (name == nullptr || !IS_INTRESOURCE(name))
        return nullptr;
    const auto found = Resources().find(static_cast<WORD>(reinterpret_cast<uintptr_t>(name)));
    if (found == Resources().end())
        return nullptr;
    Icons().push_back(IconRecord{found->second});
    return reinterpret_cast<HICON>(static_cast<uintptr_t>(Icons().size()));
}

namespace platform_internal {

void ApplyWindowIcon(HWND hwnd)
{
    QWidget* widget = WidgetOf(hwnd);
    if (widget == nullptr || hwnd->parent != nullptr)
        return;
    QIcon icon;
    for (HICON handle : {hwnd->bigIcon, hwnd->smallIcon})
        if (const IconRecord* record = RecordOf(handle))
            icon.addPixmap(QPixmap::fromImage(record->picture));
    widget->setWindowIcon(icon);
}

} // namespace platform_internal
