// IGEffectorPlugin: decides how a sprite effector's layer reaches the
// screen. The effector calls it from the frame pump: Attach/Detach when it
// joins or leaves the job tree, Update in its per-frame body with the image
// of the layer below (false ends the effect), BeginDraw before it draws,
// Draw once per dirty area of its own layer. Implemented by the default
// plug-in, the scene fader's plug-in and the director's distortion effect.
#pragma once

#include <cstdint>

#include "graphics/IGBg.h"

class VeskSpriteEffector;

// Flag bits read by the effector.
enum : int32_t {
    EffectorDraws = 0x0001,          // the effector reports job flag 2 (content)
    EffectorAllDirty = 0x1000,       // own layer fully dirty every frame
    EffectorKeepDirty = 0x2000,      // own layer's dirty list kept between frames
    EffectorAddRegion = 0x4000,      // the given region added to the own layer
    EffectorFirstFrameDirty = 0x8000 // fully dirty on the first frame, cleared on the second
};

struct IGEffectorPlugin : IUnknown {
    virtual int32_t GetFlags() = 0;
    // The effector is not counted by the plug-in.
    virtual void Attach(VeskSpriteEffector* effector) = 0;
    virtual void Detach() = 0;
    virtual bool Update(IGBg* output) = 0;
    virtual void BeginDraw(IGBg* own, IGBg* output) = 0;
    virtual void Draw(IGBg* destination, const RECT* area, IGBg* output) = 0;
    virtual ~IGEffectorPlugin() = default;
};
