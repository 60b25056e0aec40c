/*
 * Builds and runs a framed vertical list of text buttons. AddItem only records ids and texts.
 * Build runs on every attach and can run again. It renders each text, stretches the frame picture
 * around the widest item and the summed heights, and places one push button per item. UpdateEffect
 * runs each frame: it fades the window, works out whether the menu was cancelled, and records the
 * chosen and hovered ids. UpdateSelection then stretches the selection picture behind the hovered
 * button. Items added after a build show only after the next Build, and m_buttonById refers only
 * to buttons of the latest build.
 */
#include "game/AvgCommonMenu.h"

#include <algorithm>

#include "game/GameFontSets.h"
#include "game/GamePicture.h"
#include "kernel/IGInput.h"
#include "kernel/IGMouse.h"
#include "kernel/VeskClassGuids.h"
#include "kernel/IGInterfaceMng.h"
#include "kernel/VeskEasing.h"
#include "kernel/VeskIfSingleton.h"
#include "kernel/VeskInstanceGuids.h"
#include "sprite/TextStyleDesc.h"
#include "sprite/VeskSpritePattern.h"
#include "sprite/VeskTextSprite.h"
#include "sprite/ZoomImage.h"

namespace {

const char kFramePath[] = "pic/parts/common/cmn_window.pgx";
const char kSelectPath[] = "pic/parts/common/cmn_select.pgx";
constexpr int32_t kEscapeAction = 4102;
constexpr uint32_t kLeftButton = 0;
constexpr uint32_t kRightButton = 1;

// Returns an empty image when either side is under 1 or when creation fails. Otherwise the new
// image is cleared with Fill(0) before use.
ref_ptr<IGBg> BlankImage(int32_t w, int32_t h)
{
    ref_ptr<IGBg> image;
    if (w < 1 || h < 1 || FAILED(CreateInstance(CLSID_VeskBg, &image)) || FAILED(image->Create(w, h, true, false)))
        return ref_ptr<IGBg>();
    image->Fill(0, nullptr);
    return image;
}

} // namespace

AvgCommonMenu::AvgCommonMenu() : m_bodySet(GUID_PopupTextSet), m_rubySet(GUID_DefaultRubyFontSet)
{
    SetFlags(0x7001);
    m_framePicture = LoadGamePicture(kFramePath);
    m_selectPicture = LoadGamePicture(kSelectPath);
    m_frame = ref_ptr<VeskSpriteBg>(new VeskSpriteBg());
    m_selection = ref_ptr<VeskSpriteBg>(new VeskSpriteBg());
    // Stays hidden until UpdateSelection finds a hovered item.
    m_selection->SetVisible(false);
}

AvgCommonMenu::~AvgCommonMenu() = default;

void AvgCommonMenu::SetTextSets(const GUID& body, const GUID& ruby)
{
    m_bodySet = body;
    m_rubySet = ruby;
}

void AvgCommonMenu::ClearItems()
{
    m_items.clear();
}

void AvgCommonMenu::AddItem(int32_t id, const char* text)
{
    Item item;
    item.id = id;
    // A null text becomes an empty item.
    item.text = text != nullptr ? text : "";
    // Ids are not checked for duplicates. When Build meets a duplicate id, the later item's button
    // replaces the earlier one in m_buttonById.
    m_items.push_back(item);
}

VeskBasicButton* AvgCommonMenu::GetItemButton(int32_t id)
{
    auto it = m_buttonById.find(id);
    // Gives null for an id missing from the latest build, and for every id before the first build.
    return it != m_buttonById.end() ? it->second : nullptr;
}

void AvgCommonMenu::OnAttach()
{
    VeskScWindow::OnAttach();
    // The base window is attached first, and the layout is then rebuilt on every attach.
    Build();
}

