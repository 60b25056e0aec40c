/*
 * Holds one page's slot items: it creates them in a grid, names each one's file, and lets them
 * read their files while the page is visible. The query methods let the screen find the clicked or
 * focused slot's record, or re-read one slot by number.
 */
#include "screens/AVGSaveList.h"

#include "game/GameRequests.h"
#include "game/GameScenarioPlayer.h"
#include "kernel/VeskApp.h"
#include "platform/Clock.h"
#include "scenario/IGScPlayer.h"
#include "scenario/SaveFileAge.h"
#include "screens/SaveSlotRules.h"

// A negative count gives a page with no slots.
AVGSaveList::AVGSaveList(int count, int page) : m_items(size_t(count < 0 ? 0 : count)), m_page(page) {}

AVGSaveDataItem* AVGSaveList::NewItem(int i, int number, int columns, int cellWidth, int cellHeight)
{
    ref_ptr<AVGSaveDataItem> item(new AVGSaveDataItem(number));
    // Columns of zero or less are treated as one. With 2 columns, slot 5 lands in column 1, row 2.
    const int c = columns > 0 ? columns : 1;
    item->SetPosition(cellWidth * (i % c), cellHeight * (i / c), 0);
    item->SetVisible(false);
    AddChild(item.Get(), 0);
    m_items[size_t(i)] = item;
    return item.Get();
}

void AVGSaveList::SetFiles(const std::vector<std::string>& paths, int columns, int, int cellWidth, int cellHeight)
{
    // A mismatched list creates no items at all, so every query on the page then finds nothing.
    if (paths.size() != m_items.size())
        return;
    const int count = int(m_items.size());
    for (int i = 0; i < count; ++i)
        NewItem(i, count * m_page + i + 1, columns, cellWidth, cellHeight)->SetFileName(paths[size_t(i)]);
}

void AVGSaveList::SetAutoSaveFiles(const char* kind, int columns, int, int cellWidth, int cellHeight)
{
    std::vector<FoundSaveFile> found;
    IGScPlayer* player = GetScenarioPlayer();
    // With no save folder the player would list the working folder.
    auto* app = dynamic_cast<VeskApp*>(GetCurrentApp());
    // The folder check applies only when the current app is a VeskApp; otherwise the search runs.
    const bool noFolder = app != nullptr && GameSaveFolder().empty();
    if (player != nullptr && !noFolder) {
        player->BeginFindSaveFiles(kind);
        SaveFileEntry entry{};
        while (player->FindNextSaveFile(&entry)) {
            found.push_back(FoundSaveFile{SaveFileTimeValue(entry.lastWriteTime), entry.path});
        }
        player->EndFindSaveFiles();
    }
    FILETIME clock;
    GetSystemTimeAsFileTime(&clock);
    // The "now" used for ordering comes from SaveFilesNow, given the found files, the system clock
    // and AutoSaveTimeNow.
    const uint64_t now = SaveFilesNow(found, SaveFileTimeValue(clock), AutoSaveTimeNow());
    const std::vector<std::string> paths = OrderAutoSaves(std::move(found), now);
    const int count = int(m_items.size());
    for (int i = 0; i < count; ++i) {
        // Automatic slots get number 0, so they show no digits. Slots past the found files get no
        // path and read as empty.
        AVGSaveDataItem* item = NewItem(i, 0, columns, cellWidth, cellHeight);
        if (size_t(i) < paths.size())
            item->SetFileName(paths[size_t(i)]);
    }
}

const AVGSaveDataInfo* AVGSaveList::GetClickedInfo()
{
    for (auto& item : m_items)
        if (item.IsValid() && item->IsOn())
            return &item->GetInfo();
    return nullptr;
}

const AVGSaveDataInfo* AVGSaveList::GetFocusedInfo()
{
    for (auto& item : m_items)
        if (item.IsValid() && item->HasFocus())
            return &item->GetInfo();
    return nullptr;
}

const AVGSaveDataInfo* AVGSaveList::RefreshItem(int number)
{
    for (auto& item : m_items) {
        if (item.IsValid() && item->GetInfo().number == number) {
            item->SaveSlotReadInfo();
            return &item->GetInfo();
        }
    }
    return nullptr;
}

void AVGSaveList::Run()
{
    VeskSprite::Run();
    // A hidden page leaves m_busy untouched, so its slots wait until it is first shown.
    if (!IsVisible() || m_busy)
        return;
    // Any slot read in this pass resets m_busy. The next frame then scans again, finds every slot
    // read and leaves m_busy at 1, so later frames return early. RefreshItem reads directly and
    // does not depend on this.
    m_busy = 1;
    for (auto& item : m_items) {
        if (item.IsValid() && !item->GetInfo().read) {
            item->SaveSlotReadInfo();
            m_busy = 0;
        }
    }
}

HRESULT AVGSaveList::SetVisible(bool visible)
{
    const HRESULT hr = VeskSprite::SetVisible(visible);
    // The slots follow the page, which also shows or hides their thumbnails.
    for (auto& item : m_items)
        if (item.IsValid())
            item->SetVisible(visible);
    return hr;
}
