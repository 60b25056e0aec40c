// The save-file codec (see SaveDataFile.h).
#include "scenario/SaveDataFile.h"

#include <cstring>
#include <memory>

#include "kernel/IGBuffer.h"
#include "kernel/VeskBuffer.h"
#include "secure/IGSecure.h"
#include "secure/IGSecureMng.h"
#include "storage/CDBBlockScan.h"
#include "storage/IGCDBNode.h"
#include "storage/IGStream.h"
#include "storage/LittleEndian.h"
#include "storage/VeskCDBNode.h"
#include "storage/VeskLZSS.h"
#include "storage/VeskMemStream.h"

// The header begins with these 20 bytes, compared and copied with no terminator.
const char kSaveDataMagic[20] = {'S', 'A', 'V', 'E', 'D', 'A', 'T', 'A', '_', 'V',
                                 'e', 'r', '_', '2', '.', '0', '0', ' ', '\r', '\n'};

namespace {

// LZSS cannot expand a byte into more than 144 / 17 bytes (a flag byte and
// eight two-byte matches of 18 bytes each), so a plain length above nine
// times the stored one is damage and never worth allocating.
constexpr uint64_t kMaxExpansion = 9;

// The unread bytes from the current position, and 0 when the position is at or past the end, so
// the callers' "size > BytesLeft" checks never meet an unsigned wrap; a 100-byte stream positioned
// at 120 leaves 0.
uint32_t BytesLeft(IGStream* stream) {
  const uint32_t size = stream->GetSize();
  const uint32_t at = stream->Tell();
  return at < size ? size - at : 0;
}

// Stops at the first zero or after size bytes, so a 256-byte field with no zero comes back as all
// 256 characters and nothing past the field is read.
std::string BoundedText(const uint8_t* p, uint32_t size) {
  uint32_t n = 0;
  while (n < size && p[n] != 0) ++n;
  return std::string(reinterpret_cast<const char*>(p), n);
}

// The field is zeroed first, so a shorter text is padded with zeros and a null text leaves it all
// zeros; a text of size characters or more fills the field with no terminator, which BoundedText
// reads back whole.
void BoundedCopy(uint8_t* out, const char* text, uint32_t size) {
  std::memset(out, 0, size);
  if (!text) return;
  for (uint32_t i = 0; i < size && text[i] != 0; ++i) out[i] = static_cast<uint8_t>(text[i]);
}

// With size 0 the copy is skipped, so data may then be null; an invalid buffer from CreateBuffer
// is returned as is for the caller to test.
ref_ptr<IGBuffer> BufferOf(const uint8_t* data, uint32_t size) {
  ref_ptr<IGBuffer> buffer = CreateBuffer();
  if (!buffer.IsValid()) return buffer;
  buffer->SetSize(size);
  if (size != 0) std::memcpy(buffer->GetData(), data, size);
  return buffer;
}

// A zero size succeeds without calling Read, so callers may pass the data() of an empty vector.
bool ReadExactly(IGStream* stream, void* out, uint32_t size) {
  return size == 0 || stream->Read(out, size) == size;
}

using SaveDataLayout::kAppOffset;
using SaveDataLayout::kBodySizeOffset;
using SaveDataLayout::kBodyStoredOffset;
using SaveDataLayout::kChecksumOffset;
using SaveDataLayout::kInfoSizeOffset;
using SaveDataLayout::kKindOffset;
using SaveDataLayout::kScramblerOffset;
using SaveDataLayout::kTextSize;

}  // namespace

uint32_t SaveHeaderWord(const SaveDataHeader& header, uint32_t offset) { return GetU32(header.bytes + offset); }
void SetSaveHeaderWord(SaveDataHeader* header, uint32_t offset, uint32_t value) {
  PutU32(header->bytes + offset, value);
}

