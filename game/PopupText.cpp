/*
 * Builds the popup text style and renders a popup string through a text sprite into a picture.
 */
#include "game/PopupText.h"

#include "game/GameFontSets.h"
#include "kernel/VeskInstanceGuids.h"
#include "sprite/VeskTextSprite.h"

TextStyleDesc PopupTextStyle()
{
    TextStyleDesc style;
    style.bodySet = GUID_PopupTextSet;
    style.rubySet = GUID_DefaultRubyFontSet;
    style.fixedPitch = 0;
    style.lineGap = 10;
    return style;
}

ref_ptr<IGBg> RenderPopupText(const std::string& text)
{
    ref_ptr<VeskTextSprite> sprite(new VeskTextSprite());
    sprite->SetTextStyle(PopupTextStyle());
    sprite->SetMargins(5, 5, 5, 5);
    sprite->SetAutoSize(true, true);
    sprite->SetText(text.c_str());
    sprite->Layout();
    IGBg* rendered = nullptr;
    ref_ptr<IGBg> image;
    // A failed render or a null picture leaves image empty, which the caller gets as null.
    if (SUCCEEDED(sprite->RenderToImage(&rendered)) && rendered != nullptr) {
        image = ref_ptr<IGBg>(rendered);
        rendered->Release();
    }
    return image;
}
