// Effect_ShakeLayer: the job of "shake". It moves the screen ("sc", through
// the display's source rectangle), one layer of the director, or all stand
// layers ("st") every frame along one periodic motion per axis (sine or
// edged, nearly a triangle), whose amplitude may die away; when it ends
// everything goes back to its base. Without an id it is a one-shot effect
// the page waits for.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "director/VeskScEffect.h"
#include "graphics/VeskVector3.h"
#include "kernel/VeskTimeCounter.h"

class IGScLayer;

// Reads up to three numbers as the C format "%d,%d,%d" would into zeroed
// fields (each saturated to int32; reading stops at the first mismatch).
void ScanThreeInts(const std::string& text, int32_t out[3]);

class Effect_ShakeLayer : public VeskScEffect {
public:
    Effect_ShakeLayer();
    ~Effect_ShakeLayer() override;

    void Setup(IGCDBNode* entry, IGCDBNode* page) override;
    void Run() override;
    void OnDetach() override;

    // The offset of one axis at t ms with decay d (public for the tests).
    static float AxisOffset(int32_t amplitude, int32_t period, int32_t phase, int32_t edge, int32_t t, float decay);
    int32_t GetTotalTime() const { return m_times[0]; }

private:
    std::vector<std::string> LayerNames() const;
    IGScLayer* FindLayer(const std::string& name);

    int32_t m_times[3] = {0, 0, 0};
    std::string m_target;
    int32_t m_amplitude[2] = {0, 0};
    int32_t m_period[2] = {0, 0};
    int32_t m_phase[2] = {0, 0};
    int32_t m_edge = 0;
    std::unique_ptr<VeskTimeCounter> m_clock;
    std::map<std::string, VeskVector3> m_bases;
};
