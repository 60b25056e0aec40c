// VeskFileStream (see VeskFileStream.h).
#include "storage/VeskFileStream.h"

#include "platform/Files.h"

VeskFileStream::~VeskFileStream() { Close(); }

bool VeskFileStream::Open(const char* path, const char* mode) {
  Close();
  if (path == nullptr || *path == '\0' || mode == nullptr) return false;
  file_ = FileOpen(path, mode);
  if (file_ == nullptr) return false;
  name_ = path;
  return true;
}

bool VeskFileStream::Adopt(FILE* file, const char* name) {
  Close();
  if (file == nullptr) return false;
  file_ = file;
  name_ = name ? name : "";
  return true;
}

bool VeskFileStream::Close() {
  bool ok = false;
  if (file_) {
    ok = std::fflush(file_) == 0 && !std::ferror(file_);
    ok = std::fclose(file_) == 0 && ok;
  }
  file_ = nullptr;
  name_.clear();
  return ok;
}

int VeskFileStream::Flush() { return file_ ? std::fflush(file_) : 0; }

uint32_t VeskFileStream::Read(void* buffer, uint32_t count) {
  if (!file_ || count == 0) return 0;
  return static_cast<uint32_t>(std::fread(buffer, 1, count, file_));
}

uint32_t VeskFileStream::Write(const void* buffer, uint32_t count) {
  if (!file_ || count == 0) return 0;
  return static_cast<uint32_t>(std::fwrite(buffer, 1, count, file_));
}

uint32_t VeskFileStream::Seek(uint32_t position) {
  if (!file_) return 0;
  std::fseek(file_, static_cast<long>(position), SEEK_SET);
  return static_cast<uint32_t>(std::ftell(file_));
}

uint32_t VeskFileStream::GetSize() {
  if (!file_) return 0;
  long here = std::ftell(file_);
  if (here < 0 || std::fseek(file_, 0, SEEK_END) != 0) return 0;
  long size = std::ftell(file_);
  std::fseek(file_, here, SEEK_SET);
  // A file that cannot say its length (a pipe) holds nothing to trust:
  // its failure code must not read as a size of 4 GiB.
  return size < 0 ? 0 : static_cast<uint32_t>(size);
}

uint32_t VeskFileStream::Tell() {
  if (!file_) return 0;
  return static_cast<uint32_t>(std::ftell(file_));
}
