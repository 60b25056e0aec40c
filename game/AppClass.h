// AppClass: the game's application. For now it brings the engine's
// services up, gives the main window its menu bar and the automatic
// menu-bar manager, and pumps frames until the game quits.
#pragma once

#include "kernel/VeskApp.h"

class AppClass final : public VeskApp {
public:
    void InitInstance() override;
    void MainJob() override;

private:
    void CreateMenubar();
};
