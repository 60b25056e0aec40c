// Writes the archive harness's seeds of lying descriptors: a small archive
// (with an archive inside it) whose index is rewritten so that an entry
// claims 1.5 GB or 3.75 GB, runs one byte past the end, starts beyond the
// end, or lies inside the inner archive only. Readers that believed such a
// size would take that much memory, which the harness's allocation limit
// catches. make_archive_seeds DIR
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "fuzz/FuzzStorageSetup.h"
#include "storage/ArchiveFormat.h"
#include "storage/VeskArchive2.h"
#include "storage/VeskMemStream.h"
#include "storage/tests/ArchiveRewrite.h"

namespace {

using archive2::kDescOffsetField;
using archive2::kDescSizeField;
using archive2::kHeaderSize;

std::vector<uint8_t> MakeArchive(const std::vector<std::pair<std::string, std::vector<uint8_t>>>& entries) {
  ref_ptr<IGArchive> writer(new VeskArchive2());
  ref_ptr<VeskMemStream> out(new VeskMemStream());
  if (FAILED(writer->BeginCreate(out.Get()))) return {};
  for (const auto& [name, bytes] : entries)
    if (FAILED(writer->AddData(name.c_str(), bytes.data(), static_cast<uint32_t>(bytes.size())))) return {};
  if (FAILED(writer->FinishCreate())) return {};
  std::vector<uint8_t> bytes(out->GetSize());
  out->Seek(0);
  out->Read(bytes.data(), static_cast<uint32_t>(bytes.size()));
  return bytes;
}

std::vector<uint8_t> Text(const char* text) { return std::vector<uint8_t>(text, text + std::char_traits<char>::length(text)); }

bool Write(const std::string& path, const std::vector<uint8_t>& bytes) {
  if (bytes.empty()) return false;
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return std::fclose(f) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  SetUpStorageForFuzzing();
  const std::string dir = argv[1];
  const std::vector<uint8_t> inner = MakeArchive({{"x.txt", Text("inner text")}, {"y.txt", Text("more")}});
  const std::vector<uint8_t> outer =
      MakeArchive({{"a.txt", Text("The quick brown fox jumps over the lazy dog.")}, {"inner.qvd", inner}});
  const uint32_t length = static_cast<uint32_t>(outer.size());
  auto field = [](const char* path, uint32_t at, uint32_t value) {
    return [=](IGCDBNode* index) { SetDescriptorField(index, path, at, value); };
  };
  const std::vector<uint8_t> lyingInner =
      RewriteArchiveIndex(inner, field("x.txt", kDescSizeField, static_cast<uint32_t>(inner.size()) * 2));
  struct Seed {
    const char* name;
    std::vector<uint8_t> bytes;
  } seeds[] = {
      {"nested.qvd", outer},
      {"size-1.5g.qvd", RewriteArchiveIndex(outer, field("a.txt", kDescSizeField, 0x60000000u))},
      {"size-3.75g.qvd", RewriteArchiveIndex(outer, field("a.txt", kDescSizeField, 0xF0000000u))},
      {"size-past-end.qvd", RewriteArchiveIndex(outer, [&](IGCDBNode* index) {
         SetDescriptorField(index, "a.txt", kDescSizeField, length - kHeaderSize + 1);
       })},
      {"offset-past-end.qvd", RewriteArchiveIndex(outer, field("a.txt", kDescOffsetField, 0xFFFFFF00u))},
      {"inner-lies.qvd", MakeArchive({{"a.txt", Text("outer")}, {"inner.qvd", lyingInner}})},
  };
  for (const Seed& s : seeds)
    if (!Write(dir + "/" + s.name, s.bytes)) return 1;
  return 0;
}