// Each GUID takes 16 bytes from kScramblerOffset (Data1 as four little-endian bytes, Data2 and
// Data3 as two each, Data4 as is), so index 3 spans bytes 592 to 607 and ends right at
// kInfoSizeOffset; index is not range-checked.
GUID SaveHeaderScrambler(const SaveDataHeader& header, int index) {
  const uint8_t* p = header.bytes + kScramblerOffset + 16 * index;
  GUID g;
  g.Data1 = GetU32(p);
  g.Data2 = static_cast<uint16_t>(p[4] | (p[5] << 8));
  g.Data3 = static_cast<uint16_t>(p[6] | (p[7] << 8));
  std::memcpy(g.Data4, p + 8, 8);
  return g;
}

void SetSaveHeaderScrambler(SaveDataHeader* header, int index, const GUID& g) {
  uint8_t* p = header->bytes + kScramblerOffset + 16 * index;
  PutU32(p, g.Data1);
  p[4] = static_cast<uint8_t>(g.Data2);
  p[5] = static_cast<uint8_t>(g.Data2 >> 8);
  p[6] = static_cast<uint8_t>(g.Data3);
  p[7] = static_cast<uint8_t>(g.Data3 >> 8);
  std::memcpy(p + 8, g.Data4, 8);
}

std::string SaveHeaderAppName(const SaveDataHeader& header) { return BoundedText(header.bytes + kAppOffset, kTextSize); }
std::string SaveHeaderKind(const SaveDataHeader& header) { return BoundedText(header.bytes + kKindOffset, kTextSize); }

const char* SaveDataFaultText(SaveDataFault fault) {
  switch (fault) {
    case SaveDataFault::None: return "no fault";
    case SaveDataFault::ShortHeader: return "the file is shorter than its header";
    case SaveDataFault::Magic: return "not a save file (wrong magic)";
    case SaveDataFault::OtherApplication: return "saved by another application";
    case SaveDataFault::Checksum: return "the header checksum does not match";
    case SaveDataFault::InfoPastEnd: return "the info block runs past the end";
    case SaveDataFault::ThumbnailPastEnd: return "the thumbnail runs past the end";
    case SaveDataFault::BodyPastEnd: return "the body runs past the end";
    case SaveDataFault::BodySize: return "the body's plain length is impossible";
    case SaveDataFault::UnknownScrambler: return "the body names an unknown scrambler";
    case SaveDataFault::Decompress: return "the body does not decompress";
    case SaveDataFault::Tree: return "the body is not a tree";
    case SaveDataFault::WriteFailed: return "a write fell short";
    case SaveDataFault::CallStackTooDeep: return "the saved call stack is deeper than a run can make it";
  }
  // Reached only for a value outside the listed enumerators.
  return "unknown fault";
}

uint32_t SaveHeaderChecksum(const SaveDataHeader& header) {
  uint32_t sum = 0;
  // Each byte is weighted by its index, so byte 0 never counts and the bytes from kChecksumOffset
  // on (the checksum itself, sizes, scramblers, info length) lie outside the sum; with only byte 1
  // nonzero and equal to 65 the sum is 65.
  for (uint32_t i = 0; i < kChecksumOffset; ++i) sum += i * header.bytes[i];
  return sum;
}

void InitSaveHeader(SaveDataHeader* header, const char* appName, const char* kind) {
  std::memset(header->bytes, 0, SaveDataHeader::kSize);
  std::memcpy(header->bytes, kSaveDataMagic, sizeof(kSaveDataMagic));
  BoundedCopy(header->bytes + kAppOffset, appName, kTextSize);
  BoundedCopy(header->bytes + kKindOffset, kind ? kind : "SaveData", kTextSize);
  // The checksum goes in last because it covers the magic and both texts; the words written later,
  // at offsets 536 and above, lie outside it and need no new checksum.
  SetSaveHeaderWord(header, kChecksumOffset, SaveHeaderChecksum(*header));
}

