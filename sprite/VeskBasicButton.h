// VeskBasicButton: a button shown through a look (VeskSpriteParts) whose
// state names it writes after every input step: "on" or "off", followed by
// "|disable" or "|focus" where they apply.
#pragma once

#include "kernel/ref_ptr.h"
#include "sprite/VeskSpriteParts.h"
#include "sprite/VeskUIButton.h"

class VeskBasicButton : public VeskUIButton {
public:
    VeskBasicButton(VeskSpriteParts* look, int type, bool fireOnRelease);

    // Replaces the look (the old one is detached); null leaves none. The
    // new look starts at "off" and gives the button its size. 0.
    virtual HRESULT SetLook(VeskSpriteParts* look);
    virtual VeskSpriteParts* GetLook();
    void UpdateLook() override;

private:
    ref_ptr<VeskSpriteParts> m_look;
};
