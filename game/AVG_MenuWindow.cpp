/*
 * Builds the game's choice menu and the look of each choice. SetupItems walks the ids in
 * "menu_info/order" and builds a hidden button for each shown "menu_item/<id>", with an
 * AVGMenuParts as its look. UpdateEffect places the buttons in a column that depends on the text
 * window's height and animates "open" and "close". With no effect running, it stores the first
 * pressed button's id in "result/id" and sets the decided flag that IsDecided reads. AVGMenuParts
 * keeps one stretched copy of the frame picture per pattern, and its Run switches between them
 * from the button's states.
 */
#include "game/AVG_MenuWindow.h"

#include <algorithm>
#include <cstdio>

#include "director/VeskScTextWindow.h"
#include "game/AvgDirector.h"
#include "game/GameFontSets.h"
#include "game/GameScenarioPlayer.h"
#include "game/MenuLayout.h"
#include "graphics/IGBgMng.h"
#include "kernel/VeskIfSingleton.h"
#include "kernel/VeskInstanceGuids.h"
#include "scenario/IGScDirector.h"
#include "scenario/IGScPlayer.h"
#include "sound/IGSeMng.h"
#include "sprite/TextStyleDesc.h"
#include "sprite/VeskBgInfo.h"
#include "sprite/ZoomImage.h"
#include "storage/IGCDBNode.h"

namespace {

// The frame of each choice: its "%text" layer gives the text area, and each of its patterns gives
// one state picture.
const char kFramePicture[] = "pic/parts/frame/win_menu_base.pgx";

// An id of -1, or no sound manager, plays nothing.
void PlaySound(int32_t id)
{
    if (id == -1)
        return;
    if (IGSeMng* se = VeskIfSingleton<IGSeMng>::Get(INSTID_SeMng))
        se->Play(id, false, nullptr);
}

// Gives 0 for a null node, a missing item or an item that is not an integer, so an item without
// "show" is skipped.
int32_t IntAt(IGCDBNode* node, const char* path)
{
    IGCDBData* item = node != nullptr ? node->GetData(path) : nullptr;
    return item != nullptr && item->GetType() == CDB_TYPE_LONG ? static_cast<IGCDBDataLong*>(item)->Get() : 0;
}

// Never returns null: a null node, a missing item, an item that is not a string or a null stored
// string all give "".
const char* StringAt(IGCDBNode* node, const char* path)
{
    IGCDBData* item = node != nullptr ? node->GetData(path) : nullptr;
    if (item == nullptr || item->GetType() != CDB_TYPE_STRING)
        return "";
    const char* text = static_cast<IGCDBDataString*>(item)->Get();
    return text != nullptr ? text : "";
}

int32_t Width(const RECT& r)
{
    return r.right - r.left;
}

} // namespace

void AvgBasicButtonBase::OnFocusIn()
{
    PlaySound(m_focusSound);
}

void AvgBasicButtonBase::OnClick()
{
    PlaySound(m_decideSound);
}

AVGMenuParts::AVGMenuParts(int32_t index, const char* text, int32_t width, bool jump) : m_index(index)
{
    m_frame = CreateSpriteBg();
    ref_ptr<IGBg> picture = LoadImageByName(kFramePicture, 5);

    m_text = ref_ptr<VeskTextSprite>(new VeskTextSprite);
    TextStyleDesc style;
    style.fixedPitch = 0;
    // Choices with "jumpflag" 1 use a separate font set.
    style.bodySet = jump ? GUID_MenuItemJumpSet : GUID_MenuItemSet;
    style.rubySet = GUID_DefaultRubyFontSet;
    m_text->SetTextStyle(style);
    m_text->SetMargins(0, 0, 0, 0);

    RECT area{};
    // The area counts only when the picture loaded, has at least one "%text" layer, and the first
    // such layer's rectangle can be read.
    const bool hasArea = picture.IsValid() && VeskBgInfo(picture.Get()).GetLayerCount("%text") > 0 &&
                         SUCCEEDED(VeskBgInfo(picture.Get()).GetLayerRect("%text", 0, &area));
    if (hasArea) {
        // The text takes the given width and the area's height, and is placed at the area's top
        // left.
        m_text->SetAutoSize(true, false);
        m_text->StoreDefaultAttrib();
        m_text->SetSize(width, area.bottom - area.top);
        m_text->SetPosition(area.left, area.top, 0);
    } else {
        // Without the picture or its text area the look is the text alone,
        // as large as the text lays out.
        m_text->SetAutoSize(true, true);
        m_text->StoreDefaultAttrib();
        m_text->SetSize(width, 1);
    }
    m_text->SetText(text != nullptr ? text : "");

    if (hasArea && m_frame.IsValid()) {
        VeskBgInfo info(picture.Get());
        int32_t pictureWidth = 0, pictureHeight = 0;
        picture->GetSize(&pictureWidth, &pictureHeight);
        // Each pattern becomes one state picture, stretched by the amount the text outgrows the
        // area. For example, width 400, laid-out text 420, pattern 500 wide and area 380 wide give
        // max(400,420)+500-380 = 540. The result is never below 1, and each picture keeps the
        // whole picture's height.
        for (int i = 0; i < info.GetPatternCount(); ++i) {
            RECT pattern{};
            info.GetPatternRect(i, &pattern);
            m_text->Layout();
            int32_t textWidth = 0, textHeight = 0;
            m_text->GetSize(&textWidth, &textHeight);
            const int32_t w = std::max(width, textWidth);
            const int32_t stretched = std::max(1, w + Width(pattern) - Width(area));
            m_states.push_back(CreateZoomImageFromInfo(picture.Get(), &pattern, stretched, pictureHeight));
        }
    } else {
        m_text->Layout();
    }

    // After Show(0), m_shown stays -1 when no state picture could be shown; the size then comes
    // from the text alone. The size is never below 1 by 1.
    Show(0);
    int32_t w = 0, h = 0;
    if (m_shown >= 0)
        m_frame->GetSize(&w, &h);
    else
        m_text->GetSize(&w, &h);
    SetSize(std::max(w, 1), std::max(h, 1));
    if (m_frame.IsValid())
        AddChild(m_frame.Get(), 0);
    AddChild(m_text.Get(), 0);
}

