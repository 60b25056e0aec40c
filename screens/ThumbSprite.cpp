/*
 * Builds a slot's thumbnail plus a deferred enlarged view. SetPicture drops any earlier view, puts
 * four dimming boxes and a hidden zoom sprite on the root job, keeps the source picture, and fills
 * the thumbnail at once. The big picture is scaled only on first show or when GetZoomSprite asks
 * for it. Each frame, Run feeds the mouse into a hover clock (state 0 while over, 1 while away)
 * and a zoom-phase clock. It then sets one alpha and visibility on the zoom sprite and all boxes
 * together.
 */
#include "screens/ThumbSprite.h"

#include <cstdio>
#include <string>

#include "game/GamePicture.h"
#include "game/GameScenarioPlayer.h"
#include "graphics/VeskBg.h"
#include "kernel/IGInput.h"
#include "kernel/IGInterfaceMng.h"
#include "kernel/VeskClassGuids.h"
#include "kernel/VeskEasing.h"
#include "kernel/VeskIfSingleton.h"
#include "kernel/VeskInstanceGuids.h"
#include "kernel/VeskRootJob.h"
#include "scenario/IGScPlayer.h"
#include "scenario/ScenarioTree.h"

namespace {

constexpr int32_t kZoomPriority = 1010;
constexpr uint32_t kBoxColour = 0x50000000u; // bytes 0, 0, 0, 0x50

// Returns an empty ref for a size below 1 or when creation fails, so every caller checks IsValid.
ref_ptr<IGBg> NewImage(int32_t w, int32_t h, bool alpha)
{
    ref_ptr<IGBg> image;
    if (w < 1 || h < 1 || FAILED(CreateInstance(CLSID_VeskBg, &image)) || !image.IsValid() ||
        FAILED(image->Create(w, h, alpha, false)))
        return {};
    return image;
}

// The picture brought to the small picture's size: averaged down when it
// is larger; a picture no wider than the area (the averaging shrinks only,
// and would leave the area black) is stretched smoothly instead.
void FitInto(IGBg* picture, IGBg* small)
{
    int32_t pw = 0, ph = 0, sw = 0, sh = 0;
    picture->GetSize(&pw, &ph);
    small->GetSize(&sw, &sh);
    // Only widths are compared: a picture wider but shorter than the area is still averaged.
    if (pw > sw) {
        ShrinkAreaAverage(picture, small);
    } else {
        const SIZE size{sw, sh};
        small->Blt(picture, 0, 0, 255, nullptr, &size, nullptr, 2);
    }
}

VeskRootJob* RootJob()
{
    return VeskIfSingleton<VeskRootJob>::Get(INSTID_RootJob);
}

} // namespace

ThumbSprite::ThumbSprite()
{
    m_zoomClock.Set(0, ZoomHidden);
    m_hoverClock.Set(0, 1);
}

ThumbSprite::~ThumbSprite()
{
    DropZoom();
}

void ThumbSprite::SetArea(int width, int height)
{
    m_area = SIZE{width, height};
}

void ThumbSprite::DropZoom()
{
    // Clearing the pending flag and source first makes a later DrawZoomPicture a no-op.
    m_zoomPending = false;
    m_zoomSource.Release();
    if (m_zoomed.IsValid() && m_zoomed->HasParent())
        m_zoomed->Detach();
    m_zoomed.Release();
    for (auto& box : m_boxes) {
        if (box.IsValid() && box->HasParent())
            box->Detach();
        box.Release();
    }
}

void ThumbSprite::SetPicture(IGBg* picture, int cgNumber)
{
    DropZoom();
    VeskRootJob* root = RootJob();
    // With the default sizes the margins are 80 and 60. The boxes are then 800x60 at the top,
    // 800x60 from y 540, 80x480 at (0,60) and 80x480 at (720,60), framing the 640x480 view.
    const int32_t mx = (m_screenSize.cx - m_zoomSize.cx) / 2;
    const int32_t my = (m_screenSize.cy - m_zoomSize.cy) / 2;
    const RECT boxes[4] = {
        {0, 0, m_screenSize.cx, my},
        {0, my + m_zoomSize.cy, m_screenSize.cx, m_screenSize.cy},
        {0, my, mx, my + m_zoomSize.cy},
        {mx + m_zoomSize.cx, my, m_screenSize.cx, my + m_zoomSize.cy},
    };
    for (int i = 0; i < 4; ++i) {
        m_boxes[i] = CreateSpriteBox();
        if (!m_boxes[i].IsValid())
            continue;
        m_boxes[i]->SetColor(kBoxColour);
        m_boxes[i]->SetSize(boxes[i].right - boxes[i].left, boxes[i].bottom - boxes[i].top);
        m_boxes[i]->SetPosition(boxes[i].left, boxes[i].top, 0);
        // Hidden until the zoom clock shows it: the thumbnail may not run
        // yet (the preview attaches it later).
        m_boxes[i]->SetVisible(false);
        if (root != nullptr)
            root->AddChild(m_boxes[i].Get(), kZoomPriority);
    }
    // The zoom sprite is made even for a null picture; it then gets a blank 640x480 image when
    // first drawn.
    m_zoomed = CreateSpriteBg();
    m_zoomPending = true;
    m_zoomSource = ref_ptr<IGBg>(picture);
    if (m_zoomed.IsValid()) {
        m_zoomed->SetPosition(m_screenSize.cx / 2 - m_zoomSize.cx / 2, m_screenSize.cy / 2 - m_zoomSize.cy / 2, 0);
        m_zoomed->SetVisible(false);
        if (root != nullptr)
            root->AddChild(m_zoomed.Get(), kZoomPriority);
    }
    // Reset so a new picture never inherits a fade from the old one.
    m_zoomClock.Set(0, ZoomHidden);

    ref_ptr<IGBg> small = NewImage(m_area.cx, m_area.cy, false);
    // A null picture or a failed image leaves the thumbnail blank, or without a background.
    if (!small.IsValid() || picture == nullptr) {
        SetBg(small.Get());
        return;
    }
    ref_ptr<IGBg> over;
    if (cgNumber != 0) {
        char key[64];
        // For example, cgNumber 12 looks up "cg/12/conceal", and a non-empty value v is loaded as
        // "pic/" + v.
        std::snprintf(key, sizeof key, "cg/%d/conceal", cgNumber);
        IGScPlayer* player = GetScenarioPlayer();
        const std::string conceal = TreeString(player != nullptr ? player->GetTableNode() : nullptr, key);
        if (!conceal.empty())
            over = LoadGamePicture(("pic/" + conceal).c_str());
    }
    if (!over.IsValid()) {
        FitInto(picture, small.Get());
    } else {
        // The overlay goes on a copy: the enlarged view shows the picture
        // as saved.
        ref_ptr<IGBg> copy = NewImage(1, 1, false);
        // If the copy cannot be made, the thumbnail keeps the blank small image.
        if (copy.IsValid() && SUCCEEDED(copy->CopyFrom(picture))) {
            copy->Blt(over.Get(), 0, 0, 255, nullptr, nullptr, nullptr, 0);
            FitInto(copy.Get(), small.Get());
        }
    }
    SetBg(small.Get());
}

