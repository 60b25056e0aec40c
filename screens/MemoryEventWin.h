// MemoryEventWin: the list window of one scene replay tab: the scenes of
// its category, with the tab's percentage of scenes read. The memory
// screen replays a chosen unlocked scene.
#pragma once

#include <vector>

#include "screens/MemoryEventItem.h"
#include "screens/MemoryListWin.h"
#include "screens/MemoryLists.h"

class MemoryEventWin : public MemoryListWin {
public:
    // Reads the tables and read marks of the scenario player, works out the
    // percentage and makes and places the entries. Called once.
    void BuildList(const char* code);
    // The first entry that is on and replays: its record into *out, true.
    // An entry that is on but cannot replay is set off.
    bool GetChosen(SceneRecord* out);

    const std::vector<SceneRecord>& GetRecords() const { return m_records; }

protected:
    // Six loads a frame, found or not.
    bool CountsLoad(bool) const override { return true; }

private:
    std::vector<SceneRecord> m_records;
};
