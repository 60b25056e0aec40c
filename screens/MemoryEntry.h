// MemoryEntry: what the memory screen's two kinds of list entry share (a
// picture group of a gallery tab, a scene of a replay tab): a push button
// firing on release, drawn as a frame picture with three patterns (normal,
// focused, on), the thumbnail in the frame's "%thumb" area, and a
// highlight box shown while the entry has the focus. The thumbnail is
// loaded later, a few entries a frame, by the list window.
#pragma once

#include <cstdint>
#include <string>

#include "kernel/ref_ptr.h"
#include "sprite/VeskSpriteBg.h"
#include "sprite/VeskSpriteBox.h"
#include "sprite/VeskUIButton.h"

class MemoryEntry : public VeskUIButton {
public:
    MemoryEntry();
    ~MemoryEntry() override;

    // The look, every frame: the highlight while focused; the frame's
    // pattern 2 while on, else 1 while focused, else 0.
    void Run() override;

    // Loads the thumbnail once; true when it counts as a successful load.
    virtual bool LoadThumbnail() = 0;
    // Whether the entry still leads somewhere (a record is kept).
    virtual bool HasRecord() const = 0;

    bool IsThumbnailLoaded() const { return m_thumbnailLoaded; }
    bool IsUnlocked() const { return m_unlocked; }
    VeskSpriteBg* GetPictureSprite() { return m_picture.Get(); }
    VeskSpriteBg* GetFrameSprite() { return m_frame.Get(); }
    VeskSpriteBox* GetHighlight() { return m_highlight.Get(); }

protected:
    // The frame, the empty picture area and the highlight over the frame
    // picture at path; the entry takes the frame's pattern-0 size.
    void BuildLook(const char* framePath);
    // The picture sprite shows the picture at path (nothing when missing).
    void ShowThumbnail(const std::string& path);

    ref_ptr<VeskSpriteBg> m_picture;
    ref_ptr<VeskSpriteBg> m_frame;
    ref_ptr<VeskSpriteBox> m_highlight;
    bool m_unlocked = false;
    bool m_thumbnailLoaded = false;
};

// The frame pictures of the entries.
inline constexpr const char* kMemoryThumbFrame = "pic/parts/memory/thumb.pgx";
inline constexpr const char* kMemoryThumbFullFrame = "pic/parts/memory/thumb_full.pgx";
