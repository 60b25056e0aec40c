// Scene transitions. The caller freezes the screen (IGSceneFader::Init),
// rebuilds its scene underneath, starts a transition plug-in for a number
// of milliseconds (Start) and pumps frames until IsFading turns false. The
// display owns the fader (IGDisplay::GetSceneFader): it makes one through
// the fader's class GUID and hands it itself (SetDisplay). The director
// supplies the transition plug-ins (cross-fade, rule wipe, raster, ...).
#pragma once

#include <cstdint>

#include "graphics/IGBg.h"

struct IGDisplay;

// One transition, driven frame by frame by the fader.
struct IGFaderPlugin : IUnknown {
    // The effector flags the transition wants (IGEffectorPlugin::GetFlags).
    virtual int32_t GetCaps() = 0;
    // First frame: the old picture is known.
    virtual HRESULT Begin(int32_t ms, IGBg* oldPicture) = 0;
    // Third frame: old and new pictures; the transition draws from now on.
    virtual HRESULT BeginEx(int32_t ms, IGBg* oldPicture, IGBg* newPicture) = 0;
    virtual HRESULT Update(int32_t ms, int32_t elapsed, IGBg* newPicture) = 0;
    virtual HRESULT End() = 0;
    virtual HRESULT Draw(IGBg* destination, const RECT* area, IGBg* newPicture) = 0;
    virtual ~IGFaderPlugin() = default;
};

struct IGSceneFader : IUnknown {
    // Freezes the picture: 0 without the display's root job; non-zero when
    // a frozen or fading effect is still on; else the root job's answer.
    virtual HRESULT Init() = 0;
    // Starts the transition (counted) for ms milliseconds (negative: 0);
    // a null transition stops the fader.
    virtual void Start(IGFaderPlugin* transition, int32_t ms) = 0;
    virtual HRESULT Stop() = 0;
    // Between Init and Start.
    virtual bool IsInitialized() = 0;
    virtual bool IsFading() = 0;
    // The display the fader works for (not counted: the display owns the
    // fader); its root job is where the effector goes.
    virtual void SetDisplay(IGDisplay* display) = 0;
    virtual ~IGSceneFader() = default;
};
