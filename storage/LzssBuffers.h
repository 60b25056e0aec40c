// Whole-buffer LZSS helpers over the engine's codec, for the formats that
// keep one compressed block per item (alpha maps, font glyphs, save data).
#pragma once

#include <cstdint>

#include "kernel/IGBuffer.h"
#include "kernel/ref_ptr.h"

// A new buffer holding the LZSS encoding of the data, sized by a dry run of
// the encoder (an empty input gives an empty buffer). No object when the
// buffer cannot be made.
ref_ptr<IGBuffer> LzssCompressToBuffer(const uint8_t* data, uint32_t size);

// A new buffer holding the decoded data. decodedSize 0 counts the length by
// a dry run first; otherwise at most decodedSize bytes are produced and the
// buffer is cut to what the data decoded to (callers compare its size with
// what they expect). No object for a damaged or truncated source, one
// that would decode to more than decodedSize bytes, a decodedSize beyond
// what the source can decode to (nothing is allocated for it), or when
// memory runs out.
ref_ptr<IGBuffer> LzssDecompressToBuffer(const uint8_t* data, uint32_t size, uint32_t decodedSize);
