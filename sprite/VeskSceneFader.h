// VeskSceneFader: the display's scene fader, a sprite effector on top of
// the job tree (priority 10000) with EfSceneFaderPlugin, which captures the
// old picture and drives the transition frame by frame:
//   frame 1  Update: Begin(old)                       captured picture drawn
//   frame 2  Update: Update(elapsed)                  captured picture drawn
//   frame 3  Update: BeginEx(old, new), counter 0     the transition draws
//   frame 4  Update: counter 0, Update(0)
//   later    Update(elapsed) until elapsed reaches the duration; then the
//            effector leaves the tree.
#pragma once

#include <memory>

#include "graphics/IGDisplay.h"
#include "graphics/IGSceneFader.h"
#include "kernel/VeskTimeCounter.h"
#include "sprite/IGEffectorPlugin.h"
#include "sprite/VeskSpriteEffector.h"

class EfSceneFaderPlugin final : public VeskCountWord<EfSceneFaderPlugin, IGEffectorPlugin> {
public:
    int32_t GetFlags() override;
    void Attach(VeskSpriteEffector* effector) override;
    void Detach() override;
    bool Update(IGBg* image) override;
    void BeginDraw(IGBg* own, IGBg* output) override;
    void Draw(IGBg* destination, const RECT* area, IGBg* image) override;

    // Keeps the transition (counted) and the duration; step 0.
    void SetTransition(IGFaderPlugin* transition, int32_t ms);

private:
    ref_ptr<IGBg> CopyOf(IGBg* image);
    VeskTimeCounter& Counter();

    ref_ptr<IGFaderPlugin> m_transition;
    VeskSpriteEffector* m_effector = nullptr;
    IGBg* m_last = nullptr;
    ref_ptr<IGBg> m_captured;
    std::unique_ptr<VeskTimeCounter> m_counter;
    int32_t m_duration = 0;
    int32_t m_step = 0;
    int32_t m_drawCounter = 0;
};

// Made through its class GUID by the display, which then hands itself over
// with SetDisplay.
class VeskSceneFader final : public VeskCountWord<VeskSceneFader, IGSceneFader> {
public:
    VeskSceneFader() = default;
    explicit VeskSceneFader(IGDisplay* display) : m_display(display) {}

    HRESULT Init() override;
    void Start(IGFaderPlugin* transition, int32_t ms) override;
    HRESULT Stop() override;
    bool IsInitialized() override { return m_prepared; }
    bool IsFading() override;
    void SetDisplay(IGDisplay* display) override { m_display = display; }

private:
    bool m_prepared = false;
    IGDisplay* m_display = nullptr;  // the fader belongs to it
    ref_ptr<VeskSpriteEffector> m_effector;
    ref_ptr<EfSceneFaderPlugin> m_plugin;
};
