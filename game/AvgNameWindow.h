// AVG_NameWindow: the speaker's name in its own small frame above the text
// frame. It fades in ("open", 400 ms) and out ("close", 100 ms); the frame's
// alpha is the window alpha the text window gives it, the window's own
// sprite alpha is never changed. Its visibility goes to the frame.
#pragma once

#include <cstdint>

#include "director/VeskScWindow.h"
#include "kernel/ref_ptr.h"
#include "sprite/VeskSpriteBg.h"
#include "sprite/VeskTextSprite.h"

class AVG_NameWindow : public VeskScWindow {
public:
    AVG_NameWindow();
    ~AVG_NameWindow() override;

    // The frame shows the picture's pattern; the window takes its size and
    // clips frame and name to it. A null picture leaves an empty frame.
    void SetFrameImage(IGBg* image, int pattern);
    // Adopts the text sprite at (dx, dy) inside the window.
    void SetNameText(VeskTextSprite* text, int32_t dx, int32_t dy);
    void Open();
    void Close();
    bool IsOpen() const { return m_open; }

    void UpdateEffect(int32_t elapsedMs) override;
    // The frame's target alpha.
    HRESULT SetAlpha(uint8_t alpha) override;
    uint8_t GetWindowAlpha() const { return m_windowAlpha; }
    // Forwarded to the frame.
    HRESULT SetVisible(bool visible) override;

    VeskSpriteBg* GetFrame() { return m_frame.Get(); }

private:
    void ApplySize();

    bool m_open = false;
    ref_ptr<VeskSpriteBg> m_frame;
    ref_ptr<VeskTextSprite> m_text;
    int32_t m_dx = 0;
    int32_t m_dy = 0;
    uint8_t m_windowAlpha = 255;
};
