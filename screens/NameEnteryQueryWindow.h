// NameEnteryQueryWindow: the question the hero-name entry asks first: the
// current name in the game's window frame, with three buttons: 0 take the
// names shown, 1 enter new names, 2 back to the default names. The window
// grows by 40 pixels at the bottom for button 0. RunNameEntryQuery shows it
// and returns the chosen button; the game director runs it (priority
// 100000, centred).
#pragma once

#include <cstdint>
#include <string>

#include "director/VeskScWindow.h"
#include "kernel/ref_ptr.h"
#include "platform/Win32Types.h"
#include "sprite/VeskBasicButton.h"
#include "sprite/VeskSpriteBg.h"

class NameEnteryQueryWindow : public VeskScWindow {
public:
    // Job flags 0x7001.
    NameEnteryQueryWindow();
    ~NameEnteryQueryWindow() override;

    void SetText(const char* text) { m_text = text != nullptr ? text : ""; }
    const std::string& GetText() const { return m_text; }

    // Attaching builds the window (once).
    void OnAttach() override;
    // Frame, text and buttons from the window's pictures and text.
    void Build();
    bool IsBuilt() const { return m_built; }
    // "open" fades in over 300 ms, "close" keeps 200 ms and fades out over
    // 400; then the buttons decide the result, and a decided window takes
    // no more input.
    void UpdateEffect(int32_t elapsedMs) override;

    // 3 while undecided, else the chosen button.
    int32_t GetResult() const { return m_result; }
    VeskBasicButton* GetButton(int32_t k) { return k >= 0 && k < 3 ? m_buttons[k].Get() : nullptr; }
    VeskSpriteBg* GetFrameSprite() { return m_frame.Get(); }
    int32_t GetWindowWidth() const { return m_width; }
    int32_t GetWindowHeight() const { return m_height; }

private:
    int32_t m_result = 3;
    ref_ptr<VeskSpriteBg> m_frame;
    ref_ptr<VeskBasicButton> m_buttons[3];
    std::string m_text;
    int32_t m_width = 0;
    int32_t m_height = 0;
    bool m_built = false;
};

// Shows the question with text at the draw priority, at position (the
// window's top-left) or centred on the 800 x 600 screen, and returns the
// button chosen: 0, 1 or 2. Without a root job or frame pump nobody could
// answer: 0, which keeps the names as they are.
int RunNameEntryQuery(const char* text, int priority, const POINT* position);
