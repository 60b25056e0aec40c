// The game's choice menu: one button per shown choice, laid out in a column
// above the text window, sliding in on "open", and on "close" every item
// fading while all but the chosen one slide up. The chosen item's number
// goes into the menu node's "result/id". The game director makes one per
// director; the director's menu loop drives it.
#pragma once

#include <cstdint>
#include <vector>

#include "director/VeskScMenuWindow.h"
#include "graphics/IGBg.h"
#include "kernel/ref_ptr.h"
#include "sprite/VeskBasicButton.h"
#include "sprite/VeskSpriteBg.h"
#include "sprite/VeskSpriteParts.h"
#include "sprite/VeskTextSprite.h"

class AvgDirector;
struct IGScPlayer;

// A button that plays a registered sound on taking the focus and on a
// click (-1: none).
class AvgBasicButtonBase : public VeskBasicButton {
public:
    AvgBasicButtonBase(VeskSpriteParts* look, int type, bool fireOnRelease)
        : VeskBasicButton(look, type, fireOnRelease)
    {
    }
    void OnFocusIn() override;
    void OnClick() override;

protected:
    int32_t m_focusSound = -1;
    int32_t m_decideSound = -1;
};

template <int FocusSound, int DecideSound>
class AvgBasicButton : public AvgBasicButtonBase {
public:
    explicit AvgBasicButton(VeskSpriteParts* look) : AvgBasicButtonBase(look, 0, false)
    {
        m_focusSound = FocusSound;
        m_decideSound = DecideSound;
    }
};

// The look of one choice: the frame picture widened to the text, one state
// picture per pattern, the text on top.
class AVGMenuParts : public VeskSpriteParts {
public:
    AVGMenuParts(int32_t index, const char* text, int32_t width, bool jump);
    ~AVGMenuParts() override;
    void Run() override;

    int32_t GetStatePictureCount() const { return static_cast<int32_t>(m_states.size()); }
    IGBg* GetStatePicture(int32_t i) const { return m_states[static_cast<size_t>(i)].Get(); }
    // The state picture the frame shows (-1: none).
    int32_t GetShownState() const { return m_shown; }
    VeskTextSprite* GetText() { return m_text.Get(); }

private:
    void Show(int32_t state);

    std::vector<ref_ptr<IGBg>> m_states;
    ref_ptr<VeskSpriteBg> m_frame;
    ref_ptr<VeskTextSprite> m_text;
    int32_t m_index = 0;
    int32_t m_shown = -1;
};

struct MenuItemEntry {
    bool isDefault = false;
    ref_ptr<AvgBasicButton<0, 1>> button;
    int32_t id = 0;
};

class AVG_MenuWindow : public VeskScMenuWindow {
public:
    explicit AVG_MenuWindow(AvgDirector* director);
    ~AVG_MenuWindow() override;

    HRESULT SetupItems(IGCDBNode* menu) override;
    bool IsDecided() override;
    void OnAttach() override;
    void UpdateEffect(int32_t elapsedMs) override;

    // The director goes: the window no longer reaches it.
    void ForgetDirector() { m_director = nullptr; }
    const std::vector<MenuItemEntry>& GetItems() const { return m_items; }

private:
    // The items' targets for this frame.
    void TargetOf(size_t k, int32_t* x, int32_t* y);
    int32_t TextWindowHeight();
    IGScPlayer* Player();
    // True when nothing could ever be chosen (no item, or none enabled).
    bool NothingToChoose() const;

    AvgDirector* m_director;
    uint8_t m_decided = 0;
    std::vector<MenuItemEntry> m_items;
};
