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

struct IGScDirector : IUnknown {
    // A run begins: the director keeps the player, makes its managers and
    // registers its requests with the player.
    virtual HRESULT Attach(IGScPlayer* player) = 0;
    // The run ended (also after a quit): undoes Attach and lets the player go.
    virtual HRESULT Detach() = 0;
    // Fills the information tree of a save file; the result is not read.
    virtual HRESULT FillSaveData(IGCDBNode* info) = 0;
    // Shows the player's page tree and waits until the reader goes on.
    // VESK_SC_SEQ_EXIT asks the player to leave the run.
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
};
