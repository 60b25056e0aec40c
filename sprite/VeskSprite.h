// VeskSprite: the job that has a place on the screen. It keeps what its
// owner set (the local state), turns it once per frame into a screen-space
// state with what it inherits from its parent (UpdateState, called by the
// root job), reports whether the drawn result changed, and answers hit
// tests and point mappings on that state. A plain sprite draws nothing;
// the image sprite, the box, the text sprites and the effectors do.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "graphics/SpriteState.h"
#include "kernel/VeskSpriteJob.h"
#include "sprite/VeskSpriteMatrix.h"

// What a sprite takes over from its parent's current state.
enum SpriteInherit : int32_t {
    InheritVisible = 0x01,
    InheritPosition = 0x02,
    InheritAlpha = 0x04,
    InheritMatrix = 0x08,
    InheritClip = 0x10,
};

// How ResolvePivot places the pivot in the local size; the lowest set bit
// of each axis group wins, none of them takes the explicit pivot's value.
enum SpritePivot : int32_t {
    PivotLeft = 0x01,
    PivotCentreX = 0x02,
    PivotRight = 0x04,
    PivotTop = 0x10,
    PivotCentreY = 0x20,
    PivotBottom = 0x40,
};

class VeskSprite : public VeskSpriteJob {
public:
    VeskSprite();
    ~VeskSprite() override = default;

    virtual HRESULT SetVisible(bool visible);
    virtual bool IsVisible();
    virtual HRESULT SetPosition(const VeskVector3& position);
    virtual HRESULT SetPosition(int x, int y, int z);
    virtual const VeskVector3* GetPosition();
    virtual HRESULT SetOrigin(const VeskVector3& origin);
    virtual HRESULT SetOrigin(int x, int y);
    virtual const VeskVector3* GetOrigin();
    virtual HRESULT GetOrigin(int* x, int* y);
    virtual HRESULT SetSize(int width, int height);
    virtual HRESULT SetSize(const SIZE& size);
    virtual HRESULT GetSize(int* width, int* height);
    const SIZE* GetSize() override;
    virtual HRESULT SetAlpha(uint8_t alpha);
    virtual uint8_t GetAlpha();
    // Copies the 16 floats and sets the matrix flag; null clears the flag.
    virtual HRESULT SetMatrix(const float* matrix);
    virtual const float* GetMatrix();
    // Copies the rectangle (relative to the parent's reference point) and
    // sets the clip flag; null clears it.
    virtual HRESULT SetClipRect(const RECT* clip);
    virtual const RECT* GetClipRect();
    virtual HRESULT SetInheritFlags(int flags);
    virtual int GetInheritFlags();
    // On the current state: inside the clip, and inside the area (from the
    // position without a matrix, the transformed corners with one). A
    // sprite whose corners span no area is never hit.
    bool HitTest(const POINT* point) override;
    // A screen point in the sprite's space, relative to its origin point.
    virtual VeskVector3* ScreenToLocal(VeskVector3* out, const VeskVector3& point);
    // The next update reports a change (the argument is not used).
    using VeskSpriteJob::Invalidate;
    virtual HRESULT Invalidate(int unused);
    virtual HRESULT SetPivot(const VeskVector3& pivot);
    virtual HRESULT SetPivot(float x, float y, float z);
    virtual HRESULT SetPivot(int x, int y, int z);
    virtual HRESULT SetPivotMode(int mode);
    virtual const VeskVector3* ResolvePivot();
    virtual HRESULT GetPivot(int* x, int* y, int* z);
    virtual HRESULT GetPivot(int* x, int* y);
    void BeginDraw() override {}
    void Draw(IGBg* /*image*/, const SpriteState* /*state*/, const RECT* /*area*/) override {}
    void EndDraw() override {}
    bool UpdateState(const SpriteState* parent, IGDrawTarget* target) override;
    const SpriteState* GetState() override { return &m_current; }
    // The visibility, position and clip that the next UpdateState is to
    // give this sprite, worked out from its local state and those of its
    // drawable ancestors as they stand now (what is set later in the frame
    // is not seen). False when a transform matrix takes part.
    virtual bool PredictState(SpriteState* out);
    const SpriteState* GetPrevState() override { return &m_previous; }
    // While shown in a root's tree: marks the current area dirty on its
    // target; with reset, the current and previous states go back to the
    // reset values (the next appearance counts as a change).
    void Erase(bool reset) override;

    // A sprite has no per-frame body and nothing to do on leaving the tree
    // of its own; subclasses fill these.
    void Run() override {}
    void OnDetach() override {}

    // The transform builder: SetScale sets its scale; ResetTransform (true)
    // replaces it by a default one.
    virtual HRESULT SetScale(float x, float y);
    virtual HRESULT ResetTransform(bool reset);
    VeskSpriteMatrix* GetTransform() { return &m_transform; }

    // The local state (what the owner set), for subclasses and tests.
    const SpriteState* GetLocalState() const { return &m_local; }

protected:
    SpriteState m_local;

private:
    VeskSpriteMatrix m_transform;
    int32_t m_inheritFlags = -1;
    SpriteState m_current;
    SpriteState m_previous;
    VeskVector3 m_resolvedPivot;
    SIZE m_sizeOut{0, 0};
};
