// VeskTextSpriteContainer: the glyph sprite of one character of a text
// sprite. It fetches the glyph's styled images from its text sprite when it
// first runs (Realize) and shows them as image sprites, children of the text
// sprite, that follow its rectangle, alpha and visibility.
#pragma once

#include "graphics/IGBg.h"
#include "kernel/ref_ptr.h"
#include "sprite/VeskSprite.h"
#include "sprite/VeskTextAttrib.h"

class VeskSpriteBg;
class VeskTextSprite;

class VeskTextSpriteContainer : public VeskSprite {
public:
    explicit VeskTextSpriteContainer(VeskTextSprite* owner);
    ~VeskTextSpriteContainer() override;

    void OnAttach() override;
    void Run() override;

    void SetGlyph(GlyphRecord* record) { m_record = record; }
    GlyphRecord* GetGlyph() const { return m_record; }
    void SetRect(const RECT& rect) { m_rect = rect; }
    const RECT& GetRect() const { return m_rect; }
    void SetGlyphAlpha(uint8_t alpha) { m_alpha = alpha; }
    uint8_t GetGlyphAlpha() const { return m_alpha; }

    // Makes the image sprites (nothing when they exist).
    void Realize();
    // Detaches the image sprites and lets the images go.
    void Unrealize();
    bool IsRealized() const { return m_mainSprite.IsValid(); }
    IGBg* GetMainImage() const { return m_mainImage.Get(); }
    IGBg* GetSecondImage() const { return m_secondImage.Get(); }
    VeskSpriteBg* GetMainSprite() const { return m_mainSprite.Get(); }
    VeskSpriteBg* GetSecondSprite() const { return m_secondSprite.Get(); }

private:
    uint8_t m_alpha = 0;
    RECT m_rect = {0, 0, 0, 0};
    GlyphRecord* m_record = nullptr;
    ref_ptr<VeskSpriteBg> m_mainSprite;
    ref_ptr<IGBg> m_mainImage;
    ref_ptr<VeskSpriteBg> m_secondSprite;
    ref_ptr<IGBg> m_secondImage;
    VeskTextSprite* m_owner;
};
