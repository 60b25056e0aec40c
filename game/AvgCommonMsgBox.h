// AvgCommonMsgBox: the modal message box, centred on the screen, with or
// without an OK button; ShowMessageBox runs it until it times out or is
// dismissed. AvgCommonYesNo (its own file) is the yes/no question.
#pragma once

#include <cstdint>

#include "director/VeskScWindow.h"
#include "kernel/VeskTimeCounter.h"
#include "kernel/ref_ptr.h"
#include "sprite/VeskBasicButton.h"
#include "sprite/VeskSpriteBg.h"
#include "sprite/VeskTextSprite.h"

class AvgCommonMsgBox : public VeskScWindow {
public:
    AvgCommonMsgBox();
    ~AvgCommonMsgBox() override;

    // Lays the text out; wider than 700 pixels, it wraps at 700.
    void SetMessage(const char* text);
    // 0 without button, 1 with an OK button; builds the layout.
    void SetMode(int32_t mode);
    void SetDisplayTime(int32_t ms) { m_displayMs = ms; }
    bool IsFinished();

    void OnAttach() override;
    void UpdateEffect(int32_t elapsedMs) override;

    int32_t GetWindowWidth() const { return m_width; }
    int32_t GetWindowHeight() const { return m_height; }
    VeskTextSprite* GetText() { return m_text.Get(); }
    VeskBasicButton* GetOkButton() { return m_ok.Get(); }

private:
    ref_ptr<VeskSpriteBg> m_frame;
    ref_ptr<VeskTextSprite> m_text;
    int32_t m_width = 0;
    int32_t m_height = 0;
    int32_t m_mode = 0;
    ref_ptr<VeskBasicButton> m_ok;
    int32_t m_displayMs = 0;
    VeskTimeCounter m_displayTimer;
};

// Modal: shows the box at priority on the root job and returns when it has
// closed. Callers pass mode 0, 3000 ms, priority 300.
void ShowMessageBox(const char* text, int32_t mode, int32_t displayMs, int32_t priority);
