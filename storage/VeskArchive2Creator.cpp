// VeskArchive2Creator (see VeskArchive2Creator.h).
#include "storage/VeskArchive2Creator.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "kernel/IGInterfaceMng.h"
#include "kernel/VeskBuffer.h"
#include "kernel/VeskClassGuids.h"
#include "secure/VeskSecureTable.h"
#include "storage/ArchiveFormat.h"
#include "storage/VeskCDBNode.h"
#include "storage/VeskMemStream.h"


VeskArchive2Creator::~VeskArchive2Creator() {
  registry_.Release();
  index_.Release();
  output_.Release();
}

HRESULT VeskArchive2Creator::Fail() {
  // Failures are sticky: nothing in this class clears failed_, and AddData, AddStream and Finish
  // check it first.
  failed_ = true;
  return E_FAIL;
}

HRESULT VeskArchive2Creator::Begin(IGStream* output) {
  if (output == nullptr) return Fail();
  if (FAILED(CreateInstance(CLSID_VeskSecureMng, &registry_)) || !registry_.IsValid()) return Fail();
  output_ = ref_ptr<IGStream>(output);
  basePosition_ = output->Tell();
  index_ = ref_ptr<IGCDBNode>(new VeskCDBNode());

  // The header starts as zeros with the 2.1 magic; Finish fills in the index offset and size.
  std::memset(header_, 0, sizeof header_);
  std::memcpy(header_, archive2::kMagic21, archive2::kMagicSize);
  // One random GUID goes into each index scrambler slot. Finish reads them back from header_ to
  // scramble the index.
  for (uint32_t field : archive2::kIndexGuidOffset) {
    const GUID* guid = registry_->GetRandomGUID();
    if (guid == nullptr) return Fail();
    archive2::PutGuid(header_ + field, *guid);
  }
  // The header is written unscrambled as a placeholder so that the entries follow it; Finish
  // overwrites it in place.
  if (output->Write(header_, archive2::kHeaderSize) != archive2::kHeaderSize) return Fail();
  // Entry offsets count from the start of the header, so the first entry sits at kHeaderSize.
  writeOffset_ = archive2::kHeaderSize;
  return S_OK;
}

HRESULT VeskArchive2Creator::AddData(const char* name, const void* data, uint32_t size) {
  if (failed_) return E_FAIL;
  // A null data pointer is accepted only with size 0.
  if (size > 0 && data == nullptr) return Fail();
  ref_ptr<VeskMemStream> source(new VeskMemStream(const_cast<void*>(data), size));
  return AddStream(name, source.Get());
}

HRESULT VeskArchive2Creator::AddStream(const char* name, IGStream* source) {
  // After a failed entry the output no longer matches the write offset:
  // later entries would be indexed at the wrong bytes.
  if (failed_) return E_FAIL;
  if (!output_.IsValid() || !index_.IsValid() || source == nullptr || name == nullptr) return Fail();
  uint8_t desc[archive2::kDescSize] = {};
  uint32_t p = source->Tell();
  uint32_t total = source->GetSize();
  // The entry is the source from its current position to its end; a position past the end gives an
  // empty entry.
  uint32_t size = total > p ? total - p : 0;
  // Entry positions are 32-bit: an entry that would end beyond them is refused.
  if (static_cast<uint64_t>(writeOffset_) + size > UINT32_MAX) return Fail();
  PutU32(desc + archive2::kDescSizeField, size);
  PutU32(desc + archive2::kDescOffsetField, writeOffset_);

  HRESULT result = S_OK;
  // An empty entry draws no scramblers and writes no bytes, and the reader decodes no block for
  // it.
  if (size != 0) {
    ref_ptr<IGSecure> secures[4];
    for (int k = 0; k < 4; ++k) {
      const GUID* guid = registry_->GetRandomGUID();
      if (guid == nullptr) return Fail();
      archive2::PutGuid(desc + archive2::kDescGuidOffset[k], *guid);
      if (FAILED(registry_->FindSecure(*guid, secures[k].ReleaseAndGetAddressOf())) ||
          !secures[k].IsValid()) {
        return Fail();
      }
    }
    uint32_t remaining = size;
    // Block k is scrambled with secures[k % 4], the same rotation VeskArchiveStream2::LoadBlock
    // uses. An entry of five blocks uses scramblers 0, 1, 2, 3 and then 0 again.
    for (uint32_t block = 0; remaining > 0; ++block) {
      uint32_t want = std::min(remaining, archive2::kBlockSize);
      ref_ptr<IGBuffer> plain = CreateBuffer();
      if (!plain.IsValid()) return Fail();
      plain->SetSize(want);
      uint32_t got = source->Read(plain->GetData(), want);
      // A source that delivers less than it promised would leave the later
      // blocks of this entry misplaced: the entry and the archive fail.
      if (got != want) {
        result = Fail();
        break;
      }
      ref_ptr<IGBuffer> encoded;
      if (FAILED(secures[block % 4]->Encode(plain.Get(), encoded.ReleaseAndGetAddressOf())) ||
          !encoded.IsValid() || encoded->GetSize() != want) {
        result = Fail();
        break;
      }
      if (output_->Write(encoded->GetData(), want) != want) {
        result = Fail();
        break;
      }
      remaining -= want;
    }
  }
  // The offset advances even when the entry failed; failed_ then stops every later call, so the
  // stale offset is never used.
  writeOffset_ += size;
  if (SUCCEEDED(result)) {
    std::string entry = name;
    // Names are always upper-cased here, because the archive written is version 2.1.
    UpperCaseArchiveName(entry);
    IGCDBDataBinary* item = index_->GetOrCreateBinary(entry.c_str());
    if (item == nullptr || FAILED(item->SetData(desc, archive2::kDescSize))) result = Fail();
  }
  // On every path that reaches this line, the source is put back where it was found, whether or
  // not the entry was written.
  source->Seek(p);
  return result;
}

