/*
 * Drives the music room panel of the memory screen: four pattern buttons placed from the layout's
 * "%btn_bgm" layers, a title sprite at "%bgm_title", and a track map read from the scenario
 * player's tables. Each frame Run checks the buttons and calls Play, Stop, Next or Prev. Next and
 * Prev stop first, step m_current through the map and then play. Play and Stop switch which of the
 * play and stop buttons is enabled, so only one of them can be pressed at a time.
 */
#include "screens/MemoryBtnControl.h"

#include "game/GameFontSets.h"
#include "game/GamePicture.h"
#include "game/GameScenarioPlayer.h"
#include "kernel/VeskIfSingleton.h"
#include "kernel/VeskInstanceGuids.h"
#include "scenario/IGScPlayer.h"
#include "screens/AVGMemoryScreen.h"
#include "screens/PatternButtonEx.h"
#include "sound/IGMusicMng.h"
#include "sprite/TextStyleDesc.h"
#include "sprite/VeskSpritePattern.h"
#include "sprite/VeskTextSprite.h"

MemoryBtnControl::MemoryBtnControl()
{
    ref_ptr<IGBg> buttons = LoadGamePicture(kMusicRoomButtons);
    ref_ptr<IGBg> layout = LoadGamePicture(kMemoryLayout);
    // The focused states share pattern 2 and the disabled states share pattern 3, so a focused or
    // disabled button looks the same whether on or off.
    PatternStateTable states;
    states.off = 0;
    states.on = 1;
    states.offFocus = 2;
    states.onFocus = 2;
    states.disable = 3;
    states.disableOn = 3;
    // Button i takes pattern set i of the picture and layer i of "%btn_bgm", so the array order
    // must match ButtonPrev to ButtonNext.
    for (int32_t i = 0; i < 4; ++i) {
        m_buttons[i] = ref_ptr<VeskBasicButton>(new PatternButtonEx(buttons.Get(), i, &states, true, ButtonOneShot, true));
        const RECT place = GamePictureLayer(layout.Get(), kMemoryLayout, "%btn_bgm", i);
        m_buttons[i]->SetPosition(place.left, place.top, 0);
        AddChild(m_buttons[i].Get(), 0);
    }
    m_titleRect = GamePictureLayer(layout.Get(), kMemoryLayout, "%bgm_title", 0);
    m_title = CreateSpriteBg();
    if (m_title.IsValid()) {
        m_title->SetPosition(m_titleRect.left, m_titleRect.top, 0);
        AddChild(m_title.Get(), 0);
    }
    IGScPlayer* player = GetScenarioPlayer();
    // Without a scenario player the map is built from a null node and stays empty.
    m_tracks = BuildTrackMap(player != nullptr ? player->GetTableNode() : nullptr);
    m_current = kFirstMusicRoomTrack;
    // When track 6 fails TrackPlays, Play returns early and neither button is switched, so both
    // stay enabled.
    Play();
}

MemoryBtnControl::~MemoryBtnControl() = default;

void MemoryBtnControl::Run()
{
    VeskSprite::Run();
    // The else-if chain runs one action per frame, even if several buttons report on.
    if (m_buttons[ButtonPrev]->IsOn())
        Prev();
    else if (m_buttons[ButtonPlay]->IsOn())
        Play();
    else if (m_buttons[ButtonStop]->IsOn())
        Stop();
    else if (m_buttons[ButtonNext]->IsOn())
        Next();
}

void MemoryBtnControl::Play()
{
    // As written, this lets track 6 play only when the map holds at least six tracks, whatever
    // their numbers.
    if (!TrackPlays(m_tracks, m_current))
        return;
    // A number without a row becomes an empty track, which plays nothing.
    const MusicRoomTrack track = m_tracks[m_current];
    if (IGMusicMng* music = VeskIfSingleton<IGMusicMng>::Get(INSTID_MusicMng)) {
        music->SetSubVolume(track.volume);
        const std::string path = "music/" + track.fileName;
        music->PlayFile(path.c_str(), true, 0, 0, track.startPos);
    }
    if (!track.title.empty() && m_title.IsValid()) {
        ref_ptr<VeskTextSprite> text(new VeskTextSprite());
        TextStyleDesc style;
        style.fixedPitch = 20;
        style.lineGap = 10;
        style.bodySet = GUID_PopupTextSet;
        style.rubySet = GUID_GothicSet10;
        text->SetTextStyle(style);
        text->SetAutoSize(true, true);
        text->SetMargins(2, 2, 2, 2);
        text->SetText(track.title.c_str());
        IGBg* rendered = nullptr;
        // If rendering fails, the previous track's title stays shown.
        if (SUCCEEDED(text->RenderToImage(&rendered)) && rendered != nullptr) {
            ref_ptr<IGBg> image(rendered);
            rendered->Release();
            m_title->SetBg(image.Get());
        }
    }
    m_buttons[ButtonPlay]->SetEnabled(false);
    m_buttons[ButtonStop]->SetEnabled(true);
}

void MemoryBtnControl::Stop()
{
    if (IGMusicMng* music = VeskIfSingleton<IGMusicMng>::Get(INSTID_MusicMng))
        music->Stop(300);
    m_buttons[ButtonPlay]->SetEnabled(true);
    m_buttons[ButtonStop]->SetEnabled(false);
}

void MemoryBtnControl::Next()
{
    // Stop enables play again. Play disables it only when the new track passes TrackPlays, so a
    // skipped track leaves play enabled.
    Stop();
    m_current = NextTrackNumber(m_tracks, m_current);
    Play();
}

void MemoryBtnControl::Prev()
{
    Stop();
    // Example: with tracks 1 to 8 and current 1, track 0 is missing, so the step wraps to 8.
    m_current = PrevTrackNumber(m_tracks, m_current);
    Play();
}
