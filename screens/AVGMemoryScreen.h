// AVGMemoryScreen: the game's memory screen: eight tabs (four picture
// galleries, four scene replay lists, by category "T", "K", "H", "C"), each
// with its completion percentage, the music room and a return button. It
// is a blocking loop over the frame pump: the caller builds it, runs it and
// releases it. From a chosen entry it opens the picture viewer (ViewCg) or
// replays a scene through a new game director (ReplayScene).
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "kernel/VeskObject.h"
#include "kernel/ref_ptr.h"
#include "screens/AVGMemoryButton.h"
#include "screens/MemoryBtnControl.h"
#include "screens/MemoryCgWin.h"
#include "screens/MemoryEventWin.h"
#include "screens/PercSprite.h"
#include "sprite/VeskSpriteBg.h"

class VeskScDirector;

class AVGMemoryScreen : public VeskObject {
public:
    AVGMemoryScreen();
    virtual ~AVGMemoryScreen();

    // Builds every part, shows the screen with a 700 ms cross fade and
    // starts the percentage counts. The callers pass 0.
    virtual void Build(int32_t startTab);
    // The screen's loop; returns when the reader has left (cancel action or
    // return button), after the screen has been released and faded out.
    virtual void Run();
    // Detaches and releases every part.
    virtual void Close();

    // Attaches (true) or detaches (false) every part; the current tab's
    // list is the one shown.
    void Show(bool show);
    // The viewer over every seen picture of the record, in place order.
    void ViewCg(const CgGroupRecord& record);
    // Replays scene n under a new director in memory mode.
    void ReplayScene(int32_t scene);

    int32_t GetCurrentTab() const { return m_tab; }
    // The list window of tab (picture window for 0-3, scene window for 4-7).
    MemoryListWin* GetListWindow(int32_t tab);
    MemoryCgWin* GetCgWindow(int32_t index) { return m_cgWins[size_t(index)].Get(); }
    MemoryEventWin* GetEventWindow(int32_t index) { return m_eventWins[size_t(index)].Get(); }
    AVGMemoryButton* GetTabButton(int32_t tab) { return m_tabs[size_t(tab)].Get(); }
    VeskBasicButton* GetReturnButton() { return m_return.Get(); }
    PercSprite* GetPercentSprite(int32_t tab) { return m_percents[size_t(tab)].Get(); }
    MemoryBtnControl* GetMusicRoom() { return m_music.Get(); }

private:
    // The switch to the tab whose button was pressed in this frame.
    void SwitchTabs();

    ref_ptr<VeskSpriteBg> m_background;
    ref_ptr<VeskSpriteBg> m_frame;
    std::vector<ref_ptr<AVGMemoryButton>> m_tabs;
    ref_ptr<VeskBasicButton> m_return;
    std::vector<ref_ptr<MemoryCgWin>> m_cgWins;
    std::vector<ref_ptr<MemoryEventWin>> m_eventWins;
    std::vector<ref_ptr<PercSprite>> m_percents;
    ref_ptr<MemoryBtnControl> m_music;
    MemoryListWin* m_outgoing = nullptr;
    MemoryListWin* m_incoming = nullptr;
    int32_t m_tab = 0;
};

// The layout picture of the memory screen.
inline constexpr const char* kMemoryLayout = "pic/parts/memory/memory.pgx";

// The director a scene replay runs under: the game's director unless a
// maker is set (tests).
std::function<ref_ptr<VeskScDirector>()>& MemoryReplayDirectorMaker();

// The screen's transitions: a cross fade (easing curve 4) of ms from the
// frozen picture.
void RunMemoryCrossFade(int32_t ms);

// A memory screen built on tab 0, run and released (the game's entry).
void RunMemoryScreen();
