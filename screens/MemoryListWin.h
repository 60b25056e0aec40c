// MemoryListWin: what the memory screen's list windows share (the picture
// window of a gallery tab, the scene window of a replay tab): a grid of
// entries six to a row over the layout's "%list" area, the tab's
// percentage, the "open" and "close" fades, and the thumbnails loaded a
// few a frame while the window is shown and no screen fade runs.
#pragma once

#include <cstdint>
#include <vector>

#include "director/VeskScWindow.h"
#include "kernel/ref_ptr.h"
#include "screens/MemoryEntry.h"

class MemoryListWin : public VeskScWindow {
public:
    MemoryListWin();
    ~MemoryListWin() override;

    // No effect: input unlocked. "open": alpha up over 300 ms, then entries
    // with a record unlocked. "close": input locked, alpha down from 200 to
    // 600 ms, then every entry off and locked. Any other name ends at once
    // with the input locked. Then the thumbnail step.
    void UpdateEffect(int32_t elapsedMs) override;
    // Every entry off.
    void OnDetach() override;

    // The tab's percentage, 0-100, once the list is built.
    int32_t percentage = 0;

    const std::vector<ref_ptr<MemoryEntry>>& GetEntries() const { return m_entries; }
    bool IsAllLoaded() const { return m_allLoaded; }

protected:
    // Places the entry at grid cell index and keeps it; AddEntries then adds
    // them all as children.
    void PlaceEntry(MemoryEntry* entry, size_t index);
    void AddEntries();
    void SetEveryEntryOff();
    // Whether one load counts towards the six of a frame.
    virtual bool CountsLoad(bool successful) const = 0;

    std::vector<ref_ptr<MemoryEntry>> m_entries;

private:
    void LoadSomeThumbnails();

    bool m_allLoaded = false;
    bool m_gridKnown = false;
    RECT m_area{0, 0, 0, 0};
    int32_t m_stepX = 0;
    int32_t m_stepY = 0;
};

// Thumbnails loaded by one window in one frame.
inline constexpr int32_t kThumbnailsPerFrame = 6;