AVGMenuParts::~AVGMenuParts() = default;

void AVGMenuParts::Show(int32_t state)
{
    // The frame changes only for a valid, different picture while a frame sprite exists, so
    // m_shown always names the picture actually on the frame.
    const int32_t picture = MenuStatePicture(state, static_cast<int32_t>(m_states.size()));
    if (picture < 0 || picture == m_shown || !m_states[static_cast<size_t>(picture)].IsValid() || !m_frame.IsValid())
        return;
    m_frame->SetBg(m_states[static_cast<size_t>(picture)].Get());
    m_shown = picture;
}

void AVGMenuParts::Run()
{
    VeskSpriteParts::Run();
    // The disabled state wins over all others, shows state 4, and leaves the text's alpha
    // untouched.
    if (HasState("disable")) {
        Show(4);
        return;
    }
    m_text->SetAlpha(255);
    const bool focus = HasState("focus");
    // The states map as off 0, off with focus 2, on 1 and on with focus 3. A button that is
    // neither on nor off keeps its current picture.
    if (HasState("on"))
        Show(focus ? 3 : 1);
    else if (HasState("off"))
        Show(focus ? 2 : 0);
}

AVG_MenuWindow::AVG_MenuWindow(AvgDirector* director) : m_director(director)
{
}

AVG_MenuWindow::~AVG_MenuWindow()
{
    for (MenuItemEntry& item : m_items)
        if (item.button.IsValid() && item.button->HasParent())
            item.button->Detach();
}

HRESULT AVG_MenuWindow::SetupItems(IGCDBNode* menu)
{
    // Calling this again first detaches and drops the earlier buttons and clears the decision, so
    // old choices never stay in the window.
    for (MenuItemEntry& item : m_items)
        if (item.button.IsValid() && item.button->HasParent())
            item.button->Detach();
    m_items.clear();
    m_menu = ref_ptr<IGCDBNode>(menu);
    m_decided = 0;

    // Without an integer array at "menu_info/order" no item is made, and IsDecided then reports
    // the menu as decided at once.
    IGCDBData* data = menu != nullptr ? menu->GetData("menu_info/order") : nullptr;
    if (data == nullptr || data->GetType() != CDB_TYPE_LONG_ARRAY)
        return S_OK;
    auto* order = static_cast<IGCDBDataLongArray*>(data);
    int32_t shown = 0;
    // A "show" of 0 skips the id, 2 adds the item disabled, and any other value adds it enabled.
    // The look's index counts only the items made: for order {3,5,7} with 5 hidden, the indexes
    // are 0 and 1.
    for (int32_t k = 0; k < order->GetCount(); ++k) {
        const int32_t id = order->Get(k);
        char path[48];
        std::snprintf(path, sizeof path, "menu_item/%d", id);
        IGCDBNode* entry = menu->GetNode(path);
        const int32_t show = IntAt(entry, "show");
        if (show == 0)
            continue;
        ref_ptr<AVGMenuParts> look(new AVGMenuParts(shown, StringAt(entry, "text"), 400, IntAt(entry, "jumpflag") == 1));
        ref_ptr<AvgBasicButton<0, 1>> button(new AvgBasicButton<0, 1>(look.Get()));
        button->SetVisible(false);
        UINavigation nearest{-1, -1, -1, -1, 0};
        button->SetNavigation(&nearest);
        if (show == 2)
            button->SetEnabled(false);
        ++shown;
        m_items.push_back(MenuItemEntry{IntAt(entry, "default") != 0, button, id});
        AddChild(button.Get(), 0);
    }
    m_decided = 0;
    return S_OK;
}

