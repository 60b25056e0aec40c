/*
 * Shows the speaker's name over a frame sprite that it creates in the constructor and keeps as its
 * child, adopting a text sprite from the caller. Frame picture or text changes resize the window
 * to the frame and clip both children to it. Open and Close only choose the named effect, and
 * UpdateEffect, run each frame, does the fading and sets m_open. SetAlpha records only the target
 * alpha, which the effects and the idle open state apply to the frame.
 */
#include "game/AvgNameWindow.h"

#include "kernel/VeskEasing.h"

AVG_NameWindow::AVG_NameWindow()
{
    m_frame = ref_ptr<VeskSpriteBg>(new VeskSpriteBg());
    AddChild(m_frame.Get(), 0);
}

AVG_NameWindow::~AVG_NameWindow() = default;

void AVG_NameWindow::SetFrameImage(IGBg* image, int pattern)
{
    m_frame->SetBg(image);
    if (image != nullptr)
        m_frame->SetPattern(pattern);
    ApplySize();
}

void AVG_NameWindow::SetNameText(VeskTextSprite* text, int32_t dx, int32_t dy)
{
    // Detaches the old text only while it is this window's child and differs from the new one, so
    // setting the same sprite again keeps it attached.
    if (m_text.IsValid() && m_text.Get() != text && m_text->GetParent() == this)
        m_text->Detach();
    m_text = ref_ptr<VeskTextSprite>(text);
    m_dx = dx;
    m_dy = dy;
    if (text != nullptr) {
        if (text->GetParent() != this)
            AddChild(text, 0);
        text->SetPosition(dx, dy, 0);
    }
    ApplySize();
}

void AVG_NameWindow::ApplySize()
{
    int32_t w = 0;
    int32_t h = 0;
    // The window's size follows the frame picture; the text gets the same clip, so a long name is
    // cut at the frame's edge.
    m_frame->GetSize(&w, &h);
    SetSize(w, h);
    const RECT clip{0, 0, w, h};
    m_frame->SetClipRect(&clip);
    if (m_text.IsValid())
        m_text->SetClipRect(&clip);
}

void AVG_NameWindow::Open()
{
    // Opening an open window changes nothing; otherwise any running effect is ended first so
    // "open" starts from zero time.
    if (m_open)
        return;
    FinishEffect();
    SetEffect("open");
}

void AVG_NameWindow::Close()
{
    if (!m_open)
        return;
    FinishEffect();
    SetEffect("close");
}

HRESULT AVG_NameWindow::SetAlpha(uint8_t alpha)
{
    m_windowAlpha = alpha;
    return S_OK;
}

HRESULT AVG_NameWindow::SetVisible(bool visible)
{
    return m_frame->SetVisible(visible);
}

void AVG_NameWindow::UpdateEffect(int32_t elapsedMs)
{
    // Copies the effect name because FinishEffect below may clear it.
    const std::string effect = GetEffect();
    VeskTextSprite* text = m_text.Get();
    if (effect == "open") {
        m_open = true;
        m_frame->SetVisible(true);
        // After 400 ms or on a skip, frame and text snap to their final alpha and the effect ends.
        // Before that the frame eases from 0 toward the window alpha and the text from 0 to 255.
        if (elapsedMs > 400 || IsSkipRequested()) {
            m_frame->SetPosition(0, 0, 0);
            m_frame->VeskSprite::SetAlpha(m_windowAlpha);
            if (text != nullptr) {
                text->SetPosition(m_dx, m_dy, 0);
                text->SetAlpha(255);
                text->SetVisible(true);
            }
            FinishEffect();
        } else {
            m_frame->VeskSprite::SetAlpha(EaseByte(0, 400, elapsedMs, 0, m_windowAlpha));
            if (text != nullptr) {
                text->SetPosition(m_dx, m_dy, 0);
                text->SetAlpha(uint8_t(EaseValue(0, 400, elapsedMs, 0, 255)));
                text->SetVisible(true);
            }
        }
    } else if (effect == "close") {
        // m_open drops as soon as closing begins, so IsOpen is false while the fade-out runs, and
        // a Close during it does nothing.
        m_open = false;
        if (elapsedMs > 100 || IsSkipRequested()) {
            m_frame->SetVisible(false);
            m_frame->VeskSprite::SetAlpha(0);
            if (text != nullptr)
                text->SetVisible(false);
            FinishEffect();
        } else {
            m_frame->SetVisible(true);
            m_frame->VeskSprite::SetAlpha(EaseByte(0, 100, elapsedMs, m_windowAlpha, 0));
            if (text != nullptr) {
                text->SetVisible(true);
                text->SetPosition(m_dx, m_dy, 0);
                text->SetAlpha(uint8_t(EaseValue(0, 100, elapsedMs, 255, 0)));
            }
        }
    } else if (!effect.empty()) {
        FinishEffect();
    } else if (m_open) {
        m_frame->SetVisible(true);
        m_frame->VeskSprite::SetAlpha(m_windowAlpha);
    }
}
