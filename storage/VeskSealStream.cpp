// VeskSealStream (see VeskSealStream.h).
#include "storage/VeskSealStream.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "kernel/ref_ptr.h"
#include "platform/Cp932.h"
#include "platform/CrtRand.h"
#include "platform/Files.h"
#include "storage/LittleEndian.h"
#include "storage/StreamRead.h"
#include "storage/VeskFileStream.h"
#include "storage/VeskLZSS.h"

namespace {

// The marker is kept disguised and built when a header is written; reading
// does not compare it.
constexpr uint32_t kMarkerDisguised = 0x1F0B1A5Cu;
constexpr uint32_t kMarkerKey = 0x4C4E5F0Fu;

// Byte pairs of the header exchange: each joins a byte of one of the words
// at offsets 4, 8 and 12 with a byte of another.
constexpr int kExchange[4][2] = {{5, 9}, {6, 14}, {11, 12}, {7, 13}};

}  // namespace

uint32_t VeskSealStream::Checksum(const uint8_t* data, uint32_t size) {
  uint32_t sum = 0x5EA1C0DEu;
  for (uint32_t i = 0; i < size; ++i) sum += data[i] * (1u + i % 61u) + (i ^ 0x5Au);
  return sum;
}

void VeskSealStream::ExchangeHeader(uint8_t* header) {
  for (const auto& pair : kExchange) std::swap(header[pair[0]], header[pair[1]]);
}

VeskSealStream::VeskSealStream() { Reset(); }

VeskSealStream::~VeskSealStream() {
  if (!boundFile_.empty()) {
    std::string path = boundFile_;
    SaveToFile(path.c_str());
    boundFile_.clear();
  }
}

void VeskSealStream::Reset() {
  Clear();
  uint8_t zeros[kMinimumSize] = {};
  Write(zeros, kMinimumSize);
  Seek(0);
}

int32_t VeskSealStream::Save(IGStream* target) {
  uint32_t size = GetSize();
  if (size == 0 || target == nullptr) return 0;
  boundFile_.clear();

  uint8_t header[kHeaderSize];
  PutU32(header + 0, kMarkerDisguised ^ kMarkerKey);
  PutU32(header + 8, static_cast<uint32_t>(CrtRand()));
  PutU32(header + 12, size);

  std::vector<uint8_t> work(size);
  Seek(0);
  uint32_t got = Read(work.data(), size);
  if (got != size) return 0;
  PutU32(header + 4, Checksum(work.data(), size));
  for (auto& b : work) b = static_cast<uint8_t>(~b);

  VeskLZSS lz;
  uint8_t* packed = nullptr;
  uint32_t packedLength = 0;
  int32_t r = lz.Encode(work.data(), &packed, size, &packedLength, true);
  std::unique_ptr<uint8_t[]> owner(packed);
  // The encoder fails only where its output could not be allocated.
  if (r == VeskLZSS::kFail) throw std::bad_alloc();
  if (r != 0) {
    // Only a one-byte content cannot be encoded within 2n bytes; its
    // compressed form is a flag byte and the literal.
    packedLength = 0;
    if (size == 1) {
      owner.reset(new uint8_t[2]{0x01, work[0]});
      packedLength = 2;
    } else {
      return 0;
    }
  }
  ExchangeHeader(header);
  uint32_t written = target->Write(header, kHeaderSize);
  written += target->Write(owner.get(), packedLength);
  return static_cast<int32_t>(written);
}

bool VeskSealStream::Load(IGStream* source, uint32_t mostPlain) {
  return LoadChecked(source, mostPlain) == S_OK;
}

