// MemoryCgThumb: one entry of a picture gallery tab: a group of pictures
// (CgGroupRecord) shown by the thumbnail of its first seen picture, in the
// full frame when every picture of the group has been seen. An entry with
// nothing seen is locked and never opens.
#pragma once

#include <cstdint>

#include "screens/MemoryEntry.h"
#include "screens/MemoryLists.h"

class MemoryCgThumb : public MemoryEntry {
public:
    // record stays owned by the window (it must outlive the entry).
    void Setup(const CgGroupRecord* record);
    // The thumbnail of the first seen picture; an entry whose first seen
    // number is 0 or less loses its record and is locked. True when the
    // picture's row exists.
    bool LoadThumbnail() override;
    bool HasRecord() const override { return m_record != nullptr; }

    const CgGroupRecord* GetRecord() const { return m_record; }
    int32_t GetFirstSeen() const { return m_firstSeen; }
    bool IsAllSeen() const { return m_allSeen; }

private:
    int32_t m_firstSeen = 0;
    const CgGroupRecord* m_record = nullptr;
    bool m_allSeen = false;
};
