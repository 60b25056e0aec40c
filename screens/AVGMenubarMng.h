// AVGMenubarMng: the game's menu-bar manager. Besides showing the bar at the
// top edge (after 200 ms) and hiding it (400 ms after the cursor left), it
// tells the bar each frame whether a request of the scenario player runs:
// states 2, 4 and 6 become 1, 3 and 5 while one runs, and back after.
#pragma once

#include "kernel/VeskMenubarMng.h"

class AVGMenubarMng : public VeskMenubarMng {
public:
    AVGMenubarMng();
    ~AVGMenubarMng() override = default;

    void Run() override;
};
