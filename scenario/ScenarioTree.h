// Reading and writing single items of the scenario player's trees. A read
// of a missing item, or of an item of another type, gives 0 or ""; nothing
// is created by a read.
#pragma once

#include <cstdint>
#include <string>

#include "storage/IGCDBNode.h"

inline int32_t TreeInt(IGCDBNode* node, const char* path)
{
    if (node == nullptr)
        return 0;
    IGCDBData* item = node->GetData(path);
    if (item == nullptr || item->GetType() != CDB_TYPE_LONG)
        return 0;
    return static_cast<IGCDBDataLong*>(item)->Get();
}

inline std::string TreeString(IGCDBNode* node, const char* path)
{
    if (node == nullptr)
        return std::string();
    IGCDBData* item = node->GetData(path);
    if (item == nullptr || item->GetType() != CDB_TYPE_STRING)
        return std::string();
    const char* text = static_cast<IGCDBDataString*>(item)->Get();
    return text ? text : "";
}

inline void SetTreeInt(IGCDBNode* node, const char* path, int32_t value)
{
    if (node == nullptr)
        return;
    if (IGCDBDataLong* item = node->GetOrCreateLong(path))
        item->Set(value);
}

inline void SetTreeString(IGCDBNode* node, const char* path, const char* value)
{
    if (node == nullptr)
        return;
    if (IGCDBDataString* item = node->GetOrCreateString(path))
        item->Set(value ? value : "");
}
