#include "director/PlaneInfo.h"

#include "storage/IGCDBNode.h"

namespace {
// The two elements of an integer-array item, or false when the item is
// missing or of another type.
bool ReadPair(IGCDBNode* node, const char* name, int32_t* first, int32_t* second)
{
    IGCDBData* item = node->GetData(name);
    if (item == nullptr || item->GetType() != CDB_TYPE_LONG_ARRAY)
        return false;
    auto* array = static_cast<IGCDBDataLongArray*>(item);
    *first = array->Get(0);
    *second = array->Get(1);
    return true;
}
} // namespace

PlaneInfo ReadPlaneInfo(IGCDBNode* node)
{
    PlaneInfo info;
    if (node == nullptr)
        return info;
    ReadPair(node, "pos", &info.x, &info.y);
    IGCDBData* alpha = node->GetData("alpha");
    if (alpha != nullptr && alpha->GetType() == CDB_TYPE_LONG)
        info.alpha = static_cast<IGCDBDataLong*>(alpha)->Get() & 0xFF;
    ReadPair(node, "zoom", &info.zoomX, &info.zoomY);
    return info;
}
