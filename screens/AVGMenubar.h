// AVGMenubar: the game's window menu bar. It fills the engine bar's item
// tree once on attach (file, game, view, sound and help menus), enables and
// checks the items from the bar's state and the game's trees each time it is
// shown or its state changes, and rebuilds the quick-save and quick-load
// sub-menus when a slot file, the suspended game or the last automatic save
// changed. Its commands post requests to the scenario player, or act at
// once (dialogs, screen mode, window size, screenshot, mute, exit, About).
//
// States: 0 not set yet, 1/2 outside a game (1: a request runs), 3/4 in a
// game, 5/6 in a scene replay. The odd ones are set by AVGMenubarMng.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "kernel/VeskMenubar.h"
#include "platform/Win32Types.h"

class AVGMenubar : public VeskMenubar {
public:
    // Keys of the slot time cache besides the quick slots 1 to 10.
    static constexpr int32_t kSuspendKey = 10000;
    static constexpr int32_t kLastAutoSaveKey = 20000;

    AVGMenubar();
    ~AVGMenubar() override;

    void UpdateMenuState() override;
    // The state setter of the engine bar: SetState.
    void SetMode(int32_t state) override { SetState(state); }
    // Stores the state, forgets the slot times (the quick sub-menus are made
    // anew at the next show) and applies the rules.
    void SetState(int32_t state);
    void Attach(IGWindow* window) override;
    bool Show(bool show, HWND window) override;

    // The whole tree, once.
    void BuildMenu();
    void BuildQuickSlotMenus();
    // Sets the item's status when it changes; a missing item is ignored.
    void SetItemEnabled(const std::string& path, bool enable);
    void SetItemChecked(const std::string& path, bool check);

    void OnNewGame(uint32_t parameter, IGCDBNode* item);
    void OnSuspendGame(uint32_t parameter, IGCDBNode* item);
    void OnSave(uint32_t parameter, IGCDBNode* item);
    void OnLoad(uint32_t parameter, IGCDBNode* item);
    void OnConfig(uint32_t parameter, IGCDBNode* item);
    void OnVolume(uint32_t parameter, IGCDBNode* item);
    void OnCapture(uint32_t parameter, IGCDBNode* item);
    void OnExit(uint32_t parameter, IGCDBNode* item);
    void OnAutoPlay(uint32_t parameter, IGCDBNode* item);
    void OnSkip(uint32_t parameter, IGCDBNode* item);
    void OnLoadLastAutoSave(uint32_t parameter, IGCDBNode* item);
    void OnTextLog(uint32_t parameter, IGCDBNode* item);
    // 0: to a window, 1: to full screen.
    void OnScreenMode(uint32_t parameter, IGCDBNode* item);
    void OnFitWindow(uint32_t parameter, IGCDBNode* item);
    void OnHideWindow(uint32_t parameter, IGCDBNode* item);
    void OnMute(uint32_t parameter, IGCDBNode* item);
    // The slot number 1 to 10.
    void OnQuickSave(uint32_t parameter, IGCDBNode* item);
    void OnQuickLoad(uint32_t parameter, IGCDBNode* item);
    // kSuspendKey or kLastAutoSaveKey.
    void OnQuickLoadSpecial(uint32_t parameter, IGCDBNode* item);
    void OnAbout(uint32_t parameter, IGCDBNode* item);
    void OnProductSite(uint32_t parameter, IGCDBNode* item);

private:
    // key -> last write time (local for the quick slots, as the save search
    // gives it for the two others).
    std::map<int32_t, FILETIME> m_slotTimes;
    // The player's suspend save that could not be read when the
    // sub-menus were last built (its mode mended changes no time).
    std::string m_unreadableSuspend;
};
