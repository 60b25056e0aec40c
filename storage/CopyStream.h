// Copies bytes from one stream to another through a bounded buffer; the
// font file writer and the save code copy their memory streams with it.
#pragma once

#include <cstdint>

#include "storage/IGStream.h"

// Copies count bytes (0: from the source's position to its end) in chunks
// through a buffer of count bytes clamped to 1024..102400, until the count
// is done or a read returns 0. Returns the bytes written to the destination
// (a short write ends the copy).
uint32_t CopyStream(IGStream* destination, IGStream* source, uint32_t count);
