#include "screens/MemoryCgWin.h"

#include "game/GameScenarioPlayer.h"
#include "scenario/IGScPlayer.h"

void MemoryCgWin::BuildList(const char* code)
{
    IGScPlayer* player = GetScenarioPlayer();
    CgList list = BuildCgList(player != nullptr ? player->GetTableNode() : nullptr,
                              player != nullptr ? player->GetGlobalNode() : nullptr, code);
    percentage = list.percentage;
    // The entries point into the records: the list is complete first.
    m_records = std::move(list.records);
    for (size_t i = 0; i < m_records.size(); ++i) {
        ref_ptr<MemoryCgThumb> entry(new MemoryCgThumb());
        entry->Setup(&m_records[i]);
        PlaceEntry(entry.Get(), i);
    }
    AddEntries();
}

bool MemoryCgWin::GetChosen(CgGroupRecord* out)
{
    for (auto& entry : m_entries) {
        if (!entry->IsOn())
            continue;
        const CgGroupRecord* record = static_cast<MemoryCgThumb*>(entry.Get())->GetRecord();
        // Left on, an entry that cannot open would be chosen for ever and
        // hide every later choice.
        if (!CgEntryOpens(record)) {
            entry->SetOn(false);
            continue;
        }
        if (out != nullptr)
            *out = *record;
        return true;
    }
    return false;
}

void MemoryCgWin::OnAttach()
{
    MemoryListWin::OnAttach();
    SetEveryEntryOff();
}
