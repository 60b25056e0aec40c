/*
 * Runs as a job each frame and decides whether the cursor is in a band along the top of the main
 * window's client area, then shows or hides the menu bar after delays kept by one timer. Run
 * builds the band and marks input as taken while the cursor is hot. UpdateVisibility keeps in the
 * timer's state word which side of the band the cursor was last on.
 */
#include "kernel/VeskMenubarMng.h"

#include "kernel/IGInput.h"
#include "kernel/IGWindow.h"
#include "kernel/VeskIfSingleton.h"
#include "kernel/VeskInstanceGuids.h"
#include "kernel/VeskMenubar.h"
#include "platform/Input.h"
#include "platform/Window.h"

namespace {

bool Intersects(const RECT& a, const RECT& b)
{
    // Half-open overlap test. The last four terms make an empty or inverted rectangle never
    // intersect.
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom &&
           a.left < a.right && a.top < a.bottom && b.left < b.right && b.top < b.bottom;
}

} // namespace

void VeskMenubarMng::Run()
{
    IGWindow* window = VeskIfSingleton<IGWindow>::Get(INSTID_MainWindow);
    if (window == nullptr)
        return;
    VeskMenubar* menubar = window->GetMenubar();
    if (menubar == nullptr)
        return;
    HWND hwnd = window->GetHandle();
    POINT cursor{0, 0};
    GetCursorPos(&cursor);
    POINT point = cursor;
    ScreenToClient(hwnd, &point);
    const RECT probe{point.x, point.y, point.x + 1, point.y + 1};
    RECT client{0, 0, 0, 0};
    GetClientRect(hwnd, &client);
    RECT band{client.left - m_bandSides, client.top - m_bandAbove, client.right + m_bandSides,
              client.top + m_bandBelow};
    const bool shown = menubar->IsShown();
    MenubarInfo info;
    if (shown) {
        menubar->GetBarInfo(&info);
        // With the bar up, the band moves up by its height. A 20-pixel bar turns the default band
        // from top-40..top+20 into top-60..top.
        band.top -= info.barHeight;
        band.bottom -= info.barHeight;
    }
    bool hot = Intersects(probe, band);
    if (!hot && shown)
        hot = info.popupOpen || (cursor.x == info.shownAtX && cursor.y <= info.shownAtY);
    if (hot) {
        if (IGInput* input = VeskIfSingleton<IGInput>::Get(INSTID_Input))
            input->MarkInputTaken();
    }
    UpdateVisibility(menubar, hot);
}

void VeskMenubarMng::UpdateVisibility(VeskMenubar* menubar, bool hot)
{
    const int32_t state = m_timer.GetState();
    const int32_t elapsed = m_timer.Get();
    // Entering the band restarts the timer with state 1, so the show delay counts from this frame.
    if (hot && state == 0) {
        m_timer.Set(0, 1);
    } else if (hot) {
        IGWindow* window = VeskIfSingleton<IGWindow>::Get(INSTID_MainWindow);
        if (elapsed > m_showDelay && window != nullptr && window->GetHandle() != nullptr)
            menubar->Show(true, window->GetHandle());
    } else if (state == 1) {
        // Leaving the band restarts the timer with state 0, so the hide delay counts from here.
        m_timer.Set(0, 0);
    } else if (elapsed > m_hideDelay && menubar->IsShown()) {
        menubar->ShowOnMainWindow(false);
    }
}
