/*
 * A single notice sprite: a text sprite laid out first, then a frame picture stretched around it,
 * both children of the notice. The phase lives in the timer's state word, and the elapsed time
 * restarts each time the phase is set. Update runs each frame, easing alpha or y by phase and
 * placing the notice at the right edge. Apart from reaching its end of display time, a shown
 * notice waits for the manager to change its phase.
 */
#include "game/AvgPopupWindow.h"

#include "game/GameFontSets.h"
#include "game/GamePicture.h"
#include "game/PopupText.h"
#include "kernel/VeskEasing.h"
#include "kernel/VeskInstanceGuids.h"
#include "sprite/TextStyleDesc.h"
#include "sprite/VeskSpriteBg.h"
#include "sprite/VeskTextSprite.h"
#include "sprite/ZoomImage.h"

namespace {
const char kFramePath[] = "pic/parts/common/cmn_window.pgx";
}

AvgPopupWindow::AvgPopupWindow(const char* text, int32_t displayMs) : m_displayMs(displayMs)
{
    m_text = ref_ptr<VeskTextSprite>(new VeskTextSprite());
    m_text->SetTextStyle(PopupTextStyle());
    m_text->SetAutoSize(true, true);
    m_text->SetMargins(0, 0, 20, 0);
    m_text->SetText(text != nullptr ? text : "");
    m_text->Layout();
    int32_t textW = 0;
    int32_t textH = 0;
    m_text->GetSize(&textW, &textH);

    // Without the picture the notice is its text alone.
    ref_ptr<IGBg> picture = LoadGamePicture(kFramePath);
    const SIZE pictureSize = GamePictureSize(picture.Get());
    const RECT textArea = GamePictureLayer(picture.Get(), kFramePath, "%text", 0);
    // The picture's border is its size less its text layer: a 300×100 picture with a 260×60 layer
    // gives 40 each way. Without a picture both are 0.
    const int32_t extraW = picture.IsValid() ? pictureSize.cx - (textArea.right - textArea.left) : 0;
    const int32_t extraH = picture.IsValid() ? pictureSize.cy - (textArea.bottom - textArea.top) : 0;

    m_frame = ref_ptr<VeskSpriteBg>(new VeskSpriteBg());
    const int32_t frameW = textW + extraW;
    // With text 200×30 and that border, the frame is 240×62 and the text sits at (20, 16); the 8
    // and 4 shift the text up within a shorter frame.
    const int32_t frameH = textH + extraH - 8;
    if (picture.IsValid() && frameW >= 1 && frameH >= 1) {
        ref_ptr<IGBg> built = CreateZoomImageFromInfo(picture.Get(), nullptr, frameW, frameH);
        if (built.IsValid()) {
            m_frame->SetBg(built.Get());
            int32_t w = 0;
            int32_t h = 0;
            built->GetSize(&w, &h);
            // The height stays 0 when there is no picture or the stretched image fails, so the
            // stack spacing then uses only the 10-pixel gap.
            m_height = h;
        }
    }
    AddChild(m_frame.Get(), 0);
    AddChild(m_text.Get(), 0);
    m_text->SetPosition(extraW / 2, extraH / 2 - 4, 0);
    // The whole frame stands inside the screen, flush with its right edge:
    // the frame picture is a closed box (the message box shows it whole
    // too), and half of its border left past the edge looks cut off.
    m_rightOffset = frameW;
    // Starts queued and hidden; the manager's layout moves it to fading in.
    m_timer.Set(0, PopupQueued);
    SetVisible(false);
}

AvgPopupWindow::~AvgPopupWindow() = default;

int32_t AvgPopupWindow::GetCurrentY()
{
    return GetPosition()->ToPoint().y;
}

void AvgPopupWindow::Run()
{
    Update();
}

void AvgPopupWindow::Update()
{
    const int32_t elapsed = m_timer.Get();
    int32_t y = GetCurrentY();
    switch (m_timer.GetState()) {
    case PopupQueued:
        SetVisible(false);
        break;
    case PopupFadingIn:
        SetVisible(true);
        // Over 300 ms the alpha eases from 0 to 255, and the shown phase then starts its own timer
        // from zero.
        SetAlpha(uint8_t(EaseValue(1, 300, elapsed, 0, 255)));
        y = m_targetY;
        if (elapsed > 300)
            m_timer.Set(0, PopupShown);
        break;
    case PopupShown:
        SetVisible(true);
        SetAlpha(255);
        y = m_targetY;
        // Past the display time the notice only marks itself done and stays shown until the
        // manager begins the slide-out.
        if (elapsed > m_displayMs)
            m_done = true;
        break;
    case PopupSlidingOut:
        SetVisible(true);
        y = EaseValue(0, 600, elapsed, m_startY, m_targetY);
        if (elapsed > 600)
            m_timer.Set(0, PopupFinished);
        break;
    case PopupFinished:
        SetVisible(false);
        break;
    case PopupMoving:
        SetVisible(true);
        y = EaseValue(2, 200, elapsed, m_startY, m_targetY);
        if (elapsed > 200)
            m_timer.Set(0, PopupShown);
        break;
    default:
        break;
    }
    // x is the right-edge offset less the frame width, so a 240-wide frame stands at 560.
    SetPosition(800 - m_rightOffset, y, 0);
}

void AvgPopupWindow::BeginSlideOut()
{
    m_startY = GetCurrentY();
    // Aims one gap above the top edge: height 62 gives a target of -72, so the whole frame leaves
    // the screen.
    m_targetY = -m_height - 10;
    m_timer.Set(0, PopupSlidingOut);
}
