// VeskRootJob: the root of a job tree and the frame composer. One call of
// UpdateFrame walks the tree (every job executes once), updates the sprite
// states and marks dirty areas, dispatches focus and input, and draws every
// drawable once per dirty rectangle of its layer. The display owns the main
// root job and presents GetPresentRects; the sound device keeps a private
// one without draw target or input devices (then a frame is only the walk).
#pragma once

#include <cstdint>
#include <vector>

#include "kernel/VeskJob.h"
#include "kernel/ref_ptr.h"
#include "platform/Win32Types.h"

struct IGDrawTarget;
struct IGInput;
struct IGMouse;
struct IGMultiRects;
struct SpriteState;
class VeskSpriteJob;

// Makes the root job's rectangle lists (count 0) instead of VeskMultiRects;
// for tests that watch the lists. Null goes back to VeskMultiRects.
using MultiRectsMaker = IGMultiRects* (*)();
void SetMultiRectsMaker(MultiRectsMaker maker);

class VeskRootJob : public VeskJob {
public:
    VeskRootJob();
    // Detaches every child (with notifications) before the members go.
    ~VeskRootJob() override;

    VeskRootJob* GetRoot() override { return this; }
    // A root job cannot be given a parent: 0x80004005.
    HRESULT SetParent(VeskJob* parent, int32_t priority) override;
    void OnAttach() override {}
    void Run() override {}
    void OnDetach() override {}

    virtual HRESULT SetDrawEnabled(bool enabled);
    virtual bool IsDrawEnabled();
    // One frame: collection, state pass, input pass, drawing pass. 0.
    virtual HRESULT UpdateFrame();
    // Makes the draw target of that size and the rectangle lists. 0.
    virtual HRESULT Init(const SIZE* size);
    virtual const SIZE* GetSize();
    virtual HRESULT SetDrawTarget(IGDrawTarget* target, bool clearDirty);
    virtual IGDrawTarget* GetDrawTarget();
    virtual HRESULT SetInputDevices(IGMouse* mouse, IGInput* input);
    // Fills each output that is available, counted for the caller.
    virtual HRESULT GetInputDevices(IGMouse** mouse, IGInput** input);
    virtual HRESULT DetachAll();
    // Where the frame is shown in the client area, and the logical space;
    // passed on to the mouse.
    virtual HRESULT SetRects(const RECT* shown, const RECT* logical);
    virtual HRESULT GetRects(RECT* shown, RECT* logical);
    virtual VeskJob* GetFocus();
    // The focus as the keys the scene reads for itself (the page's advance
    // and skips) see it. A focus without a navigation record is passed no
    // input (only the pointer's hover gives it one), so it holds no key:
    // null then, and the keys act as if nothing had the focus. While a
    // mouse button or the wheel is part of the frame it is the focus: a
    // click or a turn on a hovered button is the button's.
    VeskJob* GetKeyFocus();
    virtual HRESULT SetFocus(VeskJob* job);
    virtual HRESULT SetFocusScope(VeskJob* job);
    virtual VeskJob* GetFocusScope();
    virtual HRESULT SetCapture(VeskJob* job);
    virtual VeskJob* GetCapture();
    // The target of the last layer collected so far, else the root's.
    virtual IGDrawTarget* GetCurrentDrawTarget();
    // The rectangles to present this frame (not counted).
    virtual IGMultiRects* GetPresentRects();

    // For tests: this frame's collection.
    size_t DrawListSizeForTesting() const { return m_drawList.size(); }
    size_t LayerCountForTesting() const { return m_layers.size(); }

private:
    struct Entry {
        VeskJob* job;
        uint32_t flags;
    };
    // A layer names its drawables by index into the draw list, so the list
    // may grow without leaving the layer pointing into freed memory.
    struct DrawLayer {
        VeskJob* owner = nullptr;
        ptrdiff_t first = -1;
        ptrdiff_t last = -1;
        bool covered = false;
        ref_ptr<IGDrawTarget> target;
    };

    void Collect(VeskJob* job);
    void StatePass();
    void InputPass();
    void DrawPass();
    bool InScope(VeskJob* job);
    // A keyboard-focus candidate: no UI flags, a navigation record, in scope.
    bool Navigable(VeskJob* job, const SpriteState* state);
    VeskJob* SearchDirection(VeskSpriteJob* from, int direction);
    VeskJob* FirstFocusable();
    // The input target of this frame at that address, or null.
    VeskJob* InputTargetAt(intptr_t address);

    std::vector<Entry> m_drawList;
    std::vector<Entry> m_inputTargets;
    std::vector<DrawLayer> m_layers;
    std::vector<DrawLayer> m_previousLayers;
    std::vector<DrawLayer> m_expiringLayers; // empty between frames
    ref_ptr<IGMultiRects> m_presentRects;
    ref_ptr<IGMultiRects> m_frameRects;
    ref_ptr<IGMultiRects> m_previousFrameRects;
    bool m_drawEnabled = true;
    ref_ptr<IGDrawTarget> m_drawTarget;
    ref_ptr<IGInput> m_input;
    ref_ptr<IGMouse> m_mouse;
    VeskJob* m_focus = nullptr;
    VeskJob* m_focusScope = nullptr;
    VeskJob* m_capture = nullptr;
    // The input target the pointer moved onto while a capture kept the
    // focus elsewhere; compared only with this frame's targets.
    VeskJob* m_refusedHover = nullptr;
    bool m_clearDirty = true;
    RECT m_shownRect{0, 0, 0, 0};
    RECT m_logicalRect{0, 0, 0, 0};
    ref_ptr<IGCallbackProc_v1<VeskJob*>> m_collectVisitor;
};