bool AVG_MenuWindow::NothingToChoose() const
{
    for (const MenuItemEntry& item : m_items)
        if (item.button.IsValid() && item.button->IsEnabled())
            return false;
    return true;
}

bool AVG_MenuWindow::IsDecided()
{
    // A menu without an item that can be clicked would wait for ever: it is
    // decided at once and "result/id" is left for the player to report.
    return m_decided != 0 || NothingToChoose();
}

void AVG_MenuWindow::OnAttach()
{
    VeskScMenuWindow::OnAttach();
    // Only the first item marked as default takes the focus; with none, no focus is set here.
    for (MenuItemEntry& item : m_items) {
        if (item.isDefault) {
            item.button->SetFocus();
            break;
        }
    }
}

IGScPlayer* AVG_MenuWindow::Player()
{
    return m_director != nullptr ? m_director->GetPlayer() : nullptr;
}

// Gives 0 when there is no player, no director or no text window.
int32_t AVG_MenuWindow::TextWindowHeight()
{
    IGScPlayer* player = GetScenarioPlayer();
    IGScDirector* director = player != nullptr ? player->GetDirector() : nullptr;
    VeskScTextWindow* window = director != nullptr ? director->GetTextWindow() : nullptr;
    if (window == nullptr)
        return 0;
    int32_t w = 0, h = 0;
    window->GetSize(&w, &h);
    return h;
}

// Every item's column place uses the first button's height. The x value centres each item on 400:
// a button 300 wide gets x 250. The index k must be below the item count.
void AVG_MenuWindow::TargetOf(size_t k, int32_t* x, int32_t* y)
{
    int32_t itemHeight = 0;
    if (!m_items.empty()) {
        int32_t w = 0;
        m_items.front().button->GetSize(&w, &itemHeight);
    }
    const MenuColumn column =
        MenuColumnLayout(static_cast<int32_t>(m_items.size()), itemHeight, TextWindowHeight());
    int32_t width = 0, height = 0;
    m_items[k].button->GetSize(&width, &height);
    *x = 400 - width / 2;
    *y = column.top + static_cast<int32_t>(k) * column.step;
}

void AVG_MenuWindow::UpdateEffect(int32_t t)
{
    const std::string effect = GetEffect();
    // Every button is made visible, moved and faded by the elapsed time, and locked from input.
    // The effect ends once more than 500 ms have passed.
    if (effect == "open") {
        for (size_t k = 0; k < m_items.size(); ++k) {
            VeskBasicButton* button = m_items[k].button.Get();
            int32_t x = 0, target = 0;
            TargetOf(k, &x, &target);
            button->SetVisible(true);
            button->SetPosition(x, MenuOpenY(target, t), 0);
            button->SetAlpha(MenuOpenAlpha(t));
            button->SetInputLock(true);
        }
        if (t > 500)
            FinishEffect();
        return;
    }
    if (effect == "close") {
        // The chosen id is 0 when "result/id" is missing. The chosen button is never moved, so it
        // stays where the menu left it while the others slide. This effect ends after 1200 ms.
        const int32_t chosen = IntAt(m_menu.Get(), "result/id");
        for (size_t k = 0; k < m_items.size(); ++k) {
            VeskBasicButton* button = m_items[k].button.Get();
            int32_t x = 0, target = 0;
            TargetOf(k, &x, &target);
            button->SetVisible(true);
            if (m_items[k].id != chosen)
                button->SetPosition(x, MenuCloseY(target, t), 0);
            button->SetAlpha(MenuCloseAlpha(t));
            button->SetInputLock(true);
        }
        if (t > 1200)
            FinishEffect();
        return;
    }
    if (!effect.empty()) {
        VeskScMenuWindow::UpdateEffect(t);
        return;
    }
    // The first pressed button in order wins. The decided flag is cleared only by SetupItems, and
    // "result/id" is written only when a menu node is held.
    for (MenuItemEntry& item : m_items) {
        if (item.button->IsOn()) {
            m_decided = 1;
            if (m_menu.IsValid())
                m_menu->GetOrCreateLong("result/id")->Set(item.id);
            break;
        }
    }
    IGScPlayer* player = Player();
    // The buttons stay locked while the player runs a request and are unlocked otherwise, which
    // also lifts the lock the open effect set.
    const bool locked = player != nullptr && player->IsRequestRunning();
    for (MenuItemEntry& item : m_items)
        item.button->SetInputLock(locked);
}
