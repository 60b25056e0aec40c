// AVG_TextWindow: the game's adventure text window. The frame at the bottom
// of the screen shows one page (typed out under "text_effect"), the name
// window above it the speaker, six menu buttons turn clicks into requests,
// the wait cursor follows the last character, and the toolbar is shown while
// the history is browsed inside the window. Everything is placed from the
// layout picture "pic/parts/frame/textframe.pgx".
//
// Made by the game director (one per run) and by the history screen.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "director/VeskScTextWindow.h"
#include "game/AvgNameWindow.h"
#include "game/AvgTextWindowMenuBtn.h"
#include "game/AvgTextwinToolbar.h"
#include "game/AvgWaitCursor.h"
#include "kernel/ref_ptr.h"
#include "sprite/TextStyleDesc.h"
#include "sprite/VeskSpriteBg.h"
#include "sprite/VeskTextSprite.h"
#include "storage/IGCDBNode.h"

class AvgDirector;

class AVG_TextWindow : public VeskScTextWindow {
public:
    explicit AVG_TextWindow(AvgDirector* director);
    ~AVG_TextWindow() override;

    void UpdateEffect(int32_t elapsedMs) override;
    HRESULT SetName(const char* displayName, const char* speakerKey) override;
    HRESULT SetText(const char* text) override;
    HRESULT ClearText() override;
    HRESULT ShowWaitCursor(bool show) override;
    bool IsWaitCursorShown() override { return m_waitCursorShown; }
    bool TextFits() override;
    bool NameFits() override;

    void ApplyWindowAlpha();
    void ApplyTextFont();
    void SelectSpeakerStyle(const char* key);

    // The parts, for the director's fades and for tests.
    VeskTextSprite* GetNameText() { return m_nameText.Get(); }
    VeskTextSprite* GetBodyText() { return m_bodyText.Get(); }
    AVG_NameWindow* GetNameWindow() { return m_nameWindow.Get(); }
    VeskSpriteBg* GetFrame() { return m_frame.Get(); }
    AVG_TextWindowMenuBtn* GetMenuButton(size_t kind) { return kind < 6 ? m_buttons[kind].Get() : nullptr; }
    AVG_TextwinToolbar* GetToolbar() { return m_toolbar.Get(); }
    AvgWaitCursor* GetWaitCursor() { return m_waitCursor.Get(); }
    int32_t GetFrameMode() const { return m_frameMode; }
    // The styles last given to the body and the name text.
    const TextStyleDesc& GetBodyStyle() const { return m_bodyStyle; }
    const TextStyleDesc& GetNameStyle() const { return m_nameStyle; }

private:
    IGCDBNode* ViewpointNode();
    void SetTextStyles(const TextStyleDesc& body, const TextStyleDesc& name);
    // Appends the text with its marks expanded; returns the text appended
    // (without its readings).
    std::string AppendExpanded(VeskTextSprite* sprite, const char* text);

    [[maybe_unused]] AvgDirector* m_director;
    ref_ptr<VeskTextSprite> m_nameText;
    ref_ptr<VeskTextSprite> m_bodyText;
    ref_ptr<AVG_NameWindow> m_nameWindow;
    ref_ptr<VeskSpriteBg> m_frame;
    int32_t m_frameMode = 0;
    ref_ptr<IGCDBNode> m_viewpoint;
    std::array<ref_ptr<AVG_TextWindowMenuBtn>, 6> m_buttons;
    ref_ptr<AVG_TextwinToolbar> m_toolbar;
    ref_ptr<AvgWaitCursor> m_waitCursor;
    bool m_waitCursorShown = false;
    ref_ptr<VeskSpriteBg> m_base;
    std::string m_appliedFont;
    int32_t m_appliedSizeAdj = 0;
    // The texts set since the window was last cleared, in order: what the
    // body shows (a page that continues the one before adds its own).
    std::vector<std::string> m_shownTexts;
    std::string m_lastKey;
    std::string m_lastName;
    TextStyleDesc m_bodyStyle;
    TextStyleDesc m_nameStyle;
};

// Whether a speaker key holds the full-width "＠" as a character of its own
// (a trail byte followed by the next lead byte never matches).
bool SpeakerKeyHasAtMark(const char* key);
