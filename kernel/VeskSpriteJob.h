// VeskSpriteJob: what the job tree and the root job call on a drawable job
// (kind flag 0x1): its state, hit test and drawing; on an input target
// (0x1000): focus and input hooks; and on a job with its own draw target
// (0x100000 | 0x8): the layer hooks. The sprite classes derive from it; the
// defaults here are those of a job that has no such part.
#pragma once

#include <cstdint>

#include "kernel/SpriteState.h"
#include "kernel/VeskJob.h"

struct IGBg;
struct IGDrawTarget;
struct IGInput;
struct IGMouse;
struct IGMultiRects;

class VeskSpriteJob : public VeskJob {
public:
    // Drawable.
    virtual const SIZE* GetSize() = 0;
    // The point (logical coordinates) lies in the current state's area.
    virtual bool HitTest(const POINT* point) = 0;
    virtual void BeginDraw() {}
    // Draws into image, limited to area; once per dirty rectangle.
    virtual void Draw(IGBg* image, const SpriteState* state, const RECT* area) = 0;
    virtual void EndDraw() {}
    // previous := current; current := local with the parent's inherited
    // parts; answers whether the drawn result changed.
    virtual bool UpdateState(const SpriteState* parent, IGDrawTarget* target) = 0;
    virtual const SpriteState* GetState() = 0;
    virtual const SpriteState* GetPrevState() = 0;
    // Marks the current area dirty on its target; reset clears the states.
    virtual void Erase(bool reset) = 0;

    // Input target.
    virtual const UINavigation* GetNavigation() { return nullptr; }
    // One input step; true when the target took the input (the root job
    // does not read the answer).
    virtual bool OnInput(int32_t /*uiFlags*/, IGMouse* /*mouse*/, IGInput* /*input*/) { return false; }
    virtual void OnSetFocus() {}
    virtual void OnKillFocus() {}

    // Own draw target (a layer of its own).
    virtual IGDrawTarget* GetOwnTarget() { return nullptr; }
    virtual void SetParentTarget(IGDrawTarget* /*target*/) {}
    virtual void Invalidate(IGMultiRects* /*enclosing*/) {}
    virtual void EndLayer() {}
};
