// IGScDirector: what the scenario player asks of the director that shows its
// pages. The player attaches a director for the time of a run, hands it every
// text page and every sequence command it does not know itself, and lets it
// show choice menus. Implemented by the engine's base director and the
// game's director; tests and tools use a recording director.
#pragma once

#include <cstdint>

#include "kernel/IUnknown.h"
#include "scenario/ScenarioResult.h"

struct IGCDBNode;
struct IGStream;
struct IGScPlayer;
class VeskSprite;
class VeskScTextWindow;
class VeskScMenuWindow;
class IGScLayer;

// A Long item, 1 in the page without text that the player shows when a run
// begins at a waiting command with a loaded save's page: its text window
// comes back as the end of the saved page left it (set up, without text).
// No page of a script holds it.
inline constexpr char kPageOfLoadedSave[] = "page_setting/window/loaded_save";

struct IGScDirector : IUnknown {
    // A run begins: the director keeps the player, makes its managers and
    // registers its requests with the player.
    virtual HRESULT Attach(IGScPlayer* player) = 0;
    // The run ended (also after a quit): undoes Attach and lets the player go.
    virtual HRESULT Detach() = 0;
    // Fills the information tree of a save file; the result is not read.
    virtual HRESULT FillSaveData(IGCDBNode* info) = 0;
    // Shows the player's page tree and waits until the reader goes on.
    // VESK_SC_SEQ_EXIT asks the player to leave the run. A page tree holding
    // kPageOfLoadedSave is the screen of a loaded save brought back at a
    // waiting command (a choice).
    virtual VESK_SC_SEQ_RESULT ShowTextPage() = 0;
    // The run loop passed a label row (full label name); result not read.
    virtual HRESULT OnEnterLabel(const char* label) = 0;
    // Shows a choice menu ("menu_info/order", "menu_item/%d"); 1 after a
    // choice (the id written as "result/id" of the menu tree) or 2.
    virtual int32_t RunMenu(IGCDBNode* menu) = 0;
    // Checks one page for the script check; findings go to errors.
    virtual HRESULT CheckPage(IGScPlayer* player, IGCDBNode* page, IGStream* errors) = 0;
    // A sequence command the player does not know ("sequence/command" and
    // "sequence/param" in the page tree). In check-only mode: whether the
    // command is known.
    virtual int32_t OnSequenceCommand(IGCDBNode* page, bool checkOnly) = 0;
    // Shows the history tree; result not read.
    virtual HRESULT OpenHistory(IGCDBNode* history, int32_t unused) = 0;
    // Re-applies the configuration to the page on screen.
    virtual HRESULT OnConfigChanged() = 0;
    virtual ~IGScDirector() = default;

    // The director's own side (its scene, windows and layers). A director
    // that shows no scene (tests, tools) keeps these answers.
    // Builds the scene: root sprite, manager job, layers. 0.
    virtual HRESULT Begin() { return 0; }
    // Takes the scene down again. 0.
    virtual HRESULT End() { return 0; }
    // Between Begin and End.
    virtual bool IsActive() { return false; }
    // The sprite under which the scene's jobs go (not counted), or null.
    virtual VeskSprite* GetBaseJob() { return nullptr; }
    // Shows the planes of a page without a transition. 0.
    virtual HRESULT ShowPlanes(IGCDBNode*) { return 0; }
    // The windows (not counted), or null.
    virtual VeskScTextWindow* GetTextWindow() { return nullptr; }
    virtual VeskScMenuWindow* GetMenuWindow() { return nullptr; }
    // Named picture layers (not counted); null when none.
    virtual IGScLayer* CreateLayer(const char*, int32_t) { return nullptr; }
    virtual HRESULT RemoveLayer(const char*) { return 0; }
    virtual IGScLayer* GetLayer(const char*) { return nullptr; }
    virtual int32_t GetLayerCount() { return 0; }
    virtual const char* GetLayerName(int32_t) { return nullptr; }
    virtual IGScLayer* GetLayerAt(int32_t) { return nullptr; }
    // Ends the page wait at its next pass. 0.
    virtual HRESULT SetAbortFlag() { return 0; }
    // Registers the game's text styles. 0.
    virtual HRESULT SetupTextStyles() { return 0; }
};