void AvgCommonMenu::Build()
{
    // A second build starts over: the previous layout's parts leave.
    for (auto& item : m_built)
        if (item.button.IsValid() && item.button->HasParent())
            item.button->Detach();
    m_buttonById.clear();
    // The build works on a copy, so AddItem or ClearItems after this point leave the current
    // buttons alone until the next Build.
    m_built = m_items;
    m_hovered = -1;
    m_selection->SetVisible(false);
    m_selectionSize = SIZE{0, 0};

    TextStyleDesc style;
    style.fixedPitch = 0;
    style.lineGap = 10;
    style.bodySet = m_bodySet;
    style.rubySet = m_rubySet;

    int32_t w = 0;
    int32_t hsum = 0;
    for (auto& item : m_built) {
        ref_ptr<VeskTextSprite> text(new VeskTextSprite());
        text->SetTextStyle(style);
        text->SetAutoSize(true, true);
        text->SetMargins(5, 3, 5, 3);
        // Passing the text through "%s" keeps any percent signs in it from being read as format
        // codes.
        text->SetTextF("%s", item.text.c_str());
        IGBg* rendered = nullptr;
        item.image.Release();
        if (SUCCEEDED(text->RenderToImage(&rendered)) && rendered != nullptr) {
            item.image = ref_ptr<IGBg>(rendered);
            rendered->Release();
        }
        // An item that fails to render is 0 x 0.
        const SIZE size = GamePictureSize(item.image.Get());
        w = std::max<int32_t>(w, size.cx);
        // Each item adds its height plus a 10-pixel gap, including the last one.
        hsum += size.cy + 10;
    }
    // The column is never narrower than the selection picture.
    w = std::max<int32_t>(w, GamePictureSize(m_selectPicture.Get()).cx);

    IGBg* frame = m_framePicture.Get();
    const RECT t = GamePictureLayer(frame, kFramePath, "%text", 0);
    const RECT z = GamePictureLayer(frame, kFramePath, "%zoom", 0);
    const RECT p = GamePicturePattern(frame, 0);
    const SIZE fs = GamePictureSize(frame);

    // The width is the content width plus the frame borders outside the "%text" layer, measured
    // within the pattern rectangle. For example, w 200, t.left 20, t.right 280, p.left 0 and
    // p.right 300 give 200 + 20 + 20 − 0 = 240.
    int32_t width = w + t.left + (p.right - t.right) - p.left;
    const int32_t minWidth = fs.cx + z.left - z.right;
    m_ex = 0;
    // The frame cannot shrink below the width set by its zoom layer. With fs.cx 300, z.left 100
    // and z.right 200 the minimum is 200. A content width of 100 gives 140, so m_ex becomes 60 and
    // the width becomes 200.
    if (width < minWidth) {
        m_ex = minWidth - width;
        width = minWidth;
    }
    int32_t height = hsum + t.top + (p.bottom - t.bottom) - p.top;
    const int32_t minHeight = fs.cy + z.top - z.bottom;
    m_ey = 0;
    // The height follows the same rule as the width, and m_ey keeps the extra space.
    if (height < minHeight) {
        m_ey = minHeight - height;
        height = minHeight;
    }

    m_frame->SetBg(nullptr);
    // Cleared first, the frame stays empty when there is no frame picture or the size is under 1.
    if (frame != nullptr && width >= 1 && height >= 1) {
        ref_ptr<IGBg> built =
            CreateZoomImage(frame, &p, width, height, z.left, z.top, fs.cx - z.right, fs.cy - z.bottom, true, true);
        if (built.IsValid())
            m_frame->SetBg(built.Get());
    }
    // The frame and selection sprites join only once; later builds reuse them.
    if (!m_frame->HasParent())
        AddChild(m_frame.Get(), 0);
    if (!m_selection->HasParent())
        AddChild(m_selection.Get(), 1);

    int32_t y = t.top;
    for (auto& item : m_built) {
        const SIZE size = GamePictureSize(item.image.Get());
        // Every item image is widened to the column width, so all buttons have the same width. An
        // item that failed to render has height 0, gets no blank image, and ends with an empty
        // image.
        ref_ptr<IGBg> wide = BlankImage(w, size.cy);
        if (wide.IsValid() && item.image.IsValid())
            wide->Blt(item.image.Get(), 0, 0, 255, nullptr, nullptr, nullptr, 0);
        item.image = wide;
        PatternStateTable table{0, -1, -1, -1, -1, -1};
        ref_ptr<VeskSpritePattern> look(new VeskSpritePattern(item.image.Get(), 0, &table));
        item.button = ref_ptr<VeskBasicButton>(new VeskBasicButton(look.Get(), ButtonPush, false));
        AddChild(item.button.Get(), 2);
        // Half of the extra space goes on each side, which centres the column in a frame that was
        // widened to its minimum. For example, m_ex 60 moves the items 30 pixels right.
        item.button->SetPosition(m_ex / 2 + t.left, m_ey / 2 + y, 0);
        m_buttonById[item.id] = item.button.Get();
        // Advances by the same height plus gap that was summed into hsum.
        y += size.cy + 10;
    }
    int32_t fw = 0;
    int32_t fh = 0;
    m_frame->GetSize(&fw, &fh);
    // The window takes the size of the frame that was actually built.
    SetSize(fw, fh);
    m_attached = false;
}

