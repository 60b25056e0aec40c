/*
 * Extends the base manager's frame step: once the base has run, the bar's mode is moved between
 * each pair of states according to whether the scenario player has a request running. Nothing
 * happens without the main window's bar or a player.
 */
#include "screens/AVGMenubarMng.h"

#include "game/GameScenarioPlayer.h"
#include "kernel/IGWindow.h"
#include "kernel/VeskIfSingleton.h"
#include "kernel/VeskInstanceGuids.h"
#include "kernel/VeskMenubar.h"
#include "scenario/IGScPlayer.h"

AVGMenubarMng::AVGMenubarMng()
{
    SetDelays(200, 400);
}

void AVGMenubarMng::Run()
{
    VeskMenubarMng::Run();
    IGWindow* window = VeskIfSingleton<IGWindow>::Get(INSTID_MainWindow);
    VeskMenubar* menubar = window != nullptr ? window->GetMenubar() : nullptr;
    IGScPlayer* player = GetScenarioPlayer();
    if (menubar == nullptr || player == nullptr)
        return;
    const int32_t state = menubar->GetMode();
    int32_t next = state;
    // A running request turns 2, 4 and 6 into 1, 3 and 5. Once it ends, they turn back. State 0 is
    // left alone.
    if (player->IsRequestRunning()) {
        if (state == 2 || state == 4 || state == 6)
            next = state - 1;
    } else if (state == 1 || state == 3 || state == 5) {
        next = state + 1;
    }
    // Only a real change is passed on, since each SetMode makes the bar forget its slot times and
    // apply its rules again.
    if (next != state)
        menubar->SetMode(next);
}
