// AvgCommonMenu: a framed list of text items (the in-game system menu).
// Items are added with ids; the layout is built when the window joins the
// sprite tree (and again on a later Build, which starts over). Each frame
// it notes a cancel (Escape, right button, left button outside), the item
// under the focus, and the chosen item; a selection picture follows the
// hovered item.
#pragma once

#include <cstdint>
#include <list>
#include <map>
#include <string>

#include "director/VeskScWindow.h"
#include "kernel/VeskGUID.h"
#include "kernel/VeskTimeCounter.h"
#include "kernel/ref_ptr.h"
#include "sprite/VeskBasicButton.h"
#include "sprite/VeskSpriteBg.h"

class AvgCommonMenu : public VeskScWindow {
public:
    struct Item {
        ref_ptr<VeskBasicButton> button;
        ref_ptr<IGBg> image;
        std::string text;
        int32_t id = -1;
    };

    AvgCommonMenu();
    ~AvgCommonMenu() override;

    virtual void SetTextSets(const GUID& body, const GUID& ruby);
    virtual void ClearItems();
    virtual void AddItem(int32_t id, const char* text);
    virtual void SetInitialItem(int32_t id) { m_initial = id; }
    virtual void SetSelectedItem(int32_t id) { m_selected = id; }
    virtual int32_t GetChosenItem() { return m_chosen; }
    virtual int32_t GetHoveredItem() { return m_hovered; }
    virtual bool IsCancelled() { return m_cancelled; }
    virtual void Build();

    void OnAttach() override;
    void UpdateEffect(int32_t elapsedMs) override;

    // Layout results, for tests and callers that place the menu.
    int32_t GetExtraWidth() const { return m_ex; }
    int32_t GetExtraHeight() const { return m_ey; }
    VeskBasicButton* GetItemButton(int32_t id);
    VeskSpriteBg* GetSelection() { return m_selection.Get(); }
    VeskSpriteBg* GetFrame() { return m_frame.Get(); }

private:
    void UpdateSelection();

    bool m_attached = true;
    int32_t m_initial = -1;
    int32_t m_hovered = -1;
    int32_t m_chosen = -1;
    int32_t m_selected = -1;
    std::map<int32_t, VeskBasicButton*> m_buttonById;
    std::list<Item> m_items;
    std::list<Item> m_built;
    ref_ptr<VeskSpriteBg> m_frame;
    ref_ptr<VeskSpriteBg> m_selection;
    ref_ptr<IGBg> m_framePicture;
    ref_ptr<IGBg> m_selectPicture;
    VeskTimeCounter m_animation;
    GUID m_bodySet;
    GUID m_rubySet;
    bool m_cancelled = false;
    int32_t m_ex = 0;
    int32_t m_ey = 0;
    SIZE m_selectionSize{0, 0};
};
