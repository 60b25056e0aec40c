// VeskMemStream (see VeskMemStream.h).
#include "storage/VeskMemStream.h"

#include <algorithm>
#include <cstring>

VeskMemStream::VeskMemStream() = default;

VeskMemStream::VeskMemStream(void* data, uint32_t size) : fixed_(true), size_(size) {
  uint8_t* bytes = static_cast<uint8_t*>(data);
  // Counted in 64 bits: a window of the last 10 KiB below 4 GiB would
  // round up past 32 bits to no block at all, and every read of it would
  // reach into an empty list.
  size_t count = static_cast<size_t>((uint64_t{size} + kBlockSize - 1) / kBlockSize);
  if (size == 0 || bytes == nullptr) {
    size_ = 0;
    count = 0;
  }
  blocks_.reserve(count);
  for (size_t i = 0; i < count; ++i) {
    auto block = std::make_unique<MemBlock>();
    block->data = bytes + i * kBlockSize;
    block->owns = false;
    blocks_.push_back(std::move(block));
  }
}

VeskMemStream::~VeskMemStream() = default;

void VeskMemStream::Clear() {
  blocks_.clear();
  fixed_ = false;
  position_ = 0;
  size_ = 0;
}

uint32_t VeskMemStream::GetBlockCountForTesting() const {
  uint32_t n = 0;
  for (const auto& b : blocks_) n += b ? 1 : 0;
  return n;
}

void VeskMemStream::EnsureBlocks(uint64_t first, uint64_t end) {
  if (fixed_) return;
  // The block holding byte `end` counts too, so a transfer ending on a
  // block boundary also creates the next block.
  size_t last = static_cast<size_t>(end / kBlockSize);
  if (last >= blocks_.size()) blocks_.resize(last + 50);
  for (size_t i = static_cast<size_t>(first / kBlockSize); i <= last; ++i) {
    if (!blocks_[i]) {
      auto block = std::make_unique<MemBlock>();
      block->data = new uint8_t[kBlockSize]();
      block->owns = true;
      blocks_[i] = std::move(block);
    }
  }
}

// Copies n bytes between the stream (from the current position) and a
// caller buffer: `out` null means write `in` into the stream.
void VeskMemStream::Copy(uint8_t* out, const uint8_t* in, uint32_t n) {
  uint64_t pos = position_;
  uint32_t done = 0;
  while (done < n) {
    size_t index = static_cast<size_t>(pos / kBlockSize);
    uint32_t offset = static_cast<uint32_t>(pos % kBlockSize);
    uint32_t step = std::min(kBlockSize - offset, n - done);
    uint8_t* block = blocks_[index]->data + offset;
    if (out) {
      std::memcpy(out + done, block, step);
    } else {
      std::memcpy(block, in + done, step);
    }
    done += step;
    pos += step;
  }
}

uint32_t VeskMemStream::Read(void* buffer, uint32_t count) {
  if (position_ >= size_) return 0;
  uint32_t n = std::min(count, size_ - position_);
  if (n == 0) return 0;
  EnsureBlocks(position_, static_cast<uint64_t>(position_) + n);
  Copy(static_cast<uint8_t*>(buffer), nullptr, n);
  position_ += n;
  return n;
}

uint32_t VeskMemStream::Write(const void* buffer, uint32_t count) {
  uint32_t n;
  if (fixed_) {
    if (position_ >= size_) return 0;
    n = std::min(count, size_ - position_);
  } else {
    // Positions are 32-bit: a write never carries the stream past 4 GiB.
    n = static_cast<uint32_t>(std::min<uint64_t>(count, UINT32_MAX - position_));
  }
  EnsureBlocks(position_, static_cast<uint64_t>(position_) + n);
  if (n > 0) Copy(nullptr, static_cast<const uint8_t*>(buffer), n);
  position_ += n;
  size_ = std::max(size_, position_);
  return n;
}

uint32_t VeskMemStream::Seek(uint32_t position) {
  position_ = position;
  return 0;
}
