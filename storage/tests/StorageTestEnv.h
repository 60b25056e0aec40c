// Shared fixtures of the storage tests: the interface manager with the
// engine's factories (buffers, scrambler registry, caches, the storage
// classes) for the whole test program, a temporary folder per test, and
// small byte helpers.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "kernel/ref_ptr.h"
#include "storage/IGStream.h"

// A temporary folder made for one test and removed after it; paths are
// CP932 game paths ('/' separated).
class TempFolder {
public:
  // Under the system's temporary folder, or under parent (such as "." for
  // a path relative to the current folder).
  explicit TempFolder(const char* parent = nullptr);
  ~TempFolder();
  const std::string& Path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }
  // Writes a file (folders must exist).
  void Write(const std::string& name, const std::vector<uint8_t>& bytes) const;
  void Write(const std::string& name, const std::string& text) const;
  void MakeFolder(const std::string& name) const;

private:
  std::string path_;
};

std::vector<uint8_t> ReadAll(IGStream* stream);
std::vector<uint8_t> Bytes(const std::string& text);
// Seeded pseudo-random bytes.
std::vector<uint8_t> RandomBytes(size_t n, uint32_t seed);
