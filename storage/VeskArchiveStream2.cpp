// VeskArchiveStream2 (see VeskArchiveStream2.h).
#include "storage/VeskArchiveStream2.h"

#include <algorithm>
#include <cstring>

#include "kernel/VeskBuffer.h"
#include "storage/ArchiveFormat.h"

namespace {
using archive2::kBlockShift;
using archive2::kBlockSize;
using archive2::kDescGuidOffset;
using archive2::kDescOffsetField;
using archive2::kDescSizeField;
}  // namespace

VeskArchiveStream2::VeskArchiveStream2(const uint8_t* desc, IGStream* archive,
                                       IGSecureMng* registry)
    : archive_(archive) {
  // The descriptor is read only here: its size, offset and scramblers are taken over, so the
  // descriptor bytes need not outlive the stream.
  size_ = GetU32(desc + kDescSizeField);
  offset_ = GetU32(desc + kDescOffsetField);
  for (int k = 0; k < 4; ++k) {
    // Without a registry every slot stays empty, and any block that is not empty then fails to
    // load.
    if (registry == nullptr) break;
    GUID guid = archive2::GetGuid(desc + kDescGuidOffset[k]);
    IGSecure** place = secures_[k].ReleaseAndGetAddressOf();
    // A failed look-up leaves its slot empty, which matters only when a block using that slot is
    // loaded.
    registry->FindSecure(guid, place);
  }
}

VeskArchiveStream2::~VeskArchiveStream2() { blocks_.clear(); }

uint32_t VeskArchiveStream2::Seek(uint32_t position) {
  // Positions beyond the entry clamp to its end, so a later Read returns 0; the result is always
  // 0.
  position_ = std::min(position, size_);
  return 0;
}

IGBuffer* VeskArchiveStream2::LoadBlock(uint32_t i) {
  for (auto it = blocks_.begin(); it != blocks_.end(); ++it) {
    if (it->number == i) {
      // A cache hit is spliced to the front without copying, which keeps the list ordered with the
      // most recently used block first.
      blocks_.splice(blocks_.begin(), blocks_, it);
      return blocks_.front().block.Get();
    }
  }
  uint64_t blockStart = static_cast<uint64_t>(i) * kBlockSize;
  // Example: for an entry two and a half blocks long, block 2 holds half a block and block 3 has
  // length 0.
  uint32_t length = blockStart >= size_ ? 0 : static_cast<uint32_t>(std::min<uint64_t>(size_ - blockStart, kBlockSize));
  ref_ptr<IGBuffer> decoded;
  if (length == 0) {
    // Nothing is stored for an empty block: no scrambler is involved.
    decoded = CreateBuffer();
    if (!decoded.IsValid()) return nullptr;
  } else {
    // The stored block must lie within the 32-bit positions of the archive.
    if (static_cast<uint64_t>(offset_) + blockStart + length > UINT32_MAX) return nullptr;
    IGSecure* secure = secures_[i % 4].Get();
    if (secure == nullptr || !archive_.IsValid()) return nullptr;
    ref_ptr<IGBuffer> stored = CreateBuffer();
    if (!stored.IsValid()) return nullptr;
    stored->SetSize(length);
    // The shared archive stream's position is restored, so its other readers find it where they
    // left it.
    uint32_t remembered = archive_->Tell();
    archive_->Seek(offset_ + static_cast<uint32_t>(blockStart));
    uint32_t got = archive_->Read(stored->GetData(), length);
    archive_->Seek(remembered);
    // An archive shorter than its descriptors say: the block is unreadable.
    if (got != length) return nullptr;
    HRESULT hr = secure->Decode(stored.Get(), decoded.ReleaseAndGetAddressOf());
    if (FAILED(hr) || !decoded.IsValid() || decoded->GetSize() != length) return nullptr;
    // Counts real decodes only; cache hits and empty blocks are not counted.
    ++decodes_;
  }
  blocks_.push_front({decoded, i});
  while (blocks_.size() > 3) blocks_.pop_back();
  return blocks_.front().block.Get();
}

uint32_t VeskArchiveStream2::Read(void* buffer, uint32_t count) {
  // Seek keeps position_ at most size_, so the subtraction cannot wrap.
  uint32_t n = std::min(size_ - position_, count);
  // A read of nothing touches no block (an empty entry has no scrambler).
  if (n == 0) return 0;
  uint64_t begin = position_;
  uint64_t end = begin + n;
  uint8_t* out = static_cast<uint8_t*>(buffer);
  uint32_t copied = 0;
  // Block indexes run up to the block that holds end, inclusive. When end lies on a block
  // boundary, that last block adds nothing, since stop does not exceed start.
  for (uint64_t i = begin >> kBlockShift; i <= (end >> kBlockShift); ++i) {
    IGBuffer* block = LoadBlock(static_cast<uint32_t>(i));
    // A block that cannot be loaded ends the read short, and only the bytes already copied are
    // counted.
    if (block == nullptr) break;
    uint64_t blockStart = i * kBlockSize;
    uint64_t start = std::max(begin, blockStart);
    uint64_t stop = std::min(end, blockStart + block->GetSize());
    if (stop > start) {
      std::memcpy(out + copied, block->GetData() + (start - blockStart), static_cast<size_t>(stop - start));
      copied += static_cast<uint32_t>(stop - start);
    }
  }
  // The position advances only by what was actually copied.
  Seek(position_ + copied);
  return copied;
}