SaveDataFault CheckSaveHeader(const SaveDataHeader& header, const char* appName) {
  // The checks run as magic, application, checksum, and the first that fails is the fault
  // reported.
  if (std::memcmp(header.bytes, kSaveDataMagic, sizeof(kSaveDataMagic)) != 0) return SaveDataFault::Magic;
  // strncmp stops at the first zero or after kTextSize bytes, so a name field without a terminator
  // is still compared within its 256 bytes.
  if (appName && std::strncmp(reinterpret_cast<const char*>(header.bytes + kAppOffset), appName,
                              kTextSize) != 0)
    return SaveDataFault::OtherApplication;
  if (SaveHeaderChecksum(header) != SaveHeaderWord(header, kChecksumOffset)) return SaveDataFault::Checksum;
  return SaveDataFault::None;
}

HRESULT ReadSaveHeaderFrom(IGStream* stream, SaveDataHeader* header, const char* appName, SaveDataFault* fault) {
  SaveDataFault local = SaveDataFault::None;
  // A null stream or header and a read shorter than kSize bytes all count as ShortHeader; the
  // fault is written on success too, as None.
  if (!stream || !header || stream->Read(header->bytes, SaveDataHeader::kSize) != SaveDataHeader::kSize)
    local = SaveDataFault::ShortHeader;
  else
    local = CheckSaveHeader(*header, appName);
  if (fault) *fault = local;
  return local == SaveDataFault::None ? S_OK : E_FAIL;
}

HRESULT ReadSaveInfoBytes(IGStream* stream, const SaveDataHeader& header, std::vector<uint8_t>* out) {
  const uint32_t size = SaveHeaderWord(header, kInfoSizeOffset);
  // A length larger than the rest of the stream is refused before anything is allocated or read.
  if (size > BytesLeft(stream)) return E_FAIL;
  if (!out) {
    // With no output wanted the block is passed over by seeking rather than read.
    stream->Seek(stream->Tell() + size);
    return S_OK;
  }
  out->resize(size);
  return ReadExactly(stream, out->data(), size) ? S_OK : E_FAIL;
}

HRESULT ReadSaveThumbnailBytes(IGStream* stream, std::vector<uint8_t>* out) {
  uint8_t word[4];
  // The four-byte little-endian length word comes first and must itself fit in what is left.
  if (BytesLeft(stream) < 4 || !ReadExactly(stream, word, 4)) return E_FAIL;
  const uint32_t size = GetU32(word);
  if (size > BytesLeft(stream)) return E_FAIL;
  if (!out) {
    stream->Seek(stream->Tell() + size);
    return S_OK;
  }
  out->resize(size);
  return ReadExactly(stream, out->data(), size) ? S_OK : E_FAIL;
}

HRESULT DecodeSaveBody(const uint8_t* stored, uint32_t storedSize, const SaveDataHeader& header,
                       IGSecureMng* secures, std::vector<uint8_t>* plain, SaveDataFault* fault) {
  // Stores the fault when the caller asked for one and yields E_FAIL, so each refusal below is a
  // single return.
  auto fail = [fault](SaveDataFault f) {
    if (fault) *fault = f;
    return E_FAIL;
  };
  const uint32_t plainSize = SaveHeaderWord(header, kBodySizeOffset);
  // kMaxExpansion is 64-bit, so the product cannot wrap: 100 stored bytes allow a plain length up
  // to 900, and 901 is BodySize; zero on either side is refused too.
  if (plainSize == 0 || storedSize == 0 || plainSize > kMaxExpansion * storedSize) return fail(SaveDataFault::BodySize);
  if (!secures) return fail(SaveDataFault::UnknownScrambler);
  ref_ptr<IGBuffer> body = BufferOf(stored, storedSize);
  if (!body.IsValid()) return fail(SaveDataFault::Decompress);
  // Descrambling runs from index 3 down to 0, the reverse of EncodeSaveBody's 0 to 3, each stage's
  // output feeding the next; a GUID the registry cannot find, or a failed decode, is
  // UnknownScrambler.
  for (int k = 3; k >= 0; --k) {
    ref_ptr<IGSecure> secure;
    if (FAILED(secures->FindSecure(SaveHeaderScrambler(header, k), secure.ReleaseAndGetAddressOf())) || !secure.IsValid())
      return fail(SaveDataFault::UnknownScrambler);
    ref_ptr<IGBuffer> next;
    if (FAILED(secure->Decode(body.Get(), next.ReleaseAndGetAddressOf())) || !next.IsValid())
      return fail(SaveDataFault::UnknownScrambler);
    body = next;
  }
  auto lzss = std::make_unique<VeskLZSS>();
  uint32_t consumed = 0;
  // The output is sized to the header's plain length before decoding, and DecodeToLengthEx writes
  // into it through out; any result other than kOk is Decompress.
  plain->resize(plainSize);
  uint8_t* out = plain->data();
  if (lzss->DecodeToLengthEx(body->GetData(), body->GetSize(), &out, plainSize, &consumed, false) != VeskLZSS::kOk)
    return fail(SaveDataFault::Decompress);
  if (fault) *fault = SaveDataFault::None;
  return S_OK;
}

