// VeskUISprite: the sprite that takes part in input. It can hold the root's
// focus, be disabled or input-locked (bits 1 and 0 of its state's UI flags,
// inherited by children whose own flags are 0), carry a keyboard
// navigation record, a tip text and a user object, and receives one input
// step per frame from the root job. Job flags 0x1001.
#pragma once

#include <cstdint>
#include <string>

#include "kernel/ref_ptr.h"
#include "sprite/VeskSprite.h"

enum : int32_t {
    UIInputLocked = 0x1,
    UIDisabled = 0x2,
};

class VeskUISprite : public VeskSprite {
public:
    VeskUISprite();
    ~VeskUISprite() override;

    // The root's focus to this sprite (refusals are ignored). 0.
    virtual HRESULT SetFocus();
    // Gives the focus up when this sprite holds it. 0.
    virtual HRESULT KillFocus();
    virtual bool HasFocus();
    virtual HRESULT SetEnabled(bool enabled);
    virtual bool IsEnabled();
    virtual HRESULT SetInputLock(bool locked);
    virtual bool IsInputLocked();
    // Copies the record and activates navigation; null deactivates. 0.
    virtual HRESULT SetNavigation(const UINavigation* navigation);
    UINavigation* GetNavigation() override;
    // The tip text when one is set and level is not above the sprite's.
    virtual std::string* GetTipText(int level);
    virtual HRESULT SetTipText(const char* text);
    virtual IUnknown* GetUserObject(int level);
    virtual HRESULT SetUserObject(IUnknown* object);
    virtual HRESULT SetLevel(int level);
    virtual int GetLevel();
    // One input step; false here.
    bool OnInput(int32_t uiFlags, IGMouse* mouse, IGInput* input) override;
    void OnSetFocus() override {}
    void OnKillFocus() override {}
    // Gives up the focus first when resetting.
    void Erase(bool reset) override;

private:
    UINavigation* m_navigation = nullptr;
    UINavigation m_record{-1, -1, -1, -1, 0};
    int32_t m_level = 0;
    uint8_t m_tipFlag = 0;
    std::string m_tip;
    ref_ptr<IUnknown> m_user;
};
