/*
 * Sets up one scene replay entry and loads its thumbnail through the picture number in the scene's
 * row.
 */
#include "screens/MemoryEventItem.h"

#include "game/GameScenarioPlayer.h"
#include "scenario/IGScPlayer.h"

void MemoryEventItem::Setup(const SceneRecord* record)
{
    m_record = record;
    // Unlike a picture entry, a locked scene is not input-locked here; the lock comes in
    // LoadThumbnail.
    m_unlocked = record != nullptr && record->unlocked;
    BuildLook(kMemoryThumbFrame);
}

bool MemoryEventItem::LoadThumbnail()
{
    bool loaded = false;
    if (m_record != nullptr && m_record->unlocked) {
        IGScPlayer* player = GetScenarioPlayer();
        const std::optional<std::string> path =
            SceneThumbnailPath(player != nullptr ? player->GetTableNode() : nullptr, m_record->number);
        if (path) {
            ShowThumbnail(*path);
            loaded = true;
        }
    } else {
        m_record = nullptr;
        SetInputLock(true);
    }
    // Set in every branch, so the list window skips this entry afterwards.
    m_thumbnailLoaded = true;
    return loaded;
}