HRESULT ReadSaveBody(IGStream* stream, const SaveDataHeader& header, IGSecureMng* secures, ref_ptr<IGCDBNode>* tree,
                     SaveDataFault* fault) {
  return ReadSaveBodyWithin(stream, header, secures, SaveBodyLimits(), tree, fault);
}

HRESULT ReadSaveBodyWithin(IGStream* stream, const SaveDataHeader& header, IGSecureMng* secures,
                           const SaveBodyLimits& limits, ref_ptr<IGCDBNode>* tree, SaveDataFault* fault) {
  // The stored length comes from the header and is checked against the bytes left before a buffer
  // for it is allocated.
  const uint32_t storedSize = SaveHeaderWord(header, kBodyStoredOffset);
  if (storedSize > BytesLeft(stream)) {
    if (fault) *fault = SaveDataFault::BodyPastEnd;
    return E_FAIL;
  }
  std::vector<uint8_t> stored(storedSize);
  if (!ReadExactly(stream, stored.data(), storedSize)) {
    if (fault) *fault = SaveDataFault::BodyPastEnd;
    return E_FAIL;
  }
  std::vector<uint8_t> plain;
  if (FAILED(DecodeSaveBody(stored.data(), storedSize, header, secures, &plain, fault))) return E_FAIL;
  // The stored bytes are released here, so they and the plain bytes are not both held while the
  // tree is built.
  stored = std::vector<uint8_t>();
  // The caps are checked on the block itself, before a tree is made of it:
  // a body over them costs no more than reading it.
  if (limits.maxCallDepth > 0) {
    // The run is scanned only up to maxCallDepth + 1 entries, enough to tell whether the cap is
    // passed; with a cap of 10 an eleventh "sequence" entry is CallStackTooDeep, while a run that
    // cannot be read is not refused here and the load goes on.
    const CDBNumberedRun calls = FindNumberedRun(plain.data(), plain.size(), "sequence", limits.maxCallDepth + 1);
    if (calls.readable && calls.length > limits.maxCallDepth) {
      if (fault) *fault = SaveDataFault::CallStackTooDeep;
      return E_FAIL;
    }
  }
  if (limits.keepHistory > 0) {
    size_t size = plain.size();
    // The history entries are pruned in place in the plain bytes; size comes back as the new
    // length, and the vector is shrunk to it only when the call reports true.
    if (KeepLastNumberedEntries(plain.data(), &size, "history", limits.keepHistory)) plain.resize(size);
  }
  // The stream reads from plain, which stays in scope until this function returns, past the Load
  // below.
  ref_ptr<VeskMemStream> source(new VeskMemStream(plain.data(), static_cast<uint32_t>(plain.size())));
  ref_ptr<IGCDBNode> node(new VeskCDBNode());
  // A Load result of 0 means the bytes are not a tree; *tree is set only on success.
  if (node->Load(source.Get()) == 0) {
    if (fault) *fault = SaveDataFault::Tree;
    return E_FAIL;
  }
  *tree = node;
  if (fault) *fault = SaveDataFault::None;
  return S_OK;
}

