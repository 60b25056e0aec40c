// VeskFileStream: a stream over a buffered C runtime file. Paths are game
// paths (CP932, '\' or '/', any case), resolved by the platform's file
// layer. Used for plain files found by the stream manager, the log files,
// and the files tools read and write (opened by them, then adopted).
#pragma once

#include <cstdio>
#include <string>

#include "storage/IGStream.h"

class VeskFileStream : public VeskCounterMember<VeskFileStream, IGStream> {
public:
  VeskFileStream() = default;
  ~VeskFileStream() override;

  uint32_t Read(void* buffer, uint32_t count) override;
  uint32_t Write(const void* buffer, uint32_t count) override;
  // Seeks from the start; returns the position the file then reports.
  uint32_t Seek(uint32_t position) override;
  uint32_t GetSize() override;
  uint32_t Tell() override;

  // Closes any open file, then opens path with the fopen mode ("rb", "wb").
  // False when no file is open afterwards. A folder is never opened.
  virtual bool Open(const char* path, const char* mode);
  // Closes any open file, then takes over one the caller opened itself
  // (tools opening host paths); false when file is null.
  bool Adopt(FILE* file, const char* name);
  // Flushes and closes; false when no file was open or a write failed.
  virtual bool Close();
  virtual bool IsOpen() const { return file_ != nullptr; }
  // The open file's name; "" when closed.
  virtual const char* GetName() const { return name_.c_str(); }
  virtual int Flush();

private:
  std::string name_;
  FILE* file_ = nullptr;
};
