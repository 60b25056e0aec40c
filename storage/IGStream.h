// IGStream: the byte stream of the whole engine. Every reader and writer
// (configuration database, sealed stream, image codecs, save data, archive)
// moves bytes through it. Positions, sizes and counts are unsigned 32-bit.
// Implemented by VeskFileStream, VeskMemStream (and VeskSealStream) and the
// archive entry stream.
#pragma once

#include <cstdint>

#include "kernel/IUnknown.h"

struct IGStream : IUnknown {
  // Copies up to count bytes into buffer; returns the bytes read.
  virtual uint32_t Read(void* buffer, uint32_t count) = 0;
  // Writes up to count bytes; returns the bytes written.
  virtual uint32_t Write(const void* buffer, uint32_t count) = 0;
  // Moves to an absolute position; the result differs by class.
  virtual uint32_t Seek(uint32_t position) = 0;
  virtual uint32_t GetSize() = 0;
  virtual uint32_t Tell() = 0;
  virtual ~IGStream() = default;
};
