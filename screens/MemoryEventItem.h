// MemoryEventItem: one entry of a scene replay tab, shown by the thumbnail
// of the picture its scene row names. A locked scene stays clickable until
// its thumbnail step locks it.
#pragma once

#include "screens/MemoryEntry.h"
#include "screens/MemoryLists.h"

class MemoryEventItem : public MemoryEntry {
public:
    // record stays owned by the window (it must outlive the entry).
    void Setup(const SceneRecord* record);
    // An unlocked scene shows its picture's thumbnail; one without a record
    // or locked loses its record and is locked. True when a thumbnail was
    // found.
    bool LoadThumbnail() override;
    bool HasRecord() const override { return m_record != nullptr; }

    const SceneRecord* GetRecord() const { return m_record; }

private:
    const SceneRecord* m_record = nullptr;
};
