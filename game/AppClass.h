// AppClass: the game's application. For now it brings the engine's
// services up, gives the main window its menu bar and the automatic
// menu-bar manager, and pumps frames until the game quits.
#pragma once

#include "kernel/VeskApp.h"

struct IGCDBNode;

class AppClass final : public VeskApp {
public:
    void InitInstance() override;
    void MainJob() override;

private:
    void CreateMenubar();
    // Menu commands: quitting goes through the window's close (and its
    // confirmation); the screen modes are the application's commands.
    void OnQuit(uint32_t parameter, IGCDBNode* item);
    void OnScreenMode(uint32_t command, IGCDBNode* item);
};
