// VeskScLayer: the scene layer. It holds one content sprite and replaces it
// with a timed cross-fade (the new picture comes in fast, the old one goes
// between 30 % and 80 % of the time), and places and scales the content
// from a PlaneInfo. Made by the director for "bg", "cg" and "ov" and by the
// stand manager for each stand; moved by the shake.
#pragma once

#include <cstdint>
#include <memory>

#include "director/IGScLayer.h"
#include "kernel/VeskTimeCounter.h"
#include "kernel/ref_ptr.h"

class VeskScLayer : public IGScLayer {
public:
    VeskScLayer();
    ~VeskScLayer() override;

    HRESULT SetContent(VeskSprite* content, int32_t ms) override;
    HRESULT FinishFade() override;
    bool IsFading() override;
    HRESULT SetPlaneInfo(const PlaneInfo& info) override;

    void OnAttach() override;
    void Run() override;
    void OnDetach() override;

    VeskSprite* GetContent() { return m_content.Get(); }
    VeskSprite* GetIncoming() { return m_incoming.Get(); }
    const PlaneInfo& GetPlaneInfo() const { return m_placement; }

private:
    ref_ptr<VeskSprite> m_content;
    ref_ptr<VeskSprite> m_incoming;
    uint8_t m_contentAlpha = 0;
    uint8_t m_incomingAlpha = 0;
    std::unique_ptr<VeskTimeCounter> m_clock;
    int32_t m_changeMs = 0;
    int32_t m_changing = 0;
    PlaneInfo m_placement;
};
