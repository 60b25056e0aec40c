// ThumbSprite: the small picture of a save in a slot and in the preview.
// It keeps an enlarged view of the saved picture (640 x 480 in the middle
// of the 800 x 600 screen, the rest dimmed by four boxes) on the root job,
// which fades in after the mouse has rested on the small picture for more
// than 700 ms and fades out 200 ms after it left. The enlarged picture is
// drawn when the view is first shown (or asked for): a page of ten slots
// opens without scaling ten pictures nobody may look at.
#pragma once

#include <cstdint>

#include "kernel/VeskTimeCounter.h"
#include "kernel/ref_ptr.h"
#include "sprite/VeskSpriteBg.h"
#include "sprite/VeskSpriteBox.h"

class ThumbSprite : public VeskSpriteBg {
public:
    // Zoom clock states.
    enum : int32_t { ZoomFadingIn = 0, ZoomShown = 1, ZoomFadingOut = 2, ZoomHidden = 3 };

    ThumbSprite();
    ~ThumbSprite() override;

    // The small picture's size.
    void SetArea(int width, int height);
    // Builds the enlarged view of picture and the small picture (with the
    // conceal picture of CG cgNumber drawn over it when the script tables
    // name one); replaces any earlier view.
    virtual void SetPicture(IGBg* picture, int cgNumber);

    void Run() override;
    // Leaving the tree takes the enlarged view off the screen with it.
    void OnDetach() override;

    // The enlarged view, its picture drawn.
    VeskSpriteBg* GetZoomSprite();
    int32_t GetZoomState() const { return m_zoomClock.GetState(); }

private:
    void DropZoom();
    void DrawZoomPicture();
    void SetZoomLook(uint8_t alpha, bool visible);

    SIZE m_area{0, 0};
    SIZE m_zoomSize{640, 480};
    SIZE m_screenSize{800, 600};
    VeskTimeCounter m_zoomClock;
    VeskTimeCounter m_hoverClock;
    ref_ptr<VeskSpriteBg> m_zoomed;
    // The picture the enlarged view is still to be drawn from.
    bool m_zoomPending = false;
    ref_ptr<IGBg> m_zoomSource;
    ref_ptr<VeskSpriteBox> m_boxes[4];
};
