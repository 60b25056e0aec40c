#include "sprite/VeskBasicButton.h"

#include <string>

VeskBasicButton::VeskBasicButton(VeskSpriteParts* look, int type, bool fireOnRelease)
    : VeskUIButton(type, fireOnRelease)
{
    if (look != nullptr)
        SetLook(look);
}

HRESULT VeskBasicButton::SetLook(VeskSpriteParts* look)
{
    // The new reference first: detaching the old look may free it, and it
    // may be the same object.
    ref_ptr<VeskSpriteParts> incoming(look);
    if (incoming.IsValid() && incoming.Get() == m_look.Get()) {
        // The look held: it stays the child it is (a queued detach would
        // take it away after the re-adding).
        m_look->SetStates("off");
        SetSize(*m_look->GetSize());
        return S_OK;
    }
    if (m_look.IsValid()) {
        ref_ptr<VeskSpriteParts> old = m_look;
        m_look.Release();
        if (old->HasParent())
            old->Detach();
    }
    if (!incoming.IsValid())
        return S_OK;
    m_look = incoming;
    m_look->SetStates("off");
    AddChild(m_look.Get(), 0);
    SetSize(*m_look->GetSize());
    return S_OK;
}

VeskSpriteParts* VeskBasicButton::GetLook()
{
    return m_look.Get();
}

void VeskBasicButton::UpdateLook()
{
    if (!m_look.IsValid())
        return;
    const int32_t events = GetEvents();
    std::string names = (events & (ButtonEventOn | ButtonEventPressed)) ? "on" : "off";
    if (events & ButtonEventDisabled)
        names += "|disable";
    else if (events & ButtonEventFocused)
        names += "|focus";
    m_look->SetStates(names.c_str());
}
