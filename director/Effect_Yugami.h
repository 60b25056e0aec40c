// Effect_Yugami: the job of "yugami". It puts a distortion effector on the
// root job over the scene, fades its strength in, and when its entry goes
// fades it out (always from full strength) and takes it away. Persistent.
#pragma once

#include <cstdint>
#include <memory>

#include "director/VeskEffectDistortion.h"
#include "director/VeskScEffect.h"
#include "kernel/VeskTimeCounter.h"

class Effect_Yugami : public VeskScEffect {
public:
    Effect_Yugami();
    ~Effect_Yugami() override;

    void Setup(IGCDBNode* entry, IGCDBNode* page) override;
    void Run() override;
    // Takes the effector away whatever the state (the job may leave because
    // the director ends or a game is loaded).
    void OnDetach() override;

    int32_t GetState() const { return m_clock->GetState(); }
    // True once the job has left the tree (its distortion is gone).
    bool HasEnded() const override { return m_ended; }
    VeskEffectDistortion* GetEffector() { return m_effector.Get(); }

private:
    std::unique_ptr<VeskTimeCounter> m_clock;
    int32_t m_cellWidth = 200;
    int32_t m_cellHeight = 200;
    int32_t m_angleRate = 100;
    int32_t m_speedRate = 100;
    int32_t m_fadeIn = 0;
    int32_t m_fadeOut = 0;
    ref_ptr<VeskEffectDistortion> m_effector;
    bool m_ended = false;
};
