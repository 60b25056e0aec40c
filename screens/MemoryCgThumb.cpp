/*
 * Sets up one gallery entry from a picture group, then later loads the thumbnail of its first seen
 * picture, and locks the entry when there is none.
 */
#include "screens/MemoryCgThumb.h"

#include "game/GameScenarioPlayer.h"
#include "scenario/IGScPlayer.h"

void MemoryCgThumb::Setup(const CgGroupRecord* record)
{
    m_record = record;
    // A null record takes the default set-up (locked, not all seen, first seen 0), so
    // LoadThumbnail later drops it.
    const CgEntrySetup setup = record != nullptr ? SetupCgEntry(*record) : CgEntrySetup();
    m_unlocked = setup.unlocked;
    m_allSeen = setup.allSeen;
    m_firstSeen = setup.firstSeen;
    if (!m_unlocked)
        SetInputLock(true);
    BuildLook(m_allSeen ? kMemoryThumbFullFrame : kMemoryThumbFrame);
}

bool MemoryCgThumb::LoadThumbnail()
{
    bool loaded = false;
    if (m_firstSeen <= 0) {
        m_record = nullptr;
        SetInputLock(true);
    } else {
        IGScPlayer* player = GetScenarioPlayer();
        const std::optional<std::string> path =
            CgThumbnailPath(player != nullptr ? player->GetTableNode() : nullptr, m_firstSeen);
        if (path) {
            ShowThumbnail(*path);
            loaded = true;
        }
    }
    // Set even when nothing loaded, so the list window never tries this entry again.
    m_thumbnailLoaded = true;
    return loaded;
}
