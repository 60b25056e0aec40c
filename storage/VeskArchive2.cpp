// VeskArchive2: opening an archive and its entries (see VeskArchive2.h).
#include "storage/VeskArchive2.h"

#include <cstring>

#include "kernel/IGInterfaceMng.h"
#include "kernel/VeskBuffer.h"
#include "kernel/VeskClassGuids.h"
#include "kernel/VeskDiagnostics.h"
#include "kernel/VeskGlobals.h"
#include "secure/VeskSecureTable.h"
#include "storage/ArchiveFormat.h"
#include "storage/StreamRead.h"
#include "storage/VeskArchiveStream2.h"
#include "storage/VeskCDBNode.h"
#include "storage/VeskFileStream.h"
#include "storage/VeskMemStream.h"


VeskArchive2::~VeskArchive2() {
  creator_.Release();
  stream_.Release();
  registry_.Release();
  index_.Release();
}

HRESULT VeskArchive2::Open(IGStream* stream) {
  if (stream == nullptr) return E_FAIL;
  // The stream's position on entry; OpenEntry seeks the shared stream back to it.
  basePosition_ = stream->Tell();
  if (FAILED(CreateInstance(CLSID_VeskSecureMng, &registry_)) || !registry_.IsValid()) {
    return E_FAIL;
  }
  // The archive keeps its own reference, because entry streams read their blocks through it later.
  stream_ = ref_ptr<IGStream>(stream);

  ref_ptr<IGBuffer> buffer = CreateBuffer();
  if (!buffer.IsValid()) return E_FAIL;
  buffer->SetSize(archive2::kHeaderSize);
  if (stream->Read(buffer->GetData(), archive2::kHeaderSize) != archive2::kHeaderSize) return E_FAIL;
  ref_ptr<IGSecure> headerSecure;
  if (FAILED(registry_->FindSecure(kArchiveHeaderSecureGUID, headerSecure.ReleaseAndGetAddressOf())) ||
      !headerSecure.IsValid()) {
    return E_FAIL;
  }
  ref_ptr<IGBuffer> header;
  // The header is scrambled as a whole with the fixed header scrambler. Its decoded size must
  // equal kHeaderSize, because the fields below are read at fixed offsets within it.
  if (FAILED(headerSecure->Decode(buffer.Get(), header.ReleaseAndGetAddressOf())) ||
      !header.IsValid() || header->GetSize() != archive2::kHeaderSize) {
    return E_FAIL;
  }
  const uint8_t* h = header->GetData();

  // Version 2.1 archives index their names upper-cased, while 2.0 names are looked up as given. An
  // unknown magic is refused.
  upperCase_ = true;
  const char* version;
  if (std::memcmp(h, archive2::kMagic21, archive2::kMagicSize) == 0) {
    version = "2.1";
  } else if (std::memcmp(h, archive2::kMagic20, archive2::kMagicSize) == 0) {
    version = "2.0";
    upperCase_ = false;
  } else {
    return E_FAIL;
  }

  // The index's place and size come from the file: they must lie within
  // the stream before anything of that size is allocated.
  uint32_t indexOffset = GetU32(h + archive2::kIndexOffsetField);
  uint32_t indexSize = GetU32(h + archive2::kIndexSizeField);
  uint32_t streamSize = stream->GetSize();
  // The sum is taken in 64 bits. In 32 bits, an offset of 0xFFFFFFF0 and a size of 0x20 would wrap
  // to 0x10 and pass the check.
  if (static_cast<uint64_t>(indexOffset) + indexSize > streamSize) return E_FAIL;
  if (indexSize > kMaxIndexBytes) {
    LogStreamTooLarge(stream, "archive", "an index of " + std::to_string(indexSize) + " bytes", kMaxIndexBytes);
    return E_FAIL;
  }
  // Kept for OpenEntry's range check of each descriptor.
  streamSize_ = streamSize;
  stream->Seek(indexOffset);
  buffer->SetSize(indexSize);
  if (stream->Read(buffer->GetData(), indexSize) != indexSize) return E_FAIL;
  ref_ptr<IGBuffer> index = buffer;
  // The index is unscrambled with the header's four GUIDs from the last to the first, the reverse
  // of the order VeskArchive2Creator::Finish applies them in. Each pass feeds the next, and any
  // failed look-up or decode refuses the archive.
  for (int k = 3; k >= 0; --k) {
    ref_ptr<IGSecure> secure;
    if (FAILED(registry_->FindSecure(archive2::GetGuid(h + archive2::kIndexGuidOffset[k]),
                                     secure.ReleaseAndGetAddressOf())) ||
        !secure.IsValid()) {
      return E_FAIL;
    }
    ref_ptr<IGBuffer> next;
    if (FAILED(secure->Decode(index.Get(), next.ReleaseAndGetAddressOf())) || !next.IsValid()) {
      return E_FAIL;
    }
    index = next;
  }

  // A memory stream over the decoded bytes lets the CDB node parse them; the local index owns
  // those bytes until Load has run.
  ref_ptr<VeskMemStream> window(new VeskMemStream(index->GetData(), index->GetSize()));
  index_ = ref_ptr<IGCDBNode>(new VeskCDBNode());
  if (index_->Load(window.Get()) == 0) return E_FAIL;
  // The version found is written into the index under its version key, so callers of GetIndex can
  // read which format was opened.
  std::string key = archive2::VersionKey();
  IGCDBDataString* item = index_->GetOrCreateString(key.c_str());
  if (item == nullptr) return E_FAIL;
  item->Set(version);
  return S_OK;
}

