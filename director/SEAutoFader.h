// SEAutoFader: the job of "se_auto_mute". While the speaker it watches
// speaks on the page, the target continual sound (found through its entry's
// "usr/ctrl_id") is lowered to silence over a second; when the speaker stops,
// it comes back to its restore level. Leaving puts the target back to 0.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "director/VeskScEffect.h"
#include "kernel/VeskTimeCounter.h"

class SEAutoFader : public VeskScEffect {
public:
    SEAutoFader();
    ~SEAutoFader() override;

    void Setup(IGCDBNode* entry, IGCDBNode* page) override;
    void Run() override;
    void OnDetach() override;

    int32_t GetState() const { return m_clock->GetState(); }
    int32_t GetPending() const { return m_pending; }

private:
    std::unique_ptr<VeskTimeCounter> m_clock;
    std::string m_speaker;
    std::string m_targetId;
    int32_t m_targetSound = -1;
    int32_t m_restore = 0;
    int32_t m_rampStart = 0;
    int32_t m_pending = 2;
};
