// VeskBasicSlider: a UI sprite with a thumb that moves over a track on one
// or two axes, each mapping the thumb's place (0 to 1) to a value range
// with an optional step. Dragged with the mouse, or after the decide action
// moved with the direction keys and confirmed or cancelled. A bar look and
// a thumb look show it; hooks tell subclasses about focus, drags and value
// changes. A drag holds the root's capture.
#pragma once

#include <cstdint>

#include "kernel/ref_ptr.h"
#include "sprite/VeskSpriteParts.h"
#include "sprite/VeskUISprite.h"

// Event bits of one input step.
enum : int32_t {
    SliderEventByMouse = 0x1,
    SliderEventDragStart = 0x10,
    SliderEventDragging = 0x20,
    SliderEventDragEnd = 0x40,
    SliderEventDragCancel = 0x80,
    SliderEventFocused = 0x100,
    SliderEventFocusIn = 0x1000,
    SliderEventFocusOut = 0x2000,
    SliderEventChanged = 0x10000,
};

class VeskBasicSlider : public VeskUISprite {
public:
    VeskBasicSlider(VeskSpriteParts* bar, VeskSpriteParts* thumb, bool pageFlag);
    ~VeskBasicSlider() override;

    virtual void OnValueChanged() {}
    virtual void OnFocusIn() {}
    virtual void OnFocusOut() {}
    virtual void OnDragStart() {}
    virtual void OnDragEnd() {}
    virtual void OnDragCancel() {}

    void Run() override;
    void OnDetach() override;
    // Ignored while a bar gives the size.
    HRESULT SetSize(int width, int height) override;
    HRESULT SetSize(const SIZE& size) override;
    using VeskSprite::GetSize;
    bool OnInput(int32_t uiFlags, IGMouse* mouse, IGInput* input) override;

    HRESULT SetRangeY(float min, float max, float step);
    float GetValueY() const;
    HRESULT SetValueX(float value);
    HRESULT SetValueY(float value);
    int GetEventFlags() const { return m_events; }

    // For tests and owners: the thumb's place and look.
    POINT GetThumbPosition() const { return POINT{m_thumbX, m_thumbY}; }
    VeskSpriteParts* GetThumb() { return m_thumb.Get(); }
    VeskSpriteParts* GetBar() { return m_bar.Get(); }
    bool IsDragging() const { return m_dragging != 0; }

private:
    struct Range {
        float min = 0.0f;
        float max = 0.0f;
        float step = 0.0f;
        float page = 0.0f;
    };

    void Setup(VeskSpriteParts* bar, VeskSpriteParts* thumb, bool pageFlag);
    void Update();
    void FollowMouse(IGMouse* mouse);
    // A mouse drag's step: the thumb follows the cursor, and the drag ends
    // when the frame's button state shows the release (or a cancellation).
    void FollowMouseDrag(IGMouse* mouse);
    void KeyStep(int direction, float steps, float pages);
    void StartDrag(bool byMouse);
    void CancelDrag();
    static float Snap(float v, const Range& range);

    ref_ptr<VeskSpriteParts> m_bar;
    ref_ptr<VeskSpriteParts> m_thumb;
    uint8_t m_pageFlag = 0;
    int32_t m_thumbX = 0;
    int32_t m_thumbY = 0;
    int32_t m_events = 0;
    int32_t m_previousEvents = 0;
    float m_positionX = 0.0f;
    float m_positionY = 0.0f;
    float m_savedX = 0.0f;
    float m_savedY = 0.0f;
    RECT m_track{0, 0, 0, 0};
    SIZE m_thumbSize{0, 0};
    uint8_t m_axisX = 0;
    uint8_t m_axisY = 0;
    Range m_rangeX;
    Range m_rangeY;
    float m_valueX = 0.0f;
    float m_valueY = 0.0f;
    uint8_t m_dragging = 0;
    uint8_t m_dragByMouse = 0;
};
