/*
 * Reads and writes Long and string items of a tree node by path, each treating a null node as
 * empty; TreeLong and SetTreeLong create a missing Long, while the Find readers only look.
 */
#include "game/GameTree.h"

#include "storage/IGCDBNode.h"

int32_t TreeLong(IGCDBNode* node, const char* path)
{
    if (node == nullptr)
        return 0;
    IGCDBDataLong* item = node->GetOrCreateLong(path);
    return item != nullptr ? item->Get() : 0;
}

void SetTreeLong(IGCDBNode* node, const char* path, int32_t value)
{
    if (node == nullptr)
        return;
    if (IGCDBDataLong* item = node->GetOrCreateLong(path))
        item->Set(value);
}

bool FindTreeLong(IGCDBNode* node, const char* path, int32_t* out)
{
    IGCDBData* data = node != nullptr ? node->GetData(path) : nullptr;
    // A present item of another type counts as missing, so out is written only on success.
    if (data == nullptr || data->GetType() != CDB_TYPE_LONG)
        return false;
    *out = static_cast<IGCDBDataLong*>(data)->Get();
    return true;
}

std::string FindTreeString(IGCDBNode* node, const char* path)
{
    IGCDBData* data = node != nullptr ? node->GetData(path) : nullptr;
    if (data == nullptr || data->GetType() != CDB_TYPE_STRING)
        return std::string();
    const char* text = static_cast<IGCDBDataString*>(data)->Get();
    return text != nullptr ? text : "";
}
