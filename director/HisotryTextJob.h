// The engine's own history (backlog) screen: the pages already shown stand
// as a column of text lines, the newest at the bottom, in the text area of
// a full-screen picture; the selected line is held at the middle of the
// area under a highlight and the column eases to it when the selection
// moves. Keys, wheel, a slider, buttons and a click on a line select; the
// play button (and, when configured, every settled selection) replays the
// line's voice. VeskScDirector::OpenHistory runs it and reads the closing
// flag, the selected index and the settle clock after each frame.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "director/VeskScVoiceMng.h"
#include "kernel/VeskJob.h"
#include "kernel/VeskTimeCounter.h"
#include "kernel/ref_ptr.h"
#include "sprite/VeskBasicButton.h"
#include "sprite/VeskBasicSlider.h"
#include "sprite/VeskSpriteBg.h"
#include "sprite/VeskSpriteParts.h"
#include "sprite/VeskTextSprite.h"
#include "storage/IGCDBNode.h"

struct IGScPlayer;

// One entry of the history as a line of the column.
struct HistoryLine {
    int32_t index = -1;
    int32_t y = 0;       // top, column coordinates (negative upwards)
    int32_t height = 0;  // the slot's height
    ref_ptr<VeskTextSprite> sprite;
    std::string name;
    std::string text;
    std::string voice;
    int32_t volume = 0;
    bool loaded = false;
};

// The highlight: a picture stretched by its zoom borders to its size,
// rebuilt only when the size changes.
class HistorySelectSpriteParts : public VeskSpriteParts {
public:
    void Run() override;
    VeskSpriteBg* GetImageSprite() { return m_image.Get(); }

private:
    ref_ptr<VeskSpriteBg> m_image;
    int32_t m_builtWidth = 0;
    int32_t m_builtHeight = 0;
};

class HisotryTextJob : public VeskJob {
public:
    HisotryTextJob(IGScPlayer* player, IGCDBNode* history);
    ~HisotryTextJob() override;

    void OnAttach() override;
    void Run() override;
    void OnDetach() override;
    virtual void MakeLineSprite(ref_ptr<VeskTextSprite>& out, const HistoryLine& line);

    void LoadMoreLines();
    void UpdateVisibleLines();

    bool IsClosing() const { return m_closing; }
    int32_t GetSelected() const { return m_selected; }
    int32_t GetSettleTime() { return m_settleClock.Get(); }

    // For tests.
    int32_t GetLoadedCount() const { return m_loaded; }
    int32_t GetLineHeight() const { return m_lineHeight; }
    int32_t GetCurrentScroll() const { return m_current; }
    int32_t GetScrollStart() const { return m_scrollStart; }
    int32_t GetScrollTarget() const { return m_scrollTarget; }
    const RECT& GetTextArea() const { return m_textArea; }
    const std::vector<HistoryLine>& GetLines() const { return m_lines; }
    VeskBasicSlider* GetSlider() { return m_slider.Get(); }
    VeskBasicButton* GetButton(int i) { return m_buttons[i].Get(); } // 0 holder, up, down, exit, play
    HistorySelectSpriteParts* GetHighlight() { return m_highlight.Get(); }
    VeskScVoiceMng* GetVoiceMng() { return m_voices.Get(); }

private:
    void PlayLineVoice(const HistoryLine& line);

    ref_ptr<VeskSpriteBg> m_base;
    ref_ptr<VeskBasicSlider> m_slider;
    ref_ptr<HistorySelectSpriteParts> m_highlight;
    ref_ptr<VeskBasicButton> m_buttons[5];
    ref_ptr<IGCDBNode> m_history;
    std::vector<HistoryLine> m_lines;
    int32_t m_lineHeight = 0;
    bool m_closing = false;
    RECT m_textArea{0, 0, 0, 0};
    int32_t m_selected = 0;
    int32_t m_lastSelected = -1;
    VeskTimeCounter m_scrollClock;
    VeskTimeCounter m_settleClock;
    int32_t m_scrollStart = 0;
    int32_t m_scrollTarget = 0;
    int32_t m_current = 0;
    int32_t m_lineCount = 0;
    int32_t m_loaded = 0;
    ref_ptr<VeskScVoiceMng> m_voices;
    IGScPlayer* m_player;
};
