/*
 * Builds and updates the shared look of a memory list entry. BuildLook makes the frame, picture
 * and highlight children once, Run updates them every frame, and ShowThumbnail fills the picture
 * area later.
 */
#include "screens/MemoryEntry.h"

#include "game/GamePicture.h"

MemoryEntry::MemoryEntry() : VeskUIButton(ButtonPush, true) {}

MemoryEntry::~MemoryEntry() = default;

void MemoryEntry::Run()
{
    VeskUIButton::Run();
    const bool focused = HasFocus();
    if (m_highlight.IsValid())
        m_highlight->SetVisible(focused);
    // On wins over focus: an entry that is both focused and on shows pattern 2.
    if (m_frame.IsValid())
        m_frame->SetPattern(IsOn() ? 2 : focused ? 1 : 0);
}

void MemoryEntry::BuildLook(const char* framePath)
{
    ref_ptr<IGBg> frame = LoadGamePicture(framePath);
    // The picture and the highlight both cover this "%thumb" rectangle of the frame picture.
    const RECT area = GamePictureLayer(frame.Get(), framePath, "%thumb", 0);

    m_frame = CreateSpriteBg();
    if (m_frame.IsValid()) {
        if (frame.IsValid())
            m_frame->SetBg(frame.Get());
        // Child orders 0, 1 and 10 stack the frame, the thumbnail and the highlight from bottom to
        // top.
        AddChild(m_frame.Get(), 0);
    }
    m_picture = CreateSpriteBg();
    if (m_picture.IsValid()) {
        m_picture->SetPosition(area.left, area.top, 0);
        m_picture->SetSize(area.right - area.left, area.bottom - area.top);
        AddChild(m_picture.Get(), 1);
    }
    m_highlight = CreateSpriteBox();
    if (m_highlight.IsValid()) {
        m_highlight->SetPosition(area.left, area.top, 0);
        m_highlight->SetSize(area.right - area.left, area.bottom - area.top);
        // Red 255, green 229, blue 113, alpha 80, in memory order.
        m_highlight->SetColor(0x5071E5FFu);
        m_highlight->SetVisible(false);
        AddChild(m_highlight.Get(), 10);
    }
    const RECT pattern = GamePicturePattern(frame.Get(), 0);
    // The entry's own size follows pattern 0 alone.
    SetSize(pattern.right - pattern.left, pattern.bottom - pattern.top);
}

void MemoryEntry::ShowThumbnail(const std::string& path)
{
    ref_ptr<IGBg> picture = LoadGamePicture(path.c_str());
    if (m_picture.IsValid() && picture.IsValid())
        m_picture->SetBg(picture.Get());
}