// Reserved values are not supported: the result is always E_FAIL, and the creation is not marked
// as failed.
HRESULT VeskArchive2Creator::AddReserved(uint32_t) { return E_FAIL; }

HRESULT VeskArchive2Creator::Finish() {
  // A creation that met a failure writes neither index nor header: the
  // placeholder header never opens as an archive.
  if (failed_) return E_FAIL;
  if (!output_.IsValid() || !index_.IsValid() || !registry_.IsValid()) return Fail();
  ref_ptr<VeskMemStream> scratch(new VeskMemStream());
  // The index is serialised to memory first, because its scrambled size must go into the header.
  index_->Save(scratch.Get());
  scratch->Seek(0);
  ref_ptr<IGBuffer> index = CreateBuffer();
  if (!index.IsValid()) return Fail();
  index->SetSize(scratch->GetSize());
  if (scratch->Read(index->GetData(), index->GetSize()) != index->GetSize()) return Fail();
  // The index is scrambled with the header's GUIDs in array order; VeskArchive2::Open undoes them
  // from the last to the first.
  for (uint32_t field : archive2::kIndexGuidOffset) {
    ref_ptr<IGSecure> secure;
    if (FAILED(registry_->FindSecure(archive2::GetGuid(header_ + field), secure.ReleaseAndGetAddressOf())) ||
        !secure.IsValid()) {
      return Fail();
    }
    ref_ptr<IGBuffer> next;
    if (FAILED(secure->Encode(index.Get(), next.ReleaseAndGetAddressOf())) || !next.IsValid()) {
      return Fail();
    }
    index = next;
  }
  uint32_t here = output_->Tell();
  // The index offset is stored relative to basePosition_, where the header sits.
  PutU32(header_ + archive2::kIndexOffsetField, here - basePosition_);
  PutU32(header_ + archive2::kIndexSizeField, index->GetSize());
  if (output_->Write(index->GetData(), index->GetSize()) != index->GetSize()) return Fail();

  // end is remembered so the output can be left after the index once the header has been
  // rewritten.
  uint32_t end = output_->Tell();
  output_->Seek(basePosition_);
  ref_ptr<IGBuffer> plainHeader = CreateBuffer();
  if (!plainHeader.IsValid()) return Fail();
  plainHeader->SetSize(archive2::kHeaderSize);
  std::memcpy(plainHeader->GetData(), header_, archive2::kHeaderSize);
  ref_ptr<IGSecure> headerSecure;
  ref_ptr<IGBuffer> scrambled;
  // The header is scrambled as a whole and must keep kHeaderSize bytes so it fits exactly over the
  // placeholder.
  if (FAILED(registry_->FindSecure(kArchiveHeaderSecureGUID, headerSecure.ReleaseAndGetAddressOf())) ||
      !headerSecure.IsValid() ||
      FAILED(headerSecure->Encode(plainHeader.Get(), scrambled.ReleaseAndGetAddressOf())) ||
      !scrambled.IsValid() || scrambled->GetSize() != archive2::kHeaderSize ||
      output_->Write(scrambled->GetData(), archive2::kHeaderSize) != archive2::kHeaderSize) {
    // Even on failure, the output is left at its end rather than inside the header.
    output_->Seek(end);
    return Fail();
  }
  output_->Seek(end);
  return S_OK;
}
