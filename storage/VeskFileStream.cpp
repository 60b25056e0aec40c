// VeskFileStream (see VeskFileStream.h).
#include "storage/VeskFileStream.h"

#include <algorithm>

#include "kernel/VeskDiagnostics.h"
#include "kernel/VeskGlobals.h"
#include "platform/Files.h"

// A file's size and positions come from the C runtime's long: wide enough
// for any file, so that nothing here is cut before it is compared.
static_assert(sizeof(long) >= sizeof(uint64_t), "file positions must not be cut to 32 bits");

namespace {

// The file's whole size, its position kept; -1 when it cannot say (a pipe).
long FullSize(FILE* file) {
  const long here = std::ftell(file);
  if (here < 0 || std::fseek(file, 0, SEEK_END) != 0) return -1;
  const long size = std::ftell(file);
  std::fseek(file, here, SEEK_SET);
  return size;
}

}  // namespace

VeskFileStream::~VeskFileStream() { Close(); }

bool VeskFileStream::Open(const char* path, const char* mode) {
  Close();
  refusedSize_ = 0;
  if (path == nullptr || *path == '\0' || mode == nullptr) return false;
  FILE* file = FileOpen(path, mode);
  if (file == nullptr) return false;
  // A "w" mode has just emptied it; any other is for the bytes it holds.
  if (mode[0] == 'w') return Adopt(file, path);
  if (Adopt(file, path)) return true;
  WriteLog(SystemLog, "file: %s is too large (%llu bytes, more than %llu); it is not read",
           FileResolveGamePath(path).c_str(), static_cast<unsigned long long>(refusedSize_),
           static_cast<unsigned long long>(sizeLimit_));
  return false;
}

bool VeskFileStream::Adopt(FILE* file, const char* name) {
  Close();
  refusedSize_ = 0;
  if (file == nullptr) return false;
  const long size = FullSize(file);
  if (size > 0 && static_cast<uint64_t>(size) > sizeLimit_) {
    refusedSize_ = static_cast<uint64_t>(size);
    std::fclose(file);
    return false;
  }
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
  return Tell();
}

uint32_t VeskFileStream::GetSize() {
  if (!file_) return 0;
  // A file that cannot say its length (a pipe) holds nothing to trust:
  // its failure code must not read as a size of 4 GiB. One that grew past
  // what a stream holds since it was opened holds that much of it.
  const long size = FullSize(file_);
  return size < 0 ? 0 : static_cast<uint32_t>(std::min<uint64_t>(static_cast<uint64_t>(size), kMaxFileSize));
}

uint32_t VeskFileStream::Tell() {
  if (!file_) return 0;
  const long at = std::ftell(file_);
  return at < 0 ? 0 : static_cast<uint32_t>(std::min<uint64_t>(static_cast<uint64_t>(at), kMaxFileSize));
}
