// A text window for the director's tests before the game's own exists: a
// flat box at a known place (the painter knows its pixels), every call
// recorded, a timed "text_effect" that SkipEffect ends, and fits the test
// sets. "open" and "close" end at once.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "director/VeskScTextWindow.h"
#include "sprite/VeskSpriteBox.h"

class FakeTextWindow final : public VeskScTextWindow {
public:
    // The box: 800 x 150 at (0, 450), flat grey, opaque.
    static constexpr int32_t kLeft = 0, kTop = 450, kWidth = 800, kHeight = 150;
    static constexpr uint32_t kColour = 0x808080;  // as the frame stores it

    FakeTextWindow()
    {
        SetPosition(kLeft, kTop, 0);
        SetSize(kWidth, kHeight);
        m_box = CreateSpriteBox();
        m_box->SetSize(kWidth, kHeight);
        m_box->SetColor(0xFF808080u);
        AddChild(m_box.Get(), 0);
    }

    HRESULT SetName(const char* displayName, const char* trueName) override
    {
        name = displayName ? displayName : "";
        calls.push_back("SetName(" + name + "," + (trueName ? trueName : "") + ")");
        SetVisible(true);
        return S_OK;
    }
    HRESULT SetText(const char* value) override
    {
        text = value ? value : "";
        calls.push_back("SetText(" + text + ")");
        return S_OK;
    }
    HRESULT ClearText() override
    {
        text.clear();
        name.clear();
        calls.push_back("ClearText");
        return S_OK;
    }
    HRESULT ShowWaitCursor(bool show) override
    {
        if (show != waitCursor)
            calls.push_back(show ? "ShowWaitCursor(1)" : "ShowWaitCursor(0)");
        waitCursor = show;
        return S_OK;
    }
    bool IsWaitCursorShown() override { return waitCursor; }
    bool TextFits() override { return textFits; }
    bool NameFits() override { return nameFits; }

    HRESULT SetEffect(const char* effect) override
    {
        calls.push_back(std::string("SetEffect(") + (effect ? effect : "") + ")");
        return VeskScTextWindow::SetEffect(effect);
    }
    HRESULT SkipEffect(int32_t level) override
    {
        if (IsEffectRunning())
            calls.push_back("SkipEffect(" + std::to_string(level) + ")");
        return VeskScTextWindow::SkipEffect(level);
    }
    void UpdateEffect(int32_t elapsed) override
    {
        if (GetEffect() == "text_effect" && elapsed < textEffectMs && !IsSkipRequested())
            return;
        FinishEffect();
    }

    // The calls since the last TakeCalls, then forgotten.
    std::vector<std::string> TakeCalls()
    {
        std::vector<std::string> out;
        out.swap(calls);
        return out;
    }

    std::vector<std::string> calls;
    std::string name;
    std::string text;
    bool waitCursor = false;
    bool textFits = true;
    bool nameFits = true;
    int32_t textEffectMs = 1000;

private:
    ref_ptr<VeskSpriteBox> m_box;
};
