// VeskMemStream: a growable in-memory stream made of 10240-byte blocks, or a
// fixed-size window over memory that the caller owns (nothing copied; the
// caller keeps the memory alive while the stream lives). Bytes never
// written read as zeros. The scratch medium of every CDB conversion; the
// sealed stream derives from it.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "storage/IGStream.h"

class VeskMemStream : public VeskCounterMember<VeskMemStream, IGStream> {
public:
  static constexpr uint32_t kBlockSize = 10240;

  // A growable, empty stream.
  VeskMemStream();
  // A window of `size` bytes over caller memory.
  VeskMemStream(void* data, uint32_t size);
  ~VeskMemStream() override;

  uint32_t Read(void* buffer, uint32_t count) override;
  uint32_t Write(const void* buffer, uint32_t count) override;
  // Any position, also beyond the end; the size does not change. Returns 0.
  uint32_t Seek(uint32_t position) override;
  uint32_t GetSize() override { return size_; }
  uint32_t Tell() override { return position_; }
  // Frees every block; a window becomes an empty growable stream.
  virtual void Clear();

  // Number of block entries in being (for tests of the growth rule).
  uint32_t GetBlockCountForTesting() const;

private:
  struct MemBlock {
    uint8_t* data = nullptr;
    bool owns = false;
    ~MemBlock() {
      if (owns) delete[] data;
    }
  };

  void EnsureBlocks(uint64_t first, uint64_t end);
  void Copy(uint8_t* out, const uint8_t* in, uint32_t n);

  bool fixed_ = false;
  std::vector<std::unique_ptr<MemBlock>> blocks_;
  uint32_t position_ = 0;
  uint32_t size_ = 0;
};
