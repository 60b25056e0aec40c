// The glyph sprite.
#include "sprite/VeskTextSpriteContainer.h"

#include "sprite/VeskSpriteBg.h"
#include "sprite/VeskTextSprite.h"

VeskTextSpriteContainer::VeskTextSpriteContainer(VeskTextSprite* owner) : m_owner(owner) {}

VeskTextSpriteContainer::~VeskTextSpriteContainer() = default;

void VeskTextSpriteContainer::OnAttach()
{
    VeskSprite::OnAttach();
    SetPosition(m_rect.left, m_rect.top, 0);
}

void VeskTextSpriteContainer::Realize()
{
    // Needs both a record and an owner; DropGlyphSprite clears the record, so a dropped sprite
    // makes nothing.
    if (m_mainSprite.IsValid() || !m_record || !m_owner)
        return;
    RECT cell = {0, 0, 0, 0};
    ref_ptr<IGBg> image;
    m_owner->RealizeBg(m_record, 0, image.ReleaseAndGetAddressOf(), &cell, nullptr);
    // The main sprite is made even when RealizeBg gave no image.
    m_mainSprite = CreateSpriteBg();
    if (!m_mainSprite.IsValid())
        return;
    m_mainImage = image;
    m_mainSprite->SetBg(image.Get());
    // The image sprites are children of the text sprite, not of this one, with the main image's
    // priority one above the second's.
    m_owner->AddChild(m_mainSprite.Get(), GetPriority() + 2);
    m_mainSprite->SetOrigin(cell.left, cell.top);

    ref_ptr<IGBg> second;
    RECT secondCell = {0, 0, 0, 0};
    // A second layer exists only when RealizeBg succeeds for it and returns an image.
    if (SUCCEEDED(m_owner->RealizeBg(m_record, 1, second.ReleaseAndGetAddressOf(), &secondCell, nullptr)) &&
        second.IsValid()) {
        m_secondSprite = CreateSpriteBg();
        if (m_secondSprite.IsValid()) {
            m_secondImage = second;
            m_secondSprite->SetBg(second.Get());
            m_owner->AddChild(m_secondSprite.Get(), GetPriority() + 1);
            m_secondSprite->SetOrigin(secondCell.left, secondCell.top);
        }
    }
}

void VeskTextSpriteContainer::Unrealize()
{
    if (m_mainSprite.IsValid())
        m_mainSprite->Detach();
    if (m_secondSprite.IsValid())
        m_secondSprite->Detach();
    m_mainSprite = ref_ptr<VeskSpriteBg>();
    m_mainImage = ref_ptr<IGBg>();
    m_secondSprite = ref_ptr<VeskSpriteBg>();
    m_secondImage = ref_ptr<IGBg>();
}

void VeskTextSpriteContainer::Run()
{
    Realize();
    // An effector takes over the update and gets the alpha as progress from 0 to 1, so alpha 128
    // gives about 0.5.
    if (m_record && m_record->attribute.IsValid() && m_record->attribute->effector.IsValid()) {
        m_record->attribute->effector->Apply(this, float(m_alpha) / 255.0f);
        return;
    }
    // Otherwise each frame copies this sprite's rectangle corner, alpha and visibility to both
    // image sprites.
    for (VeskSpriteBg* sprite : {m_mainSprite.Get(), m_secondSprite.Get()}) {
        if (!sprite)
            continue;
        sprite->SetPosition(m_rect.left, m_rect.top, 0);
        sprite->SetAlpha(m_alpha);
        sprite->SetVisible(IsVisible());
    }
}
