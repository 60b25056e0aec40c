// VeskArchiveStream2: the read-only stream over one archive entry. Made by
// VeskArchive2::OpenEntry from the entry's descriptor. The entry is stored
// in 0x20000-byte blocks, block i scrambled with the entry's scrambler
// i mod 4; blocks are decoded on demand and the three most recently used
// are kept. Several entry streams share the archive stream; every block
// load saves and restores its position.
#pragma once

#include <cstdint>
#include <list>

#include "kernel/IGBuffer.h"
#include "kernel/ref_ptr.h"
#include "secure/IGSecure.h"
#include "secure/IGSecureMng.h"
#include "storage/IGStream.h"

class VeskArchiveStream2 : public VeskCounterMember<VeskArchiveStream2, IGStream> {
public:
  // desc: the 76 descriptor bytes. The four scramblers are looked up now;
  // a missing one makes the blocks it scrambles unreadable.
  VeskArchiveStream2(const uint8_t* desc, IGStream* archive, IGSecureMng* registry);
  ~VeskArchiveStream2() override;

  // Bytes copied; fewer than asked at the end of the entry, or where a block
  // cannot be read or decoded (never undefined bytes).
  uint32_t Read(void* buffer, uint32_t count) override;
  uint32_t Write(const void*, uint32_t) override { return 0; }
  // Clamps to the size; returns 0.
  uint32_t Seek(uint32_t position) override;
  uint32_t GetSize() override { return size_; }
  uint32_t Tell() override { return position_; }

  // Number of blocks decoded so far (for tests of the block cache).
  uint32_t GetDecodeCountForTesting() const { return decodes_; }

private:
  struct BlockCacheEntry {
    ref_ptr<IGBuffer> block;
    uint32_t number;
  };
  // The decoded block i, first in the list afterwards; null when it cannot
  // be read or decoded.
  IGBuffer* LoadBlock(uint32_t i);

  ref_ptr<IGStream> archive_;
  ref_ptr<IGSecure> secures_[4];
  uint32_t offset_ = 0;
  uint32_t size_ = 0;
  uint32_t position_ = 0;
  std::list<BlockCacheEntry> blocks_;
  uint32_t decodes_ = 0;
};
