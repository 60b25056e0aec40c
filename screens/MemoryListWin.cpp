/*
 * Runs the shared list window. PlaceEntry lays the entries out on a six-column grid and keeps
 * them, and AddEntries makes them children. Each frame UpdateEffect drives the open and close
 * fades and then loads a batch of thumbnails. When the open fade ends, only entries that still
 * hold a record are unlocked, so entries whose thumbnail step dropped their record stay locked.
 */
#include "screens/MemoryListWin.h"

#include "director/ScreenFade.h"
#include "game/GamePicture.h"
#include "graphics/IGSceneFader.h"
#include "kernel/VeskEasing.h"
#include "screens/AVGMemoryScreen.h"

MemoryListWin::MemoryListWin() = default;

MemoryListWin::~MemoryListWin() = default;

void MemoryListWin::UpdateEffect(int32_t elapsedMs)
{
    const std::string effect = GetEffect();
    if (effect.empty()) {
        SetInputLock(false);
    } else if (effect == "open") {
        if (elapsedMs < 300) {
            SetAlpha(EaseByte(1, 300, elapsedMs, 0, 255));
        } else {
            SetAlpha(255);
            FinishEffect();
            for (auto& entry : m_entries)
                if (entry->HasRecord())
                    entry->SetInputLock(false);
        }
    } else if (effect == "close") {
        SetInputLock(true);
        // For the first 200 ms of a close, alpha stays where it was; from 200 to 600 ms it eases
        // from 255 to 0 over 400 ms.
        if (elapsedMs >= 200 && elapsedMs < 600) {
            SetAlpha(EaseByte(1, 400, elapsedMs - 200, 255, 0));
        } else if (elapsedMs >= 600) {
            SetAlpha(0);
            FinishEffect();
            for (auto& entry : m_entries) {
                entry->SetOn(false);
                entry->SetInputLock(true);
            }
        }
    } else {
        SetInputLock(true);
        FinishEffect();
    }
    LoadSomeThumbnails();
}

void MemoryListWin::LoadSomeThumbnails()
{
    IGSceneFader* fader = GetScreenFader();
    // Nothing loads during a screen fade, after every entry has loaded, or while the window is
    // hidden.
    if ((fader != nullptr && fader->IsFading()) || m_allLoaded || !IsVisible())
        return;
    // Assumed done until an unloaded entry is met, so a pass that finds none sets it for good.
    m_allLoaded = true;
    int32_t loads = 0;
    for (auto& entry : m_entries) {
        if (entry->IsThumbnailLoaded())
            continue;
        m_allLoaded = false;
        // CountsLoad decides whether an attempt uses up the budget: picture windows count only
        // found thumbnails, and scene windows count every attempt.
        if (CountsLoad(entry->LoadThumbnail()) && ++loads >= kThumbnailsPerFrame)
            break;
    }
}

void MemoryListWin::OnDetach()
{
    SetEveryEntryOff();
    VeskScWindow::OnDetach();
}

void MemoryListWin::SetEveryEntryOff()
{
    for (auto& entry : m_entries)
        entry->SetOn(false);
}

void MemoryListWin::PlaceEntry(MemoryEntry* entry, size_t index)
{
    if (!m_gridKnown) {
        // The grid is measured once, from the plain frame's pattern 0, for every entry of the
        // window.
        ref_ptr<IGBg> frame = LoadGamePicture(kMemoryThumbFrame);
        const RECT cell = GamePicturePattern(frame.Get(), 0);
        const int32_t w = cell.right - cell.left;
        const int32_t h = cell.bottom - cell.top;
        ref_ptr<IGBg> layout = LoadGamePicture(kMemoryLayout);
        m_area = GamePictureLayer(layout.Get(), kMemoryLayout, "%list", 0);
        // Example: a 600-wide area with 90-wide cells gives a step of 90 + (600 - 540) / 5 = 102,
        // so the sixth column ends at the right edge.
        m_stepX = w + (m_area.right - m_area.left - 6 * w) / 5;
        // The rows are spaced so that four fill the height; index 24 and beyond continue below the
        // area at the same step.
        m_stepY = h + (m_area.bottom - m_area.top - 4 * h) / 3;
        m_gridKnown = true;
    }
    const UINavigation navigation{-1, -1, -1, -1, 0};
    entry->SetNavigation(&navigation);
    entry->SetPosition(m_area.left + int32_t(index % 6) * m_stepX, m_area.top + int32_t(index / 6) * m_stepY, 0);
    m_entries.push_back(ref_ptr<MemoryEntry>(entry));
}

void MemoryListWin::AddEntries()
{
    for (auto& entry : m_entries)
        AddChild(entry.Get(), 0);
}
