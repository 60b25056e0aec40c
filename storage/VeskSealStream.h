// VeskSealStream: a memory stream whose content is kept on disk (or inside
// another stream) in sealed form: a 16-byte header (marker, checksum of the
// plain bytes, a random word, the plain length; bytes of the last three
// interleaved) followed by the LZSS form of the inverted plain bytes. Save
// data, the global save file and compiled scripts use it. The content is
// never shorter than 100 bytes.
#pragma once

#include <cstdint>
#include <string>

#include "platform/Win32Types.h"
#include "storage/VeskMemStream.h"

class VeskSealStream : public VeskMemStream {
public:
  static constexpr uint32_t kMinimumSize = 100;
  static constexpr uint32_t kHeaderSize = 16;

  VeskSealStream();
  ~VeskSealStream() override;

  // Seals the whole content into target at its position; returns the bytes
  // written, 0 when the content is empty. Ends any write-back duty. Throws
  // std::bad_alloc when memory for the sealed form cannot be had.
  int32_t Save(IGStream* target);
  // Replaces the content by the sealed block at the source's position and
  // leaves the source just after it. False for damaged or short data; the
  // content is then 100 zero bytes. Of the source only the bytes the plain
  // length can need are read, never the rest behind the block; a reader
  // that knows how large its content can be gives mostPlain, and a plain
  // length beyond it is refused before anything past the header is read.
  bool Load(IGStream* source, uint32_t mostPlain = UINT32_MAX);
  // The same load, telling its failures apart: S_OK; E_OUTOFMEMORY when
  // memory for the bytes that are there ran out (no fault of the data: the
  // same block may load once memory is to be had); E_FAIL for damaged
  // or short data.
  HRESULT LoadChecked(IGStream* source, uint32_t mostPlain = UINT32_MAX);
  // Seals into the file, replacing it through a temporary file; the bytes
  // written, 0 when the file cannot be written (FileLastFault says why),
  // nor when the sealed form would be more than mostBytes: a reader that
  // takes no more than that would refuse the file, so the one there stays
  // as it was (FileLastFault: the system's text for EFBIG). Memory that
  // runs out while it seals fails it too (the text for ENOMEM).
  int32_t SaveToFile(const char* path, uint64_t mostBytes = UINT64_MAX);
  // Loads the file. With readOnly false a successfully loaded file becomes
  // the bound file, written back when the stream is destroyed. A missing
  // file gives false with readOnly, true without (nothing bound).
  bool LoadFile(const char* path, bool readOnly);

  const std::string& GetBoundFileForTesting() const { return boundFile_; }

  // The checksum stored in the header, over the plain bytes.
  static uint32_t Checksum(const uint8_t* data, uint32_t size);
  // The header's byte exchange; applying it twice restores the header.
  static void ExchangeHeader(uint8_t* header);

private:
  void Reset();

  std::string boundFile_;
};
