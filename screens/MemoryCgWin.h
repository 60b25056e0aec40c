// MemoryCgWin: the list window of one picture gallery tab: the picture
// groups of its category as thumbnails, with the tab's percentage of
// pictures seen. The memory screen opens the viewer on a chosen entry.
#pragma once

#include <vector>

#include "screens/MemoryCgThumb.h"
#include "screens/MemoryListWin.h"
#include "screens/MemoryLists.h"

class MemoryCgWin : public MemoryListWin {
public:
    // Reads the tables and seen marks of the scenario player, works out the
    // percentage and makes and places the entries. Called once.
    void BuildList(const char* code);
    // The first entry that is on and opens the viewer: its record into
    // *out, true. An entry that is on but cannot open is set off.
    bool GetChosen(CgGroupRecord* out);
    // Every entry off.
    void OnAttach() override;

    const std::vector<CgGroupRecord>& GetRecords() const { return m_records; }

protected:
    // Six successful loads a frame.
    bool CountsLoad(bool successful) const override { return successful; }

private:
    std::vector<CgGroupRecord> m_records;
};
