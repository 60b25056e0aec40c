// Background filters: BgFilter holds a source image and writes a filtered
// copy into a destination; BgFocusOutFilter is the lens blur of the
// director's out-of-focus backgrounds ("boke_bg"): every output pixel is the
// mean of a disc of the source whose channel values first pass a tone table
// that lifts bright values, so highlights bloom and dark parts stay dark.
#pragma once

#include <cstdint>

#include "graphics/IGBg.h"
#include "kernel/ref_ptr.h"

class BgFilter {
public:
    explicit BgFilter(IGBg* source) : m_source(source) {}
    virtual ~BgFilter() = default;
    // Writes the filtered source into destination. Here: nothing, 0.
    virtual HRESULT Apply(IGBg* destination);

protected:
    ref_ptr<IGBg> m_source;
};

class BgFocusOutFilter : public BgFilter {
public:
    BgFocusOutFilter(IGBg* source, int32_t radius) : BgFilter(source), m_radius(radius) {}
    // The destination becomes an image of the source's size without alpha,
    // holding the blurred picture. 0x80004005 without a source or
    // destination, or when the destination cannot be made.
    HRESULT Apply(IGBg* destination) override;

    // The tone table's value of v (0 to 255).
    static int32_t ToneValue(int32_t v);

private:
    int32_t m_radius;
};

// A new image holding the blur of image at the radius, or empty.
ref_ptr<IGBg> MakeFocusOutImage(IGBg* image, int32_t radius);