void AvgCommonMenu::UpdateEffect(int32_t elapsedMs)
{
    const std::string effect = GetEffect();
    if (effect == "open") {
        // Opening fades in over 100 ms.
        if (elapsedMs < 100) {
            SetAlpha(EaseByte(1, 100, elapsedMs, 0, 255));
        } else {
            SetAlpha(255);
            m_attached = false;
            FinishEffect();
        }
    } else if (effect == "close") {
        // Closing keeps full alpha for 100 ms, fades over the next 50 ms, and ends at 150 ms.
        if (elapsedMs >= 150) {
            SetAlpha(0);
            FinishEffect();
        } else if (elapsedMs >= 100) {
            SetAlpha(EaseByte(1, 50, elapsedMs - 100, 255, 0));
        }
    } else if (!effect.empty()) {
        FinishEffect();
    }
    // Input stays locked while an effect runs and after an item has been chosen.
    SetInputLock(IsEffectRunning() || m_chosen != -1);

    // Without an input or mouse service there is nothing to cancel with.
    m_cancelled = false;
    if (IGInput* input = VeskIfSingleton<IGInput>::Get(INSTID_Input))
        if ((input->GetState(kEscapeAction) & ActionTriggered) != 0)
            m_cancelled = true;
    // The mouse numbers its buttons from 0: 0 left, 1 right, 2 middle.
    if (IGMouse* mouse = VeskIfSingleton<IGMouse>::Get(INSTID_Mouse)) {
        if ((mouse->GetButtonState(kRightButton) & MouseButtonPressed) != 0)
            m_cancelled = true;
        if ((mouse->GetButtonState(kLeftButton) & MouseButtonPressed) != 0 && !HitTest(mouse->GetPosition()))
            m_cancelled = true;
    }

    // The first button found on wins and ends the scan. Without one, the hovered id is the last
    // focused button in list order.
    m_hovered = -1;
    for (auto& item : m_built) {
        if (!item.button.IsValid())
            continue;
        if (item.button->IsOn()) {
            m_chosen = item.id;
            m_hovered = item.id;
            break;
        }
        if (item.button->HasFocus())
            m_hovered = item.id;
    }
    if (m_chosen != -1)
        SetInputLock(true);
    UpdateSelection();
}

void AvgCommonMenu::UpdateSelection()
{
    // The selection hides when nothing is hovered, when the hovered id has no button, or when the
    // selection picture is missing.
    VeskBasicButton* button = m_hovered != -1 ? GetItemButton(m_hovered) : nullptr;
    if (button == nullptr || !m_selectPicture.IsValid()) {
        m_selection->SetVisible(false);
        return;
    }
    IGBg* picture = m_selectPicture.Get();
    const RECT t = GamePictureLayer(picture, kSelectPath, "%text", 0);
    const RECT z = GamePictureLayer(picture, kSelectPath, "%zoom", 0);
    const RECT p = GamePicturePattern(picture, 0);
    const SIZE ps = GamePictureSize(picture);
    int32_t iw = 0;
    int32_t ih = 0;
    button->GetSize(&iw, &ih);
    // The borders are the selection picture's margins outside its "%text" layer. For example,
    // t.left 12, p.left 0, p.right 100 and t.right 88 give 24, so a 200-wide item gets a 224-wide
    // selection. An item narrower than 76 gets the pattern's full 100.
    const int32_t borders = (t.left - p.left) + (p.right - t.right);
    const int32_t w = std::max<int32_t>(iw + borders, p.right - p.left);
    const int32_t h = std::max<int32_t>(ih, p.bottom - p.top);
    // The stretched image is rebuilt only when the needed size changes.
    if (w != m_selectionSize.cx || h != m_selectionSize.cy) {
        m_selectionSize = SIZE{w, h};
        ref_ptr<IGBg> built =
            CreateZoomImage(picture, &p, w, h, z.left, z.top, ps.cx - z.right, ps.cy - z.bottom, true, true);
        m_selection->SetBg(built.Get());
    }
    // Its "%text" left edge on the item's left, its top on the item's top.
    const POINT at = button->GetPosition()->ToPoint();
    m_selection->SetPosition(at.x - (t.left - p.left), at.y, 0);
    m_selection->SetVisible(true);
}
