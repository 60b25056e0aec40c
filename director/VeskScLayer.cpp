// The scene layer's content change and placement.
#include "director/VeskScLayer.h"

#include <algorithm>

#include "kernel/FloatToInt.h"
#include "kernel/VeskEasing.h"
#include "sprite/VeskSpriteMatrix.h"

VeskScLayer::VeskScLayer() : m_clock(std::make_unique<VeskTimeCounter>())
{
    SetFlags(1);
}

VeskScLayer::~VeskScLayer() = default;

// Cross-fades the layer to content over ms, or swaps at once when ms is 0 or less. Any running
// fade is finished first, and passing the current content does nothing. During a fade the incoming
// sprite sits at depth 1 above the content at 0, and both sprites' present alphas are saved as
// start and target values.
HRESULT VeskScLayer::SetContent(VeskSprite* content, int32_t ms)
{
    FinishFade();
    if (content != nullptr && content == m_content.Get())
        return S_OK;
    if (ms > 0) {
        m_clock->Set(0, 0);
        if (content != nullptr) {
            m_incoming = ref_ptr<VeskSprite>(content);
            AddChild(content, 1);
        }
        m_changeMs = ms;
        m_changing = 1;
    } else {
        if (m_content.IsValid())
            m_content->Detach();
        if (content != nullptr) {
            m_content = ref_ptr<VeskSprite>(content);
            AddChild(content, 0);
        }
    }
    m_contentAlpha = m_content.IsValid() ? m_content->GetAlpha() : 0;
    m_incomingAlpha = m_incoming.IsValid() ? m_incoming->GetAlpha() : 0;
    return S_OK;
}

// Ends a fade at once: the clock jumps to the end so IsFading turns false, the old content is
// removed, and the incoming sprite becomes the content at its saved alpha. Does nothing when no
// fade is running.
HRESULT VeskScLayer::FinishFade()
{
    if (!m_changing)
        return S_OK;
    m_clock->Set(m_changeMs, m_clock->GetState());
    if (m_content.IsValid())
        m_content->Detach();
    m_content = m_incoming;
    if (m_content.IsValid())
        m_content->SetAlpha(m_incomingAlpha);
    m_incoming.Release();
    m_changeMs = 0;
    m_changing = 0;
    return S_OK;
}

bool VeskScLayer::IsFading()
{
    return m_clock->Get() < m_changeMs;
}

// Bottom-aligns the content with y = 600 - height + info.y, so a 400-high picture with y = 0 sits
// at 200. Only the low byte of alpha is used, and a scale is applied only for non-unit zoom.
HRESULT VeskScLayer::SetPlaneInfo(const PlaneInfo& info)
{
    m_placement = info;
    if (!m_content.IsValid())
        return S_OK;
    int width = 0;
    int height = 0;
    m_content->GetSize(&width, &height);
    // Script numbers: the sum is taken wide and saturated.
    const int32_t y = TruncToInt32(double(int64_t(600) - height + info.y));
    m_content->SetPosition(info.x, y, 0);
    m_content->SetAlpha(uint8_t(info.alpha & 0xFF));
    if (info.zoomX != 4096 || info.zoomY != 4096) {
        VeskSpriteMatrix matrix;
        matrix.SetScale(float(info.zoomX) / 4096.0f, float(info.zoomY) / 4096.0f);
        matrix.Apply(m_content.Get());
    }
    return S_OK;
}

// Finishes any fade, and puts the content back under the layer if it has no parent.
void VeskScLayer::OnAttach()
{
    FinishFade();
    if (m_content.IsValid() && !m_content->HasParent())
        AddChild(m_content.Get(), 0);
}

// With d = 1000, the incoming alpha eases up until t = 900, scaled by 1.2 and capped at its
// target, then holds the target. The old content keeps its alpha until 300, then eases down to 0
// by 800.
void VeskScLayer::Run()
{
    if (!IsFading()) {
        FinishFade();
        return;
    }
    const int32_t d = m_changeMs;
    const int32_t t = m_clock->Get();
    if (m_incoming.IsValid() && t >= 0) {
        const int32_t window = int32_t(0.9 * d);
        int32_t alpha = m_incomingAlpha;
        if (t < window) {
            const int32_t eased = EaseValue(1, window, t, 0, m_incomingAlpha);
            alpha = std::min<int32_t>(m_incomingAlpha, int32_t(1.2 * eased));
        }
        m_incoming->SetAlpha(uint8_t(alpha));
    }
    if (m_content.IsValid()) {
        const int32_t start = int32_t(0.3 * d);
        const int32_t length = int32_t(0.5 * d);
        if (t >= start) {
            int32_t alpha = 0;
            if (t - start < length)
                alpha = std::min<int32_t>(m_contentAlpha, EaseValue(3, length, t - start, m_contentAlpha, 0));
            m_content->SetAlpha(uint8_t(std::max(alpha, 0)));
        }
    }
}

void VeskScLayer::OnDetach()
{
    FinishFade();
    if (m_content.IsValid())
        m_content->Detach();
}
