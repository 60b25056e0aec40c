// AVG_TextwinToolbar: the four buttons (stop, previous, next, play) the
// text window shows while the history is browsed inside it. A clicked
// button queues its command text (the "%btn" entry's option of the toolbar
// picture); the text window takes one command per frame.
#pragma once

#include <cstdint>
#include <list>
#include <string>
#include <vector>

#include "kernel/VeskTimeCounter.h"
#include "kernel/ref_ptr.h"
#include "sprite/VeskBasicButton.h"
#include "sprite/VeskSprite.h"
#include "sprite/VeskSpriteBg.h"

class AVG_TextwinToolbar : public VeskSprite {
public:
    enum State : int32_t { Shown = 0, Hidden = 1 };

    AVG_TextwinToolbar(const char* imagePath, int32_t count);
    ~AVG_TextwinToolbar() override;

    void Show();
    void Hide();
    bool IsShownState() const { return m_state.GetState() == Shown; }
    // Out-of-range indices are ignored.
    void SetButtonEnabled(int32_t index, bool enabled);
    // The oldest queued command (removed), or "".
    std::string PopCommand();

    void Run() override;

    VeskBasicButton* GetButton(size_t index) { return index < m_buttons.size() ? m_buttons[index].Get() : nullptr; }
    const std::vector<std::string>& GetCommands() const { return m_commands; }

private:
    ref_ptr<VeskSpriteBg> m_frame;
    std::vector<ref_ptr<VeskBasicButton>> m_buttons;
    std::vector<std::string> m_commands;
    std::list<std::string> m_queue;
    VeskTimeCounter m_state;
};
