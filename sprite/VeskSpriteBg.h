// VeskSpriteBg: the image sprite. Shows a rectangle of a picture, chosen
// directly, by pattern number or by layer name (the picture's info), scaled
// to the sprite's size or drawn through its transform. Nearly every picture
// on every screen is one. Made by CLSID_VeskSpriteBg; job flags 3.
#pragma once

#include <cstdint>

#include "graphics/IGBg.h"
#include "kernel/ref_ptr.h"
#include "sprite/IGImage.h"
#include "sprite/VeskSprite.h"
#include "storage/IGCDBNode.h"

class VeskSpriteBg : public VeskSprite {
public:
    VeskSpriteBg();
    ~VeskSpriteBg() override;

    // Take the image (null releases the image and the image source and
    // changes nothing else), then choose what to show.
    virtual HRESULT SetBg(IGBg* image, const char* layer, int index);
    virtual HRESULT SetBg(IGBg* image, const RECT* source);
    virtual HRESULT SetBg(IGBg* image);
    // 0x80004005 without image.
    virtual HRESULT GetBg(ref_ptr<IGBg>* out, RECT* source);
    // The rectangle of a layer entry; an unknown entry shows nothing.
    virtual HRESULT SetLayer(const char* name, int index);
    // Null: the whole image. Sets the sprite's size (through SetSize).
    virtual HRESULT SetSourceRect(const RECT* source);
    // The rectangle of a pattern (clamped to the last); a negative number
    // changes nothing.
    virtual HRESULT SetPattern(int index);
    virtual HRESULT GetSourceRect(RECT* out);
    virtual HRESULT SetImageSource(IGImage* source);
    virtual IGImage* GetImageSource();
    virtual HRESULT SetBlendMode(int mode);
    virtual int GetBlendMode();
    virtual HRESULT SetHitFlag(bool flag);
    virtual bool GetHitFlag();

    bool HitTest(const POINT* point) override;
    void Draw(IGBg* image, const SpriteState* state, const RECT* area) override;
    bool UpdateState(const SpriteState* parent, IGDrawTarget* target) override;

private:
    void TakeImage(IGBg* image);
    void DropImage();
    IGCDBNode* Info();

    ref_ptr<IGImage> m_imageSource;
    ref_ptr<IGBg> m_drawnImage;
    RECT m_drawnSource{0, 0, 0, 0};
    int32_t m_drawnBlendMode = 0;
    ref_ptr<IGBg> m_image;
    RECT m_source{0, 0, 0, 0};
    int32_t m_blendMode = 0;
    uint8_t m_hitFlag = 0;
    ref_ptr<IGCDBNode> m_info;
};

// Whether four corners (top-left, top-right, bottom-left, bottom-right)
// form an upright rectangle.
bool CornersUpright(const VeskVector3* c);
// The part of area inside the state's clip; false when nothing is left.
bool SpriteDrawClip(const SpriteState* state, const RECT* area, RECT* out);

// The rows of the engine factory table for the image sprite, the box, the
// sprite effector and the display's scene fader.
void AddSpriteFactoryRows();
// A new image sprite by its class GUID (empty when none can be made).
ref_ptr<VeskSpriteBg> CreateSpriteBg();
