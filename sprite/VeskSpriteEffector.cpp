// The sprite effector's job flags, layer hooks and dirty-list rules.
#include "sprite/VeskSpriteEffector.h"

#include "graphics/IGMultiRects.h"
#include "kernel/IGInterfaceMng.h"
#include "kernel/VeskClassGuids.h"
#include "kernel/VeskRootJob.h"

// Copies the output image at 0,0 at full opacity over area. Nothing is drawn when either image is
// null.
void innerSpriteEffectorDefaultPlugin::Draw(IGBg* destination, const RECT* area, IGBg* output)
{
    if (destination != nullptr && output != nullptr)
        destination->Blt(output, 0, 0, 255, nullptr, nullptr, area, BltNormal);
}

VeskSpriteEffector::VeskSpriteEffector()
{
    // The own state starts visible and updated. Every effector starts with the default plug-in, so
    // m_plugin stays valid unless SetPlugin is given null.
    m_state.visible = 1;
    m_state.updated = 1;
    m_plugin = ref_ptr<IGEffectorPlugin>(new innerSpriteEffectorDefaultPlugin());
}

VeskSpriteEffector::~VeskSpriteEffector() = default;

uint32_t VeskSpriteEffector::GetFlags()
{
    // The request is read and cleared before the early return, so it is used up even while the
    // effector is disabled.
    const bool refresh = m_refresh;
    m_refresh = false;
    // Without an own target (the root job had no screen size when the
    // effector joined) there is no layer to open.
    if (!m_enabled || !m_ownTarget.IsValid())
        return JobDrawable;
    // Held with a refresh pending, one call answers 0x100009 and the next answers 0x10000D.
    uint32_t flags = (m_hold && !refresh) ? 0x10000D : 0x100009;
    if (m_plugin.IsValid() && (m_plugin->GetFlags() & EffectorDraws))
        flags |= JobDraws;
    return flags;
}

void VeskSpriteEffector::OnAttach()
{
    // The own target is made only once, and only when the root job reports a positive size. If
    // creating or initialising it fails, there is no own target, and GetFlags keeps answering
    // JobDrawable.
    if (!m_ownTarget.IsValid()) {
        VeskRootJob* root = GetRoot();
        const SIZE* size = root != nullptr ? root->GetSize() : nullptr;
        if (size != nullptr && size->cx > 0 && size->cy > 0) {
            ref_ptr<IGDrawTarget> target;
            if (SUCCEEDED(CreateInstance(CLSID_VeskDrawTarget2D, &target)) && target.IsValid() &&
                SUCCEEDED(target->Init(size)))
                SetOwnTarget(target.Get());
        }
    }
    if (m_plugin.IsValid())
        m_plugin->Attach(this);
    // Resetting the counter lets the first-frame dirty rule in Invalidate apply again after each
    // attach.
    m_frameCounter = 0;
}

void VeskSpriteEffector::Run()
{
    // When the plug-in's Update returns false, the effector detaches itself. A disabled effector
    // never calls Update.
    if (m_enabled && m_plugin.IsValid() && !m_plugin->Update(OutputImage()))
        Detach();
}

void VeskSpriteEffector::OnDetach()
{
    if (m_plugin.IsValid())
        m_plugin->Detach();
}

void VeskSpriteEffector::BeginDraw()
{
    if (m_plugin.IsValid())
        m_plugin->BeginDraw(m_ownTarget.IsValid() ? m_ownTarget->GetImage() : nullptr, OutputImage());
}

void VeskSpriteEffector::Draw(IGBg* image, const SpriteState*, const RECT* area)
{
    if (m_plugin.IsValid())
        m_plugin->Draw(image, area, OutputImage());
}

void VeskSpriteEffector::Invalidate(IGMultiRects* region)
{
    if (!m_plugin.IsValid() || !m_ownTarget.IsValid())
        return;
    const int32_t f = m_plugin->GetFlags();
    IGMultiRects* own = m_ownTarget->GetMultiRects();
    // EndDraw increments m_frameCounter. So on frame 0 the own region gets AddRect(nullptr), on
    // frame 1 it is cleared, and later frames add nothing here.
    if (f & EffectorFirstFrameDirty) {
        if (m_frameCounter == 0)
            own->AddRect(nullptr);
        else if (m_frameCounter == 1)
            own->Clear();
    }
    if (f & EffectorAllDirty)
        own->AddRect(nullptr);
    if ((f & EffectorAddRegion) && region != nullptr)
        own->AddRects(region);
}

void VeskSpriteEffector::ResetOwnRegion()
{
    if (!m_ownTarget.IsValid())
        return;
    // A plug-in with EffectorKeepDirty keeps its own region after EndLayer. Otherwise the region
    // is emptied each time.
    if (m_plugin.IsValid() && (m_plugin->GetFlags() & EffectorKeepDirty))
        return;
    m_ownTarget->GetMultiRects()->Clear();
}

void VeskSpriteEffector::SetOwnTarget(IGDrawTarget* target)
{
    // Position and origin are reset to zero and alpha to 255. Width and height come from the
    // target image, and stay 0 by 0 with a null target or no image.
    if (target != m_ownTarget.Get())
        m_ownTarget = ref_ptr<IGDrawTarget>(target);
    m_state.target = target;
    m_state.position = VeskVector3();
    m_state.origin = VeskVector3();
    m_state.alpha = 255;
    m_size = {0, 0};
    if (target != nullptr && target->GetImage() != nullptr)
        target->GetImage()->GetSize(&m_size.cx, &m_size.cy);
    m_state.width = m_size.cx;
    m_state.height = m_size.cy;
}

HRESULT VeskSpriteEffector::GetSize(int* width, int* height)
{
    if (width != nullptr)
        *width = m_size.cx;
    if (height != nullptr)
        *height = m_size.cy;
    return S_OK;
}

void VeskSpriteEffector::SetHold(bool hold)
{
    // Only the change from not held to held requests a refresh. Setting hold again while already
    // held does not.
    if (hold && !m_hold)
        m_refresh = true;
    m_hold = hold;
}

IGBg* VeskSpriteEffector::OutputImage()
{
    return m_outputTarget.IsValid() ? m_outputTarget->GetImage() : nullptr;
}