HRESULT VeskArchive2::OpenEntry(const char* path, IGStream** out) {
  if (path == nullptr || out == nullptr || !index_.IsValid() || !stream_.IsValid()) return E_FAIL;
  std::string name = path;
  // Names are matched the way they were stored: upper-cased for 2.1 and as given for 2.0.
  if (upperCase_) UpperCaseArchiveName(name);
  IGCDBData* item = index_->GetData(name.c_str());
  // Only an item of type 0x100 is treated as a binary descriptor; any other type is refused before
  // the cast.
  if (item == nullptr || item->GetType() != 0x100) return E_FAIL;
  auto* binary = static_cast<IGCDBDataBinary*>(item);
  // A descriptor shorter than its 76 bytes is refused, never read past.
  if (binary->GetSize() < archive2::kDescSize || binary->GetData() == nullptr) return E_FAIL;
  const uint8_t* desc = static_cast<const uint8_t*>(binary->GetData());
  // The entry's size becomes its stream's size, from which readers size
  // their buffers: an entry whose bytes would run past the end of the
  // archive is damage, refused (and named in the system log) before
  // anyone believes that size.
  const uint32_t offset = GetU32(desc + archive2::kDescOffsetField);
  const uint32_t size = GetU32(desc + archive2::kDescSizeField);
  // Example: an entry at offset 1000 with size 500, in an archive of 1200 bytes, would end at 1500
  // and is refused.
  if (static_cast<uint64_t>(offset) + size > streamSize_) {
    WriteLog(SystemLog, "archive: the entry %s runs past the end of its archive (offset %u, size %u, archive %u bytes)",
             name.c_str(), offset, size, streamSize_);
    return E_FAIL;
  }
  stream_->Seek(basePosition_);
  // The entry stream shares the archive stream and the scrambler registry, and it reads and
  // decodes its blocks through them on demand.
  ref_ptr<IGStream> entry(new VeskArchiveStream2(desc, stream_.Get(), registry_.Get()));
  return entry.CopyTo(out);
}

HRESULT VeskArchive2::GetIndex(IGCDBNode** out) {
  if (out == nullptr) return E_FAIL;
  return index_.CopyTo(out);
}

HRESULT VeskArchive2::CreateFile(const char* path) {
  ref_ptr<VeskFileStream> file(new VeskFileStream());
  // A file that cannot be opened for writing is reported, not written to.
  if (!file->Open(path, "wb")) return E_FAIL;
  HRESULT hr = BeginCreate(file.Get());
  // file_ is set only after BeginCreate, because BeginCreate releases any file_ it holds; set
  // before, the new file would be dropped at once.
  file_ = file;
  return hr;
}

HRESULT VeskArchive2::BeginCreate(IGStream* output) {
  // Any earlier creation is abandoned unfinished. A stream handed here directly is not flushed by
  // FinishCreate, because file_ is then empty.
  creator_.Release();
  file_.Release();
  creator_ = ref_ptr<VeskArchive2Creator>(new VeskArchive2Creator());
  return creator_->Begin(output);
}

HRESULT VeskArchive2::AddData(const char* name, const void* data, uint32_t size) {
  if (!creator_.IsValid()) return E_FAIL;
  return creator_->AddData(name, data, size);
}

// The third argument is ignored; the creator takes the source's bytes from its current position to
// its end.
HRESULT VeskArchive2::AddStream(const char* name, IGStream* source, uint32_t) {
  if (!creator_.IsValid()) return E_FAIL;
  return creator_->AddStream(name, source);
}

HRESULT VeskArchive2::AddReserved(uint32_t value) {
  if (!creator_.IsValid()) return E_FAIL;
  // The creator answers E_FAIL for every value.
  return creator_->AddReserved(value);
}

HRESULT VeskArchive2::FinishCreate() {
  if (!creator_.IsValid()) return E_FAIL;
  HRESULT hr = creator_->Finish();
  // The creator is dropped whatever the outcome, so a second FinishCreate returns E_FAIL.
  creator_.Release();
  // Buffered write errors of a file show only when it is flushed.
  if (file_.IsValid()) {
    // A failed flush turns an otherwise successful creation into E_FAIL.
    if (file_->Flush() != 0) hr = E_FAIL;
    file_->Close();
    file_.Release();
  }
  return hr;
}
