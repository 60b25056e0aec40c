/*
 * Builds one replay tab's entries from the scene list and finds the chosen scene. The records are
 * moved into m_records before any entry takes a pointer, so every pointer is taken from the final
 * vector.
 */
#include "screens/MemoryEventWin.h"

#include "game/GameScenarioPlayer.h"
#include "scenario/IGScPlayer.h"

void MemoryEventWin::BuildList(const char* code)
{
    IGScPlayer* player = GetScenarioPlayer();
    // Without a scenario player both nodes are null, and the list comes back empty with percentage
    // 0.
    SceneList list = BuildSceneList(player != nullptr ? player->GetTableNode() : nullptr,
                                    player != nullptr ? player->GetGlobalNode() : nullptr, code);
    percentage = list.percentage;
    m_records = std::move(list.records);
    for (size_t i = 0; i < m_records.size(); ++i) {
        ref_ptr<MemoryEventItem> entry(new MemoryEventItem());
        entry->Setup(&m_records[i]);
        PlaceEntry(entry.Get(), i);
    }
    AddEntries();
}

bool MemoryEventWin::GetChosen(SceneRecord* out)
{
    for (auto& entry : m_entries) {
        if (!entry->IsOn())
            continue;
        // Entries are only ever placed by BuildList as MemoryEventItem, which makes this cast
        // hold.
        const SceneRecord* record = static_cast<MemoryEventItem*>(entry.Get())->GetRecord();
        // A locked scene stays clickable until its thumbnail step: left on,
        // it would be chosen for ever.
        if (!SceneEntryOpens(record)) {
            entry->SetOn(false);
            continue;
        }
        // A null out only asks whether a scene is chosen, and still returns true.
        if (out != nullptr)
            *out = *record;
        return true;
    }
    return false;
}
