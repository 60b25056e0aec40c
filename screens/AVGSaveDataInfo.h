// AVGSaveDataInfo: what one save slot knows about its file: whether it was
// read, the information tree and the thumbnail of the save's header, the
// full path, the last-write time, the number the slot shows, whether the
// file exists and whether it could be read. Copies share the tree and the thumbnail.
#pragma once

#include <cstdint>
#include <string>

#include "graphics/IGBg.h"
#include "kernel/ref_ptr.h"
#include "platform/Win32Types.h"
#include "storage/IGCDBNode.h"

class AVGSaveDataInfo {
public:
    AVGSaveDataInfo() = default;
    AVGSaveDataInfo(const AVGSaveDataInfo&) = default;
    virtual ~AVGSaveDataInfo() = default;
    AVGSaveDataInfo& operator=(const AVGSaveDataInfo& other) = default;

    bool read = false;
    ref_ptr<IGCDBNode> info;
    ref_ptr<IGBg> thumbnail;
    std::string path;
    FILETIME lastWrite{0, 0};
    int32_t number = 0;
    bool exists = false;
    // The file is there, but this account cannot open it for reading
    // (mode 000 or 200): a slot in use all the same, not an empty one.
    bool unreadable = false;
};
