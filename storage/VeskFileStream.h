// VeskFileStream: a stream over a buffered C runtime file. Paths are game
// paths (CP932, '\' or '/', any case), resolved by the platform's file
// layer. Used for plain files found by the stream manager, the log files,
// and the files tools read and write (opened by them, then adopted).
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "storage/IGStream.h"

class VeskFileStream : public VeskCounterMember<VeskFileStream, IGStream> {
public:
  // The largest file a stream takes: its sizes and positions are 32-bit,
  // as the formats' DWORDs are. A larger file is refused when it is opened
  // or adopted for its bytes, never read as its size cut to 32 bits.
  static constexpr uint64_t kMaxFileSize = UINT32_MAX;

  VeskFileStream() = default;
  ~VeskFileStream() override;

  uint32_t Read(void* buffer, uint32_t count) override;
  uint32_t Write(const void* buffer, uint32_t count) override;
  // Seeks from the start; returns the position the file then reports.
  uint32_t Seek(uint32_t position) override;
  // The file's size; kMaxFileSize for one grown past it since it was
  // opened (and Tell, past that point, the same).
  uint32_t GetSize() override;
  uint32_t Tell() override;

  // The largest file the next Open or Adopt takes for its bytes: a reader
  // that knows how large its files can be (a save, the global save) sets
  // its own bound, far above any real file, so that a larger one is
  // refused by its size before a byte is read. At most (and by default)
  // kMaxFileSize.
  void SetSizeLimit(uint64_t bytes) { sizeLimit_ = bytes < kMaxFileSize ? bytes : kMaxFileSize; }
  uint64_t SizeLimit() const { return sizeLimit_; }

  // Closes any open file, then opens path with the fopen mode ("rb", "wb").
  // False when no file is open afterwards. A folder is never opened. A
  // file larger than the size limit is refused (except by the "w" modes,
  // which empty it), and the system log says so, naming it and the limit.
  virtual bool Open(const char* path, const char* mode);
  // Closes any open file, then takes over one the caller opened itself
  // (tools opening host paths); false when file is null, or when it is
  // larger than the size limit (then it is closed, and the caller, which
  // knows what it opened, says so: see RefusedSize).
  bool Adopt(FILE* file, const char* name);
  // Flushes and closes; false when no file was open or a write failed.
  virtual bool Close();
  virtual bool IsOpen() const { return file_ != nullptr; }
  // The open file's name; "" when closed.
  virtual const char* GetName() const { return name_.c_str(); }
  virtual int Flush();
  // The size of the file the last Open or Adopt refused as larger than
  // the size limit; 0 when it refused none.
  uint64_t RefusedSize() const { return refusedSize_; }

private:
  std::string name_;
  FILE* file_ = nullptr;
  uint64_t refusedSize_ = 0;
  uint64_t sizeLimit_ = kMaxFileSize;
};