HRESULT EncodeSaveBody(const std::vector<uint8_t>& plain, IGSecureMng* secures, SaveDataHeader* header,
                       std::vector<uint8_t>* stored) {
  // An empty body is refused, as DecodeSaveBody refuses a zero plain length.
  if (!secures || plain.empty()) return E_FAIL;
  auto lzss = std::make_unique<VeskLZSS>();
  uint8_t* packed = nullptr;
  uint32_t packedSize = 0;
  if (lzss->EncodeBounded(plain.data(), static_cast<uint32_t>(plain.size()), &packed, &packedSize, true) !=
          VeskLZSS::kOk ||
      !packed) {
    // delete[] of a null pointer does nothing, so this cleanup holds whether or not the encoder
    // allocated.
    delete[] packed;
    return E_FAIL;
  }
  ref_ptr<IGBuffer> body = BufferOf(packed, packedSize);
  // BufferOf has copied the packed bytes into the buffer, so the encoder's array is freed at once.
  delete[] packed;
  if (!body.IsValid()) return E_FAIL;
  // These two lengths are what DecodeSaveBody later checks and sizes its output by.
  SetSaveHeaderWord(header, kBodySizeOffset, static_cast<uint32_t>(plain.size()));
  SetSaveHeaderWord(header, kBodyStoredOffset, packedSize);
  // Each stage draws a GUID, records it in header slot k before using it, and encodes the previous
  // stage's output, so the slot order is the order DecodeSaveBody undoes from slot 3 down.
  for (int k = 0; k < 4; ++k) {
    const GUID* drawn = secures->GetRandomGUID();
    if (!drawn) return E_FAIL;
    const GUID g = *drawn;
    SetSaveHeaderScrambler(header, k, g);
    ref_ptr<IGSecure> secure;
    if (FAILED(secures->FindSecure(g, secure.ReleaseAndGetAddressOf())) || !secure.IsValid()) return E_FAIL;
    ref_ptr<IGBuffer> next;
    if (FAILED(secure->Encode(body.Get(), next.ReleaseAndGetAddressOf())) || !next.IsValid()) return E_FAIL;
    body = next;
  }
  stored->assign(body->GetData(), body->GetData() + body->GetSize());
  return S_OK;
}

HRESULT WriteSaveParts(IGStream* stream, const SaveDataHeader& header, const std::vector<uint8_t>& info,
                       const std::vector<uint8_t>& thumbnailJpeg, const std::vector<uint8_t>& body) {
  if (!stream) return E_FAIL;
  auto put = [stream](const void* data, size_t size) {
    // A part longer than one 32-bit write can carry, or a write returning fewer bytes, fails;
    // empty parts are not written at all.
    return size == 0 || (size <= UINT32_MAX && stream->Write(data, static_cast<uint32_t>(size)) == size);
  };
  uint8_t word[4];
  PutU32(word, static_cast<uint32_t>(thumbnailJpeg.size()));
  // The parts go out in the order the readers take them, and the && chain stops at the first short
  // write.
  const bool ok = put(header.bytes, SaveDataHeader::kSize) && put(info.data(), info.size()) && put(word, 4) &&
                  put(thumbnailJpeg.data(), thumbnailJpeg.size()) && put(body.data(), body.size());
  return ok ? S_OK : E_FAIL;
}

std::vector<uint8_t> SaveTreeBytes(IGCDBNode* tree) {
  ref_ptr<VeskMemStream> stream(new VeskMemStream());
  // The tree is serialized into a memory stream, which is then rewound and read back whole into a
  // vector of its size.
  tree->Save(stream.Get());
  std::vector<uint8_t> bytes(stream->GetSize());
  stream->Seek(0);
  if (!bytes.empty()) stream->Read(bytes.data(), static_cast<uint32_t>(bytes.size()));
  return bytes;
}
