// Creators over the storage services:
//   OpenStreamByName  a file or archive entry opened through the stream
//                     manager, which the first call creates; an empty
//                     pointer when it cannot be opened;
//   CreateCDBNode     a new empty configuration-database node.
#pragma once

#include "kernel/ref_ptr.h"
#include "storage/IGCDBNode.h"
#include "storage/IGStream.h"

ref_ptr<IGStream> OpenStreamByName(const char* path);
ref_ptr<IGCDBNode> CreateCDBNode();
