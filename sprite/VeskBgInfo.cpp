/*
 * Reads pattern and layer descriptions from the info tree an image carries. The reader keeps its
 * own reference to that tree and a copy of the image's rectangle, which serves as the fallback
 * when there is no pattern data. Numbers go through ReadInfoLong, so reading one creates it as 0
 * when absent. Layer lookups use GetNode and create nothing but an absent option text.
 */
#include "sprite/VeskBgInfo.h"

#include <algorithm>

#include "kernel/FloatToInt.h"
#include "sprite/VeskString.h"

namespace {

int32_t Saturate(int64_t v)
{
    return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

} // namespace

int32_t ReadInfoLong(IGCDBNode* info, const char* path)
{
    IGCDBDataLong* item = info->GetOrCreateLong(path);
    return item != nullptr ? item->Get() : 0;
}

// Width 64 and index 3 give {192, 0, 256, h}. Width 2147483647 and index 1 give right 4294967294,
// which saturates to 2147483647.
RECT PatternRect(int64_t width, int64_t height, int64_t index)
{
    return RECT{Saturate(width * index), 0, Saturate(width * (index + 1)), Saturate(height)};
}

void FormatLayerPath(VeskString* out, const char* name, int index)
{
    out->Format("LayerInfo/%s/%d", name != nullptr ? name : "", index);
}

VeskBgInfo::VeskBgInfo(IGBg* image)
{
    if (image == nullptr)
        return;
    m_info = ref_ptr<IGCDBNode>(image->GetInfo());
    if (const RECT* r = image->GetRect())
        m_rect = *r;
}

// num 0 gives 1, and num 1000 on a 64-pixel-wide image gives 64; an image of width 0 still counts
// as 1 wide.
int VeskBgInfo::GetPatternCount()
{
    if (!m_info.IsValid())
        return 1;
    const int32_t n = ReadInfoLong(m_info.Get(), "PgxInfo/num");
    const int32_t width = std::max<int32_t>(m_rect.right - m_rect.left, 1);
    return std::clamp<int32_t>(n, 1, width);
}

HRESULT VeskBgInfo::GetPatternRect(int index, RECT* out)
{
    if (index < 0)
        return VESK_E_FAIL;
    if (!m_info.IsValid()) {
        *out = m_rect;
        return S_OK;
    }
    const int32_t w = ReadInfoLong(m_info.Get(), "PgxInfo/width");
    const int32_t h = ReadInfoLong(m_info.Get(), "PgxInfo/height");
    const int32_t n = ReadInfoLong(m_info.Get(), "PgxInfo/num");
    if (n <= 0) {
        *out = m_rect;
        return S_OK;
    }
    *out = PatternRect(w, h, std::min<int64_t>(index, int64_t(n) - 1));
    return S_OK;
}

int VeskBgInfo::GetLayerCount(const char* name)
{
    if (!m_info.IsValid())
        return 0;
    VeskString path;
    path.Format("LayerInfo/%s", name != nullptr ? name : "");
    IGCDBNode* layer = m_info->GetNode(path.c_str());
    if (layer == nullptr)
        return 0;
    int count = 0;
    // Counts the children "0", "1", ... up to the first missing one, so entries 0, 1 and 3 give 2.
    // The path buffer is reused for the child names.
    for (;;) {
        path.Format("%d", count);
        if (layer->GetNode(path.c_str()) == nullptr)
            return count;
        ++count;
    }
}

HRESULT VeskBgInfo::GetLayerRect(const char* name, int index, RECT* out)
{
    if (!m_info.IsValid())
        return VESK_E_FAIL;
    VeskString path;
    FormatLayerPath(&path, name, index);
    IGCDBNode* entry = m_info->GetNode(path.c_str());
    if (entry == nullptr)
        return VESK_E_FAIL;
    IGCDBData* data = entry->GetData("rect");
    if (data == nullptr || data->GetType() != CDB_TYPE_LONG_ARRAY)
        return VESK_E_FAIL;
    auto* array = static_cast<IGCDBDataLongArray*>(data);
    // Elements past the end read as 0 without growing the array.
    const int32_t count = array->GetCount();
    int32_t v[4];
    for (int32_t i = 0; i < 4; ++i)
        v[i] = i < count ? array->Get(i) : 0;
    *out = RECT{v[0], v[1], v[2], v[3]};
    return S_OK;
}

const char* VeskBgInfo::GetLayerOption(const char* name, int index)
{
    if (!m_info.IsValid())
        return nullptr;
    VeskString path;
    FormatLayerPath(&path, name, index);
    IGCDBNode* entry = m_info->GetNode(path.c_str());
    if (entry == nullptr)
        return nullptr;
    IGCDBDataString* option = entry->GetOrCreateString("option");
    return option != nullptr ? option->Get() : "";
}

// The info reader lives only for this call.
HRESULT GetImageLayerRect(IGBg* image, const char* name, int index, RECT* out)
{
    VeskBgInfo info(image);
    return info.GetLayerRect(name, index, out);
}
