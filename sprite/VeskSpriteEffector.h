// VeskSpriteEffector: a sprite that opens a drawing layer of its own.
// When the root job composes a frame it hands the effector the layer below
// as its output target; the effector and the jobs after it draw into the
// effector's own target, and the effector's own drawing, done by its
// plug-in, puts the layer below (transformed as the plug-in likes) at the
// bottom. The scene fader freezes and cross-fades the screen with one.
#pragma once

#include "graphics/IGDrawTarget.h"
#include "kernel/ref_ptr.h"
#include "sprite/IGEffectorPlugin.h"
#include "sprite/VeskSprite.h"

// The sprite part (position, alpha and the other local settings) is kept
// for the owner (the distortion effect reads its alpha); the root job sees
// the effector's own state, which covers its own layer.
class VeskSpriteEffector : public VeskSprite {
public:
    VeskSpriteEffector();
    ~VeskSpriteEffector() override;

    // 1 while not enabled or without an own target; else 0x100009, or
    // 0x10000D while held without a refresh request; plus 2 when the
    // plug-in draws. Reading clears the refresh request.
    uint32_t GetFlags() override;
    // Flags come from the effector's state: a request to set them is ignored.
    HRESULT SetFlags(uint32_t) override { return S_OK; }
    void OnAttach() override;
    void Run() override;
    void OnDetach() override;

    // Both forms answer the size of the own layer.
    const SIZE* GetSize() override { return &m_size; }
    HRESULT GetSize(int* width, int* height) override;
    bool HitTest(const POINT*) override { return false; }
    void BeginDraw() override;
    void Draw(IGBg* image, const SpriteState* state, const RECT* area) override;
    void EndDraw() override { ++m_frameCounter; }
    bool UpdateState(const SpriteState*, IGDrawTarget*) override { return false; }
    const SpriteState* GetState() override { return &m_state; }
    const SpriteState* GetPrevState() override { return &m_state; }
    bool PredictState(SpriteState* out) override
    {
        *out = m_state;
        return !m_state.matrixFlag;
    }
    void Erase(bool) override {}

    IGDrawTarget* GetOwnTarget() override { return m_ownTarget.Get(); }
    void SetParentTarget(IGDrawTarget* target) override { SetOutputTarget(target); }
    using VeskSprite::Invalidate;
    void Invalidate(IGMultiRects* region) override;
    void EndLayer() override { ResetOwnRegion(); }

    void SetOwnTarget(IGDrawTarget* target);
    void SetEnabled(bool enabled) { m_enabled = enabled; }
    bool IsEnabled() const { return m_enabled; }
    // Turning the hold on also requests a refresh.
    void SetHold(bool hold);
    void RequestRefresh() { m_refresh = true; }
    bool IsHeld() const { return m_hold; }
    void SetOutputTarget(IGDrawTarget* target) { m_outputTarget = ref_ptr<IGDrawTarget>(target); }
    IGDrawTarget* GetOutputTarget() { return m_outputTarget.Get(); }
    void SetPlugin(IGEffectorPlugin* plugin) { m_plugin = ref_ptr<IGEffectorPlugin>(plugin); }
    IGEffectorPlugin* GetPlugin() { return m_plugin.Get(); }
    bool IsAttachedThunk() { return HasParent(); }
    void ResetOwnRegion();

    int32_t GetFrameCounterForTesting() const { return m_frameCounter; }

private:
    IGBg* OutputImage();

    ref_ptr<IGDrawTarget> m_ownTarget;
    ref_ptr<IGDrawTarget> m_outputTarget;
    int32_t m_frameCounter = 0;
    bool m_enabled = false;
    bool m_hold = false;
    bool m_refresh = false;
    SpriteState m_state;
    SIZE m_size{0, 0};
    ref_ptr<IGEffectorPlugin> m_plugin;
};

// The plug-in every effector starts with: draws the layer below unchanged.
class innerSpriteEffectorDefaultPlugin final : public VeskCountWord<innerSpriteEffectorDefaultPlugin, IGEffectorPlugin> {
public:
    int32_t GetFlags() override { return 0xC001; }
    void Attach(VeskSpriteEffector*) override {}
    void Detach() override {}
    bool Update(IGBg*) override { return true; }
    void BeginDraw(IGBg*, IGBg*) override {}
    void Draw(IGBg* destination, const RECT* area, IGBg* output) override;
};
