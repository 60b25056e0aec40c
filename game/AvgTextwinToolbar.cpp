/*
 * Builds the history toolbar: a background picture plus up to four push buttons, each placed at a
 * "%btn" layer of that picture and paired with that layer's option string as its command. Show and
 * Hide only set the counter's state. Run applies that state on its next call, and while shown it
 * queues the commands of clicked buttons. PopCommand hands them out oldest first, one per call.
 */
#include "game/AvgTextwinToolbar.h"

#include <algorithm>

#include "game/GamePicture.h"
#include "sprite/VeskBgInfo.h"
#include "sprite/VeskSpritePattern.h"

namespace {

const char* const kButtonImages[4] = {
    "pic/parts/frame/btn_stop.pgx",
    "pic/parts/frame/btn_left.pgx",
    "pic/parts/frame/btn_right.pgx",
    "pic/parts/frame/btn_play.pgx",
};

} // namespace

AVG_TextwinToolbar::AVG_TextwinToolbar(const char* imagePath, int32_t count)
{
    ref_ptr<IGBg> picture = LoadGamePicture(imagePath);
    m_frame = ref_ptr<VeskSpriteBg>(new VeskSpriteBg());
    if (picture.IsValid())
        m_frame->SetBg(picture.Get());
    AddChild(m_frame.Get(), 0);
    // Clamped to 0 to 4 because kButtonImages has four entries; the text window asks for 4.
    count = std::max(0, std::min(count, 4));
    for (int32_t i = 0; i < count; ++i) {
        ref_ptr<IGBg> image = LoadGamePicture(kButtonImages[i]);
        PatternStateTable table{0, 1, 2, 1, 3, 3};
        ref_ptr<VeskSpritePatternEx> look(new VeskSpritePatternEx(image.Get(), 0, &table, true));
        ref_ptr<VeskBasicButton> button(new VeskBasicButton(look.Get(), ButtonPush, true));
        AddChild(button.Get(), 0);
        const RECT place = GamePictureLayer(picture.Get(), imagePath, "%btn", i);
        button->SetPosition(place.left, place.top, 0);
        // A missing entry or option is an empty command.
        const char* option = nullptr;
        if (picture.IsValid()) {
            VeskBgInfo info(picture.Get());
            // The option is read only when the layer's rectangle is found, so a missing layer
            // gives an empty command.
            RECT probe{0, 0, 0, 0};
            if (SUCCEEDED(info.GetLayerRect("%btn", i, &probe)))
                option = info.GetLayerOption("%btn", i);
        }
        m_commands.push_back(option != nullptr ? option : "");
        m_buttons.push_back(button);
    }
    // The toolbar starts hidden.
    m_state.Set(0, Hidden);
}

AVG_TextwinToolbar::~AVG_TextwinToolbar() = default;

void AVG_TextwinToolbar::Show()
{
    m_state.Set(0, Shown);
}

void AVG_TextwinToolbar::Hide()
{
    m_state.Set(0, Hidden);
}

void AVG_TextwinToolbar::SetButtonEnabled(int32_t index, bool enabled)
{
    if (index < 0 || size_t(index) >= m_buttons.size())
        return;
    m_buttons[size_t(index)]->SetEnabled(enabled);
}

std::string AVG_TextwinToolbar::PopCommand()
{
    if (m_queue.empty())
        return std::string();
    std::string command = m_queue.front();
    m_queue.pop_front();
    return command;
}

void AVG_TextwinToolbar::Run()
{
    // Example: when two buttons are on in the same Run, both commands are queued in index order
    // and both buttons are switched off.
    if (m_state.GetState() == Hidden) {
        SetVisible(false);
        return;
    }
    SetVisible(true);
    for (size_t i = 0; i < m_buttons.size(); ++i)
        if (m_buttons[i]->IsOn()) {
            m_queue.push_back(m_commands[i]);
            m_buttons[i]->SetOn(false);
        }
}
