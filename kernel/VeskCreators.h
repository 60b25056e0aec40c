// Typed creators and small accessors over the interface manager.
//
//   CreateInstance<T>  (IGInterfaceMng.h) any registered class by class GUID
//                      into a ref_ptr<T>;
//   CreateBuffer       (VeskBuffer.h) a new empty buffer;
//   StoreColorRGBA     writes a 32-bit 0xRRGGBBAA value into a four-byte
//                      colour record, most significant byte first.
// A creator never reports: a failed creation shows only as a pointer without
// object (ref_ptr<T>::IsValid false).
//
// The creators of other subsystems' classes (configuration-database nodes,
// fonts, sprites, images, zoomed images, streams and images by name) are
// declared with those subsystems' interfaces, over the class GUIDs of
// VeskClassGuids.h.
#pragma once

#include <cstdint>

#include "kernel/IGInterfaceMng.h"
#include "kernel/VeskBuffer.h"

inline uint8_t* StoreColorRGBA(uint8_t* record, uint32_t value)
{
    record[0] = uint8_t(value >> 24);
    record[1] = uint8_t(value >> 16);
    record[2] = uint8_t(value >> 8);
    record[3] = uint8_t(value);
    return record;
}