HRESULT VeskSealStream::LoadChecked(IGStream* source, uint32_t mostPlain) {
  try {
    Reset();
    if (source == nullptr) return E_FAIL;
    uint8_t header[kHeaderSize];
    if (source->Read(header, kHeaderSize) != kHeaderSize) return E_FAIL;
    ExchangeHeader(header);
    uint32_t checksum = GetU32(header + 4);
    uint32_t plainLength = GetU32(header + 12);

    uint32_t p = source->Tell();
    // The plain length comes from the file: it must be producible from the
    // bytes that are there, or it is refused before anything is allocated.
    // The source's size is a claim too, so the payload is read in pieces
    // and the length checked against what arrived. What follows the block
    // (a picture's pixels, the rest of a file of gigabytes) is not read: no
    // decode to the plain length uses more than MostStored of it.
    const uint64_t left = StreamBytesLeft(source);
    if (plainLength == 0 || plainLength > mostPlain || plainLength > VeskLZSS::MostDecoded(left)) return E_FAIL;
    std::vector<uint8_t> payload;
    const uint32_t wanted =
        static_cast<uint32_t>(std::min<uint64_t>(left, VeskLZSS::MostStored(plainLength)));
    uint32_t got = ReadClaimedBytes(source, wanted, &payload);
    if (plainLength > VeskLZSS::MostDecoded(got)) return E_FAIL;

    // The plain bytes' memory is taken here, where running out of it is
    // told apart from damage (the decoder's own allocation would fail as
    // damaged data does).
    std::unique_ptr<uint8_t[]> owner(new uint8_t[plainLength]);
    uint8_t* plain = owner.get();
    VeskLZSS lz;
    uint32_t consumed = 0;
    if (lz.DecodeToLengthEx(payload.data(), got, &plain, plainLength, &consumed, false) != 0) return E_FAIL;
    payload = std::vector<uint8_t>();
    for (uint32_t i = 0; i < plainLength; ++i) plain[i] = static_cast<uint8_t>(~plain[i]);
    if (Checksum(plain, plainLength) != checksum) return E_FAIL;

    Seek(0);
    if (Write(plain, plainLength) < plainLength) {
      Seek(0);
      return E_FAIL;
    }
    Seek(0);
    source->Seek(p + consumed);
    return S_OK;
  } catch (const std::bad_alloc&) {
    // Memory ran out for bytes that are really there: no fault of the
    // data, and the content is the 100 zero bytes again (the memory the
    // load had is free by now).
    Reset();
    return E_OUTOFMEMORY;
  }
}

int32_t VeskSealStream::SaveToFile(const char* path, uint64_t mostBytes) {
  if (path == nullptr || *path == '\0') return 0;
  // Save ends the write-back duty; a write that then fails must not lose
  // it, or the content would never reach the bound file.
  const std::string bound = boundFile_;
  int32_t written = 0;
  bool ok = false;
  try {
    ref_ptr<VeskMemStream> sealed(new VeskMemStream());
    written = Save(sealed.Get());
    if (written > 0 && sealed->GetSize() > mostBytes) {
      FileSetLastFault(SystemErrorText(EFBIG));
    } else if (written > 0) {
      std::vector<uint8_t> bytes(sealed->GetSize());
      sealed->Seek(0);
      sealed->Read(bytes.data(), static_cast<uint32_t>(bytes.size()));
      ok = FileReplace(path, bytes.data(), bytes.size());
    }
  } catch (const std::bad_alloc&) {
    FileSetLastFault(SystemErrorText(ENOMEM));
  }
  if (!ok) boundFile_ = bound;
  return ok ? written : 0;
}

bool VeskSealStream::LoadFile(const char* path, bool readOnly) {
  if (!boundFile_.empty()) {
    std::string bound = boundFile_;
    SaveToFile(bound.c_str());
    boundFile_.clear();
  }
  VeskFileStream* file = new VeskFileStream();
  file->AddRef();
  bool result;
  if (file->Open(path, "rb")) {
    result = Load(file);
    // Bound only after a successful load: a file that failed to load is
    // never written back over with the zeros this stream then holds.
    if (result && !readOnly) boundFile_ = path;
  } else {
    result = !readOnly;
  }
  file->Release();
  return result;
}
