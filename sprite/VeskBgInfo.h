// VeskBgInfo: reads the description an image keeps in its "info" tree: the
// equal patterns side by side ("PgxInfo/width", "height", "num") and the
// named layers ("LayerInfo/<name>/<n>" with "rect" and "option"). Made on
// the stack around one image; a null image reads as one without info.
#pragma once

#include <cstdint>

#include "graphics/IGBg.h"
#include "kernel/ref_ptr.h"
#include "storage/IGCDBNode.h"

class VeskBgInfo {
public:
    explicit VeskBgInfo(IGBg* image);
    virtual ~VeskBgInfo() = default;

    // "PgxInfo/num" when at least 1, else 1; never more than the image's
    // width (a damaged number must not size lists or loops).
    int GetPatternCount();
    // The rectangle of pattern index (clamped to the last), or the image's
    // rectangle; a negative index is refused (0x80004005, out unchanged).
    HRESULT GetPatternRect(int index, RECT* out);
    // The number of consecutive entries 0, 1, ... of the layer.
    int GetLayerCount(const char* name);
    // The entry's integer array "rect"; 0x80004005 (nothing created, out
    // unchanged) without info, entry or such an array.
    HRESULT GetLayerRect(const char* name, int index, RECT* out);
    // The entry's "option" text (created empty when absent); null without
    // info or entry.
    const char* GetLayerOption(const char* name, int index);

    IGCDBNode* GetInfoNode() const { return m_info.Get(); }

private:
    ref_ptr<IGCDBNode> m_info;
    RECT m_rect{0, 0, 0, 0};
};

// VeskBgInfo::GetLayerRect on the image's info.
HRESULT GetImageLayerRect(IGBg* image, const char* name, int index, RECT* out);

// The integer at path, created as 0 when absent (as the readers of the
// "PgxInfo" numbers do).
int32_t ReadInfoLong(IGCDBNode* info, const char* path);

// The path of a layer entry, "LayerInfo/<name>/<index>".
void FormatLayerPath(class VeskString* out, const char* name, int index);

// The pattern rectangle {w x index, 0, w x (index + 1), h}, worked out in 64
// bits and saturated to the int32 range.
RECT PatternRect(int64_t width, int64_t height, int64_t index);