void ThumbSprite::DrawZoomPicture()
{
    if (!m_zoomPending)
        return;
    // Cleared before drawing, so a failed draw is not retried; the source is released either way.
    m_zoomPending = false;
    ref_ptr<IGBg> big = NewImage(m_zoomSize.cx, m_zoomSize.cy, false);
    if (big.IsValid() && m_zoomSource.IsValid())
        big->Blt(m_zoomSource.Get(), 0, 0, 255, nullptr, &m_zoomSize, nullptr, 2);
    m_zoomSource.Release();
    if (m_zoomed.IsValid() && big.IsValid())
        m_zoomed->SetBg(big.Get());
}

VeskSpriteBg* ThumbSprite::GetZoomSprite()
{
    DrawZoomPicture();
    return m_zoomed.Get();
}

void ThumbSprite::SetZoomLook(uint8_t alpha, bool visible)
{
    // The big picture is scaled only on the way to visible, never for a hidden look.
    if (visible)
        DrawZoomPicture();
    if (m_zoomed.IsValid()) {
        m_zoomed->SetAlpha(alpha);
        m_zoomed->SetVisible(visible);
    }
    for (auto& box : m_boxes) {
        if (box.IsValid()) {
            box->SetAlpha(alpha);
            box->SetVisible(visible);
        }
    }
}

void ThumbSprite::Run()
{
    VeskSpriteBg::Run();
    // A hidden thumbnail hides the view every frame but leaves both clocks running.
    if (!IsVisible()) {
        if (m_zoomed.IsValid())
            m_zoomed->SetVisible(false);
        for (auto& box : m_boxes)
            if (box.IsValid())
                box->SetVisible(false);
        return;
    }
    const int32_t z = m_zoomClock.GetState();
    const int32_t t = m_zoomClock.Get();
    IGInput* input = VeskIfSingleton<IGInput>::Get(INSTID_Input);
    const POINT* mouse = input != nullptr ? input->GetMousePosition() : nullptr;
    const bool over = mouse != nullptr && HitTest(mouse);
    if (over) {
        // Entering flips the hover state to 0 and restarts it. A fade-in starts only after more
        // than 700 ms over a hidden view. Fade-out starts only from Shown, so a fade-in already
        // running finishes first.
        if (m_hoverClock.GetState() == 1)
            m_hoverClock.Set(0, 0);
        else if (m_hoverClock.Get() > 700 && z == ZoomHidden)
            m_zoomClock.Set(0, ZoomFadingIn);
    } else {
        if (m_hoverClock.GetState() == 0)
            m_hoverClock.Set(0, 1);
        else if (m_hoverClock.Get() > 200 && z == ZoomShown)
            m_zoomClock.Set(0, ZoomFadingOut);
    }
    int32_t a = 0;
    bool visible = true;
    switch (z) {
    case ZoomFadingIn:
        if (t < 0) {
            a = 0;
        } else if (t >= 300) {
            a = 255;
        } else {
            const double d = double(t - 300);
            // Ease-out toward 255: at t = 150, d = -150 and d² / 90000 = 0.25, giving 255 * 0.75 =
            // 191.
            a = int32_t(255.0 * (1.0 - d * d / 90000.0));
        }
        // The switch needs t > 300, so at exactly 300 the state stays FadingIn for one more frame,
        // already at 255.
        if (t > 300)
            m_zoomClock.Set(0, ZoomShown);
        break;
    case ZoomShown:
        a = 255;
        break;
    case ZoomFadingOut:
        // Fades 255 to 0 over 200 ms, then the state becomes Hidden once t passes 200.
        a = EaseValue(1, 200, t, 255, 0);
        if (t > 200)
            m_zoomClock.Set(0, ZoomHidden);
        break;
    default:
        visible = false;
        break;
    }
    // Clamped before narrowing to uint8_t so no value wraps.
    SetZoomLook(uint8_t(a < 0 ? 0 : a > 255 ? 255 : a), visible);
}

void ThumbSprite::OnDetach()
{
    VeskSpriteBg::OnDetach();
    // Both clocks are reset so that, on reattach, the hover starts from "away" with the view
    // hidden.
    m_zoomClock.Set(0, ZoomHidden);
    m_hoverClock.Set(0, 1);
    SetZoomLook(0, false);
}
