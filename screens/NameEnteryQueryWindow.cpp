/*
 * Builds and runs the question the hero-name entry asks. Build sizes the frame picture to fit the
 * rendered text plus a band for button 0. It draws the text into the frame and places three
 * buttons at the frame's "%yes" and "%no" layers, shifted by the growth. UpdateEffect runs the
 * open and close fades and records the first button found on as m_result. RunNameEntryQuery
 * creates the window, sets its text and runs it modally until m_result leaves 3.
 */
#include "screens/NameEnteryQueryWindow.h"

#include "game/GameFontSets.h"
#include "game/GamePicture.h"
#include "game/ModalWindow.h"
#include "game/PopupText.h"
#include "game/ShownTextObserver.h"
#include "kernel/VeskEasing.h"
#include "screens/AvgPatternSprite.h"
#include "sprite/TextStyleDesc.h"
#include "sprite/VeskTextSprite.h"
#include "sprite/ZoomImage.h"

namespace {

// The frame picture, also named again to look up its "%text", "%yes" and "%no" layers.
const char kFrame[] = "pic/parts/common/cmn_window_yesno.pgx";
const char kButtons[] = "pic/parts/common/cmn_buttons.pgx";
// The band added under the frame for the first button.
constexpr int32_t kBand = 40;
// Pattern parts in kButtons for buttons 0, 1 and 2, in that order.
constexpr int kButtonParts[3] = {2, 8, 6};

} // namespace

NameEnteryQueryWindow::NameEnteryQueryWindow()
{
    SetFlags(0x7001);
}

NameEnteryQueryWindow::~NameEnteryQueryWindow() = default;

void NameEnteryQueryWindow::OnAttach()
{
    VeskScWindow::OnAttach();
    // Built once only: attaching again after a detach keeps the children already made.
    if (!m_built)
        Build();
}

void NameEnteryQueryWindow::Build()
{
    m_built = true;
    ref_ptr<IGBg> picture = LoadGamePicture(kFrame);
    const SIZE frameSize = GamePictureSize(picture.Get());
    const RECT area = GamePictureLayer(picture.Get(), kFrame, "%text", 0);

    ref_ptr<IGBg> textImage = RenderPopupText(m_text);
    const SIZE textSize = GamePictureSize(textImage.Get());

    const int32_t areaWidth = area.right - area.left;
    const int32_t areaHeight = area.bottom - area.top;
    // The width grows only when the text is wider than the %text area. With a frame 400 wide, an
    // area 300 wide and text 350 wide: 400 - 300 + 350 = 450; text 200 wide keeps 400.
    m_width = textSize.cx < areaWidth ? frameSize.cx : frameSize.cx - areaWidth + textSize.cx;
    // The height always follows the text and adds the band. With a frame 200 high, an area 100
    // high and text 60 high: 200 - 100 + 60 + 40 = 200.
    m_height = frameSize.cy - areaHeight + textSize.cy + kBand;

    m_frame = ref_ptr<VeskSpriteBg>(new VeskSpriteBg());
    ref_ptr<IGBg> built;
    // Scaled only with a picture and a positive size; otherwise the frame sprite gets no
    // background.
    if (picture.IsValid() && m_width >= 1 && m_height >= 1)
        built = CreateZoomImageFromInfo(picture.Get(), nullptr, m_width, m_height);
    if (built.IsValid()) {
        if (textImage.IsValid())
            built->Blt(textImage.Get(), area.left, area.top, 255, nullptr, nullptr, nullptr, 0);
        m_frame->SetBg(built.Get());
    }
    AddChild(m_frame.Get(), 0);
    int32_t frameWidth = 0;
    int32_t frameHeight = 0;
    // The window takes the frame sprite's size, not m_width and m_height directly.
    m_frame->GetSize(&frameWidth, &frameHeight);
    SetSize(frameWidth, frameHeight);

    ref_ptr<IGBg> buttons = LoadGamePicture(kButtons);
    UINavigation navigation;
    navigation.left = -1;
    navigation.right = -1;
    navigation.up = -1;
    navigation.down = -1;
    navigation.flag = 0;
    for (int k = 0; k < 3; ++k) {
        ref_ptr<AvgPatternSprite> look(new AvgPatternSprite(buttons.Get(), kButtonParts[k], true));
        m_buttons[k] = ref_ptr<VeskBasicButton>(new VeskBasicButton(look.Get(), ButtonPush, false));
        AddChild(m_buttons[k].Get(), 1);
        m_buttons[k]->SetNavigation(&navigation);
    }
    const RECT yes = GamePictureLayer(picture.Get(), kFrame, "%yes", 0);
    const RECT no = GamePictureLayer(picture.Get(), kFrame, "%no", 0);
    // The layers are in the unscaled picture's coordinates, so the buttons move with the right and
    // bottom edges by the growth.
    const int32_t dW = m_width - frameSize.cx;
    const int32_t dH = m_height - frameSize.cy;
    // Button 0 takes the %no spot shifted by the whole growth, which puts it in the added band.
    // Buttons 1 and 2 are raised by the band so they stay at yes and no above it. When the band is
    // the only growth (dH = 40), button 2 sits exactly at no.top.
    m_buttons[0]->SetPosition(no.left + dW, no.top + dH, 0);
    m_buttons[1]->SetPosition(yes.left + dW, yes.top + dH - kBand, 0);
    m_buttons[2]->SetPosition(no.left + dW, no.top + dH - kBand, 0);
}

void NameEnteryQueryWindow::UpdateEffect(int32_t elapsedMs)
{
    const std::string effect = GetEffect();
    // No effect running: input is open, unless a decided result locks it again below.
    if (effect.empty()) {
        SetInputLock(false);
    } else if (effect == "open") {
        if (elapsedMs < 300) {
            SetAlpha(EaseByte(1, 300, elapsedMs, 0, 255));
        } else {
            SetAlpha(255);
            FinishEffect();
        }
    } else if (effect == "close") {
        SetInputLock(true);
        // "close" locks input at once, leaves the alpha alone for the first 200 ms, then fades
        // from 255 to 0 over the next 400.
        if (elapsedMs >= 600) {
            SetAlpha(0);
            FinishEffect();
        } else if (elapsedMs >= 200) {
            SetAlpha(EaseByte(1, 400, elapsedMs - 200, 255, 0));
        }
    } else {
        // An unknown effect ends at once, with input locked.
        SetInputLock(true);
        FinishEffect();
    }
    // Checked every frame, in button order, so when several buttons are on the highest number
    // wins.
    for (int k = 0; k < 3; ++k)
        if (m_buttons[k].IsValid() && m_buttons[k]->IsOn())
            m_result = k;
    if (m_result != 3)
        SetInputLock(true);
}

int RunNameEntryQuery(const char* text, int priority, const POINT* position)
{
    VeskRootJob* root = ModalWindowRoot();
    // With no root job nobody can answer: 0 keeps the names.
    if (root == nullptr)
        return 0;
    ref_ptr<NameEnteryQueryWindow> window(new NameEnteryQueryWindow());
    window->SetText(text);
    // The text is reported as a "question" before the window shows.
    ReportShownText("question", text);
    // The window is captured by reference; the modal run ends once a button has decided.
    RunModalWindow(root, window.Get(), priority, position, [&window] { return window->GetResult() != 3; });
    return window->GetResult();
}
