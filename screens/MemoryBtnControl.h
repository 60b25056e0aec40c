// MemoryBtnControl: the memory screen's music room: previous, play, stop
// and next buttons over the music table's tracks, and the title of the
// track playing. It starts track 6 as soon as it is made and leaves the
// music playing when it goes.
#pragma once

#include <cstdint>

#include "kernel/ref_ptr.h"
#include "screens/MemoryLists.h"
#include "sprite/VeskBasicButton.h"
#include "sprite/VeskSprite.h"
#include "sprite/VeskSpriteBg.h"

class MemoryBtnControl : public VeskSprite {
public:
    enum : int32_t { ButtonPrev = 0, ButtonPlay = 1, ButtonStop = 2, ButtonNext = 3 };

    // Builds the panel from the layout and the music table of the scenario
    // player, then plays the current track.
    MemoryBtnControl();
    ~MemoryBtnControl() override;

    // The first clicked button in the order previous, play, stop, next acts.
    void Run() override;

    // Plays the current track (nothing while its number is above the count
    // of tracks) at its level and start sample, looping; shows its title.
    void Play();
    // Stops the music over 300 ms.
    void Stop();
    // Stops, steps one track on (or wraps to the smallest) and plays.
    void Next();
    // Stops, steps one track back (or wraps to the largest) and plays.
    void Prev();

    uint32_t GetCurrent() const { return m_current; }
    const MusicTrackMap& GetTracks() const { return m_tracks; }
    VeskBasicButton* GetButton(int32_t index) { return m_buttons[index].Get(); }
    VeskSpriteBg* GetTitleSprite() { return m_title.Get(); }
    const RECT& GetTitleRect() const { return m_titleRect; }

private:
    ref_ptr<VeskBasicButton> m_buttons[4];
    ref_ptr<VeskSpriteBg> m_title;
    RECT m_titleRect{0, 0, 0, 0};
    MusicTrackMap m_tracks;
    uint32_t m_current = kFirstMusicRoomTrack;
};

inline constexpr const char* kMusicRoomButtons = "pic/parts/memory/btn_bgm.pgx";
