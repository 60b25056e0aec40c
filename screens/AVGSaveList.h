// AVGSaveList: one page of the save screen, ten slots in a grid. Its slots
// read their files the first frame the page is visible; a hidden page reads
// nothing.
#pragma once

#include <string>
#include <vector>

#include "screens/AVGSaveDataItem.h"
#include "sprite/VeskSprite.h"

class AVGSaveList : public VeskSprite {
public:
    AVGSaveList(int count, int page);

    // Slot i gets paths[i]; nothing happens unless there is one path per
    // slot. rows is not consulted.
    void SetFiles(const std::vector<std::string>& paths, int columns, int rows, int cellWidth, int cellHeight);
    // The automatic saves of the kind, newest first, without numbers; slots
    // beyond them stay empty. Without a save folder every slot is empty.
    void SetAutoSaveFiles(const char* kind, int columns, int rows, int cellWidth, int cellHeight);

    // The record of the first slot whose button is on / holds the focus.
    const AVGSaveDataInfo* GetClickedInfo();
    const AVGSaveDataInfo* GetFocusedInfo();
    // The first slot with the number reads its file again; its record, or
    // null when no slot has the number.
    const AVGSaveDataInfo* RefreshItem(int number);

    void Run() override;
    HRESULT SetVisible(bool visible) override;

    AVGSaveDataItem* GetItem(int i) { return m_items[size_t(i)].Get(); }
    int GetCount() const { return int(m_items.size()); }

private:
    AVGSaveDataItem* NewItem(int i, int number, int columns, int cellWidth, int cellHeight);

    std::vector<ref_ptr<AVGSaveDataItem>> m_items;
    int32_t m_page;
    uint8_t m_busy = 0;
};
