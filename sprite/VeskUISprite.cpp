/*
 * Gives every UI sprite its shared behaviour. Focus is held by the root job, not by the sprite.
 * Disabled and locked are bits in m_local.uiFlags, which OnInput receives. Tip text and the user
 * object are handed out only up to the sprite's level.
 */
#include "sprite/VeskUISprite.h"

#include "kernel/VeskRootJob.h"

VeskUISprite::VeskUISprite()
{
    // Marked drawable and as an input target.
    SetFlags(JobDrawable | JobInputTarget);
}

VeskUISprite::~VeskUISprite() = default;

HRESULT VeskUISprite::SetFocus()
{
    if (VeskRootJob* root = GetRoot())
        root->SetFocus(this);
    return S_OK;
}

HRESULT VeskUISprite::KillFocus()
{
    VeskRootJob* root = GetRoot();
    if (root != nullptr && root->GetFocus() == this)
        root->SetFocus(nullptr);
    return S_OK;
}

bool VeskUISprite::HasFocus()
{
    VeskRootJob* root = GetRoot();
    return root != nullptr && root->GetFocus() == this;
}

HRESULT VeskUISprite::SetEnabled(bool enabled)
{
    if (enabled)
        m_local.uiFlags &= ~UIDisabled;
    else
        m_local.uiFlags |= UIDisabled;
    return S_OK;
}

bool VeskUISprite::IsEnabled()
{
    return (m_local.uiFlags & UIDisabled) == 0;
}

HRESULT VeskUISprite::SetInputLock(bool locked)
{
    if (locked)
        m_local.uiFlags |= UIInputLocked;
    else
        m_local.uiFlags &= ~UIInputLocked;
    return S_OK;
}

bool VeskUISprite::IsInputLocked()
{
    return (m_local.uiFlags & UIInputLocked) != 0;
}

HRESULT VeskUISprite::SetNavigation(const UINavigation* navigation)
{
    if (navigation == nullptr) {
        m_navigation = nullptr;
        return S_OK;
    }
    // The record is copied, so the caller's struct need not outlive the call. A null argument
    // clears the navigation.
    m_record = *navigation;
    m_navigation = &m_record;
    return S_OK;
}

UINavigation* VeskUISprite::GetNavigation()
{
    return m_navigation;
}

std::string* VeskUISprite::GetTipText(int level)
{
    // Null when no tip is set or the asked level is above m_level. Otherwise it points at the
    // stored string.
    if (!m_tipFlag || level > m_level)
        return nullptr;
    return &m_tip;
}

HRESULT VeskUISprite::SetTipText(const char* text)
{
    if (text == nullptr) {
        m_tipFlag = 0;
        m_tip.clear();
        return S_OK;
    }
    m_tipFlag = 1;
    m_tip = text;
    return S_OK;
}

IUnknown* VeskUISprite::GetUserObject(int level)
{
    // Same level gate as the tip text, but with no flag: an object left unset gives null.
    return level <= m_level ? m_user.Get() : nullptr;
}

HRESULT VeskUISprite::SetUserObject(IUnknown* object)
{
    m_user = ref_ptr<IUnknown>(object);
    return S_OK;
}

HRESULT VeskUISprite::SetLevel(int level)
{
    m_level = level;
    return S_OK;
}

int VeskUISprite::GetLevel()
{
    return m_level;
}

bool VeskUISprite::OnInput(int32_t, IGMouse*, IGInput*)
{
    // The base consumes no input.
    return false;
}

void VeskUISprite::Erase(bool reset)
{
    // With reset, the focus is dropped first so the root does not keep focusing the erased sprite.
    if (reset && HasFocus())
        KillFocus();
    VeskSprite::Erase(reset);
}
