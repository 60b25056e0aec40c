// VeskObject: the root of the engine's classes that do not count references.
// Such objects are owned by ref_ptr holders (or by one owner) and destroyed
// through this virtual destructor.
#pragma once

struct VeskObject {
    virtual ~VeskObject() = default;
};
