// AvgCommonYesNo: the modal yes/no question; AskYesNo runs it until the
// player picks an answer (the cancel action answers no).
#pragma once

#include <cstdint>
#include <string>

#include "director/VeskScWindow.h"
#include "kernel/ref_ptr.h"
#include "sprite/VeskBasicButton.h"
#include "sprite/VeskSpriteBg.h"

class AvgCommonYesNo : public VeskScWindow {
public:
    // initialFocus: 1 yes, 0 no, -1 none.
    AvgCommonYesNo(const char* message, int32_t initialFocus);
    ~AvgCommonYesNo() override;

    // Builds itself on its first frame in the tree.
    void Run() override;
    void Build();
    bool IsBuilt() const { return m_built; }
    void UpdateEffect(int32_t elapsedMs) override;

    // 1 yes, 0 no, -1 undecided.
    int32_t GetResult() const { return m_result; }
    int32_t GetHovered() const { return m_hovered; }
    VeskBasicButton* GetYesButton() { return m_yes.Get(); }
    VeskBasicButton* GetNoButton() { return m_no.Get(); }
    int32_t GetWindowWidth() const { return m_width; }
    int32_t GetWindowHeight() const { return m_height; }
    // Where the built text area lies in the window.
    const RECT& GetTextArea() const { return m_textArea; }
    const std::string& GetMessage() const { return m_message; }

private:
    ref_ptr<VeskSpriteBg> m_frame;
    ref_ptr<VeskBasicButton> m_yes;
    ref_ptr<VeskBasicButton> m_no;
    std::string m_message;
    int32_t m_initialFocus = -1;
    int32_t m_hovered = -1;
    int32_t m_result = -1;
    int32_t m_width = 0;
    int32_t m_height = 0;
    RECT m_textArea{0, 0, 0, 0};
    bool m_built = false;
};

// Modal; true for yes. position: the window's top-left, or null to centre
// it. Callers pass initial focus 0 and priority 100000.
bool AskYesNo(const char* text, int32_t initialFocus, int32_t priority, const POINT* position);
