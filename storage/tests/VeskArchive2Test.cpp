// Game-data archive: the creator's file read back through the reader and
// taken apart by hand (header, index, blocks), the entry stream's block
// cache, version 2.0 names, and damaged archives refused.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "kernel/IGInterfaceMng.h"
#include "kernel/VeskBuffer.h"
#include "kernel/VeskClassGuids.h"
#include "kernel/VeskDiagnostics.h"
#include "kernel/VeskGlobals.h"
#include "secure/IGSecureMng.h"
#include "secure/VeskSecureTable.h"
#include "storage/ArchiveFormat.h"
#include "storage/VeskArchive2.h"
#include "storage/VeskArchiveStream2.h"
#include "storage/VeskCDBNode.h"
#include "storage/VeskFileStream.h"
#include "storage/VeskMemStream.h"
#include "storage/VeskStreamMng.h"
#include "storage/tests/ArchiveRewrite.h"
#include "storage/tests/StorageTestEnv.h"
#include "tests/support/AllocationWatch.h"
#include "tests/support/DeepTree.h"
#include "tests/support/SparseFile.h"

namespace {

using archive2::kBlockSize;
using archive2::kDescGuidOffset;
using archive2::kDescOffsetField;
using archive2::kDescSize;
using archive2::kDescSizeField;
using archive2::kHeaderSize;
using archive2::kIndexGuidOffset;
using archive2::kIndexOffsetField;
using archive2::kIndexSizeField;
// The value of E_FAIL. The refusals below expect exactly this code, not just any failed result.
const HRESULT kFail = static_cast<HRESULT>(0x80004005u);

// A new secure manager on each call; its scramblers are those made available by the factory rows
// the shared environment adds.
ref_ptr<IGSecureMng> Registry() {
  ref_ptr<IGSecureMng> r;
  EXPECT_EQ(CreateInstance(CLSID_VeskSecureMng, &r), 0);
  return r;
}

// Runs the scrambler registered for guid backward, or forward when encode is true. The same call
// reads a header and puts an edited header back into scrambled form.
std::vector<uint8_t> Unscramble(const GUID& guid, const uint8_t* data, uint32_t size, bool encode = false) {
  ref_ptr<IGSecure> secure;
  EXPECT_EQ(Registry()->FindSecure(guid, secure.ReleaseAndGetAddressOf()), 0);
  ref_ptr<IGBuffer> in = CreateBuffer();
  in->SetSize(size);
  if (size) std::memcpy(in->GetData(), data, size);
  ref_ptr<IGBuffer> out;
  if (encode) {
    secure->Encode(in.Get(), out.ReleaseAndGetAddressOf());
  } else {
    secure->Decode(in.Get(), out.ReleaseAndGetAddressOf());
  }
  return std::vector<uint8_t>(out->GetData(), out->GetData() + out->GetSize());
}

struct Entry {
  std::string name;
  std::vector<uint8_t> bytes;
};

// Entries are written in the order given, so each entry's data lies right after the one before it,
// starting after the header; the index follows them.
std::vector<uint8_t> MakeArchive(const std::vector<Entry>& entries) {
  ref_ptr<IGArchive> writer(new VeskArchive2());
  ref_ptr<VeskMemStream> out(new VeskMemStream());
  EXPECT_EQ(writer->BeginCreate(out.Get()), 0);
  for (const Entry& e : entries) {
    EXPECT_EQ(writer->AddData(e.name.c_str(), e.bytes.data(), static_cast<uint32_t>(e.bytes.size())), 0);
  }
  EXPECT_EQ(writer->FinishCreate(), 0);
  return ReadAll(out.Get());
}

std::vector<uint8_t> ReadFile(const std::string& path) {
  ref_ptr<VeskFileStream> f(new VeskFileStream());
  if (!f->Open(path.c_str(), "rb")) return {};
  return ReadAll(f.Get());
}

// Write leaves the position at the end, so the stream is rewound before Open. The archive is
// returned even when Open failed.
ref_ptr<IGArchive> OpenArchive(std::vector<uint8_t>& bytes, HRESULT* result = nullptr) {
  ref_ptr<IGArchive> archive(new VeskArchive2());
  ref_ptr<VeskMemStream> in(new VeskMemStream());
  in->Write(bytes.data(), static_cast<uint32_t>(bytes.size()));
  in->Seek(0);
  HRESULT hr = archive->Open(in.Get());
  if (result) *result = hr;
  return archive;
}

// Gives an empty vector both for an empty entry and for a failure; callers that must tell these
// apart pass result.
std::vector<uint8_t> ReadEntry(IGArchive* archive, const char* path, HRESULT* result = nullptr) {
  ref_ptr<IGStream> s;
  HRESULT hr = archive->OpenEntry(path, s.ReleaseAndGetAddressOf());
  if (result) *result = hr;
  if (FAILED(hr)) return {};
  return ReadAll(s.Get());
}

// The sizes cover an empty entry, less than a block, one block plus a byte, and exactly one
// 0x20000-byte block, plus a Shift-JIS name in mixed case.
class VeskArchive2Test : public ::testing::Test {
protected:
  std::vector<Entry> entries = {
      {"empty.txt", {}},
      {"pic/bg/w.png", RandomBytes(1000, 1)},
      {"two/blocks.bin", RandomBytes(0x20001, 2)},
      {"exact.bin", RandomBytes(0x20000, 3)},
      {"Mixed/表.dat", Bytes("sjis")},
  };
};

TEST_F(VeskArchive2Test, ReadsBackEveryEntry) {
  std::vector<uint8_t> bytes = MakeArchive(entries);
  HRESULT hr;
  ref_ptr<IGArchive> archive = OpenArchive(bytes, &hr);
  ASSERT_EQ(hr, 0);
  for (const Entry& e : entries) {
    SCOPED_TRACE(e.name);
    EXPECT_EQ(ReadEntry(archive.Get(), e.name.c_str()), e.bytes);
  }
  // Version 2.1: names are stored upper-cased and found in any case.
  EXPECT_EQ(ReadEntry(archive.Get(), "PIC\\BG\\W.PNG"), entries[1].bytes);
  // "表" must survive upper-casing unchanged while ".DAT" is matched regardless of case.
  EXPECT_EQ(ReadEntry(archive.Get(), "mixed/表.DAT"), entries[4].bytes);
  ref_ptr<IGCDBNode> index;
  ASSERT_EQ(archive->GetIndex(index.ReleaseAndGetAddressOf()), 0);
  EXPECT_NE(index->GetData("PIC/BG/W.PNG"), nullptr);
  IGCDBData* version = index->GetData(archive2::VersionKey().c_str());
  ASSERT_NE(version, nullptr);
  // The version item lives in the index among the entries' items, under a key of exactly this
  // length.
  EXPECT_EQ(archive2::VersionKey().size(), 24u);
  EXPECT_STREQ(static_cast<IGCDBDataString*>(version)->Get(), "2.1");
  // Missing paths, nodes and non-entry items are refused.
  for (const char* path : {"pic", "pic/bg", "nothing", "pic/bg/w.png/x"}) {
    SCOPED_TRACE(path);
    HRESULT r = 0;
    ReadEntry(archive.Get(), path, &r);
    EXPECT_EQ(r, kFail);
  }
  HRESULT r = 0;
  // The version item exists in the index but is no entry, so opening it fails like a missing path.
  ReadEntry(archive.Get(), archive2::VersionKey().c_str(), &r);
  EXPECT_EQ(r, kFail);
}

TEST_F(VeskArchive2Test, LaysTheFileOutAsTheFormatSays) {
  std::vector<uint8_t> bytes = MakeArchive(entries);
  std::vector<uint8_t> header = Unscramble(kArchiveHeaderSecureGUID, bytes.data(), kHeaderSize);
  // The magic takes the first 18 header bytes and is followed by two zero bytes.
  EXPECT_EQ(std::string(header.begin(), header.begin() + 18), "VeskArchiveData2.1");
  EXPECT_EQ(header[0x12], 0);
  EXPECT_EQ(header[0x13], 0);
  uint32_t indexOffset = GetU32(&header[kIndexOffsetField]);
  uint32_t indexSize = GetU32(&header[kIndexSizeField]);
  uint32_t total = 0;
  for (const Entry& e : entries) total += static_cast<uint32_t>(e.bytes.size());
  // The index follows the entries' data with nothing between: 92-byte-independent, it is the
  // header size plus the sum of all entry sizes.
  EXPECT_EQ(indexOffset, kHeaderSize + total);
  EXPECT_EQ(indexOffset + indexSize, bytes.size());
  std::vector<uint8_t> index(bytes.begin() + indexOffset, bytes.end());
  // The four scramblers whose GUIDs the header holds are undone from the last to the first.
  for (int k = 3; k >= 0; --k) {
    index = Unscramble(archive2::GetGuid(&header[kIndexGuidOffset[k]]), index.data(), static_cast<uint32_t>(index.size()));
  }
  ref_ptr<IGCDBNode> root(new VeskCDBNode());
  ref_ptr<VeskMemStream> window(new VeskMemStream(index.data(), static_cast<uint32_t>(index.size())));
  // Load returns the bytes it consumed, which must be the whole index.
  EXPECT_EQ(root->Load(window.Get()), static_cast<int32_t>(index.size()));

  // The empty entry: the current write offset, size 0, four zero GUIDs.
  auto* empty = static_cast<IGCDBDataBinary*>(root->GetData("EMPTY.TXT"));
  ASSERT_NE(empty, nullptr);
  ASSERT_EQ(empty->GetSize(), kDescSize);
  const uint8_t* d = static_cast<const uint8_t*>(empty->GetData());
  EXPECT_EQ(GetU32(d), 0u);
  EXPECT_EQ(GetU32(d + kDescSizeField), 0u);
  EXPECT_EQ(GetU32(d + kDescOffsetField), kHeaderSize);
  // From byte 12 on, the descriptor holds four 16-byte GUIDs, one per block; an empty entry has no
  // blocks, so all four are zero.
  EXPECT_EQ(std::vector<uint8_t>(d + 12, d + 76), std::vector<uint8_t>(64, 0));

  // 0x20001 bytes: block 0 with GUID 1, block 1 (one byte) with GUID 2.
  auto* two = static_cast<IGCDBDataBinary*>(root->GetData("TWO/BLOCKS.BIN"));
  ASSERT_NE(two, nullptr);
  d = static_cast<const uint8_t*>(two->GetData());
  uint32_t offset = GetU32(d + kDescOffsetField);
  EXPECT_EQ(GetU32(d + kDescSizeField), 0x20001u);
  // The empty entry takes no bytes, so this entry starts right after w.png's 1000 bytes.
  EXPECT_EQ(offset, kHeaderSize + 1000u);
  // Each block is scrambled on its own, with the GUID at 12 + 16 × its block number.
  std::vector<uint8_t> block0 = Unscramble(archive2::GetGuid(d + 12), &bytes[offset], 0x20000);
  std::vector<uint8_t> block1 = Unscramble(archive2::GetGuid(d + 28), &bytes[offset + 0x20000], 1);
  EXPECT_TRUE(std::equal(block0.begin(), block0.end(), entries[2].bytes.begin()));
  EXPECT_EQ(block1[0], entries[2].bytes[0x20000]);
}

TEST_F(VeskArchive2Test, EntryStreamCachesThreeBlocks) {
  std::vector<Entry> big = {{"big", RandomBytes(5 * 0x20000 + 7, 9)}};
  std::vector<uint8_t> bytes = MakeArchive(big);
  ref_ptr<IGArchive> archive = OpenArchive(bytes);
  ref_ptr<IGStream> s;
  ASSERT_EQ(archive->OpenEntry("big", s.ReleaseAndGetAddressOf()), 0);
  auto* entry = static_cast<VeskArchiveStream2*>(s.Get());
  uint8_t buf[10];
  s->Seek(0x20000 - 5);
  EXPECT_EQ(s->Read(buf, 10), 10u);
  EXPECT_EQ(std::memcmp(buf, &big[0].bytes[0x20000 - 5], 10), 0);
  // The 10 bytes straddle the boundary between blocks 0 and 1, so both are decoded.
  EXPECT_EQ(entry->GetDecodeCountForTesting(), 2u);
  EXPECT_EQ(s->Tell(), 0x20000u + 5);
  s->Seek(0x20000 - 5);
  s->Read(buf, 10);
  // Both blocks are still cached, so the same read decodes nothing.
  EXPECT_EQ(entry->GetDecodeCountForTesting(), 2u);
  for (uint32_t block : {2u, 3u, 4u}) {
    s->Seek(block * 0x20000 + 1);
    s->Read(buf, 1);
  }
  // Blocks 2, 3 and 4 each cost one decode, and the cache now holds only these three.
  EXPECT_EQ(entry->GetDecodeCountForTesting(), 5u);
  s->Seek(2 * 0x20000);  // blocks 2, 3, 4 are kept
  s->Read(buf, 1);
  EXPECT_EQ(entry->GetDecodeCountForTesting(), 5u);
  s->Seek(0);  // block 0 was dropped
  s->Read(buf, 1);
  EXPECT_EQ(entry->GetDecodeCountForTesting(), 6u);
  // Past the end: clamped, and nothing is read.
  EXPECT_EQ(s->Seek(0xFFFFFFFFu), 0u);
  // A seek past the end clamps the position to the entry's size.
  EXPECT_EQ(s->Tell(), s->GetSize());
  EXPECT_EQ(s->Read(buf, 10), 0u);
  // Entry streams cannot be written.
  EXPECT_EQ(s->Write(buf, 10), 0u);
}

TEST_F(VeskArchive2Test, ReadsOfAnEmptyEntryReturnNothing) {
  std::vector<uint8_t> bytes = MakeArchive(entries);
  ref_ptr<IGArchive> archive = OpenArchive(bytes);
  ref_ptr<IGStream> s;
  ASSERT_EQ(archive->OpenEntry("empty.txt", s.ReleaseAndGetAddressOf()), 0);
  uint8_t buf[4];
  EXPECT_EQ(s->Read(buf, 0), 0u);
  EXPECT_EQ(s->Read(buf, 4), 0u);
  EXPECT_EQ(s->GetSize(), 0u);
}

TEST_F(VeskArchive2Test, EntryStreamOutlivesItsArchive) {
  std::vector<uint8_t> bytes = MakeArchive(entries);
  ref_ptr<IGStream> s;
  {
    ref_ptr<IGArchive> archive = OpenArchive(bytes);
    ASSERT_EQ(archive->OpenEntry("pic/bg/w.png", s.ReleaseAndGetAddressOf()), 0);
  }
  // The entry stream keeps what it reads from after the last reference to its archive is gone.
  EXPECT_EQ(ReadAll(s.Get()), entries[1].bytes);
}

TEST_F(VeskArchive2Test, Version20NamesMatchByteForByte) {
  std::vector<uint8_t> bytes = MakeArchive(entries);
  std::vector<uint8_t> header = Unscramble(kArchiveHeaderSecureGUID, bytes.data(), kHeaderSize);
  // Only the magic's version changes; the header is scrambled again and pasted back over the
  // original.
  std::memcpy(header.data(), "VeskArchiveData2.0", 18);
  header = Unscramble(kArchiveHeaderSecureGUID, header.data(), kHeaderSize, true);
  std::memcpy(bytes.data(), header.data(), kHeaderSize);
  HRESULT hr;
  ref_ptr<IGArchive> archive = OpenArchive(bytes, &hr);
  ASSERT_EQ(hr, 0);
  EXPECT_EQ(ReadEntry(archive.Get(), "PIC/BG/W.PNG"), entries[1].bytes);
  HRESULT r = 0;
  ReadEntry(archive.Get(), "pic/bg/w.png", &r);
  // Version 2.0 names are compared byte for byte, so only the upper-cased form stored by the
  // creator is found.
  EXPECT_EQ(r, kFail);
  ref_ptr<IGCDBNode> index;
  archive->GetIndex(index.ReleaseAndGetAddressOf());
  EXPECT_STREQ(static_cast<IGCDBDataString*>(index->GetData(archive2::VersionKey().c_str()))->Get(), "2.0");
}

TEST_F(VeskArchive2Test, RefusesDamagedArchives) {
  std::vector<uint8_t> good = MakeArchive(entries);
  std::vector<uint8_t> header = Unscramble(kArchiveHeaderSecureGUID, good.data(), kHeaderSize);
  // Edits one 32-bit field of the clear header, scrambles the header again, and pastes it over a
  // copy of the good archive.
  auto withHeader = [&](uint32_t field, uint32_t value) {
    std::vector<uint8_t> h = header;
    PutU32(&h[field], value);
    h = Unscramble(kArchiveHeaderSecureGUID, h.data(), kHeaderSize, true);
    std::vector<uint8_t> v = good;
    std::memcpy(v.data(), h.data(), kHeaderSize);
    return v;
  };
  std::vector<uint8_t> badMagic = header;
  // Byte 17 is the last character of the magic, "1" in "2.1".
  badMagic[17] = '9';
  badMagic = Unscramble(kArchiveHeaderSecureGUID, badMagic.data(), kHeaderSize, true);
  std::vector<uint8_t> wrongMagic = good;
  std::memcpy(wrongMagic.data(), badMagic.data(), kHeaderSize);
  std::vector<uint8_t> unknownGuid = header;
  // The third index GUID is overwritten with 0x11 bytes, which the case expects to match no
  // registered scrambler.
  std::memset(&unknownGuid[kIndexGuidOffset[2]], 0x11, 16);
  unknownGuid = Unscramble(kArchiveHeaderSecureGUID, unknownGuid.data(), kHeaderSize, true);
  std::vector<uint8_t> noScrambler = good;
  std::memcpy(noScrambler.data(), unknownGuid.data(), kHeaderSize);

  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"empty", {}},
      {"short header", std::vector<uint8_t>(good.begin(), good.begin() + 91)},
      {"wrong magic", wrongMagic},
      {"index cut", std::vector<uint8_t>(good.begin(), good.end() - 1)},
      {"index size huge", withHeader(kIndexSizeField, 0xFFFFFF00u)},
      {"index offset beyond the file", withHeader(kIndexOffsetField, 0xFFFFFFF0u)},
      {"index not a block", withHeader(kIndexOffsetField, kHeaderSize)},
      {"index scrambler unknown", noScrambler},
      // An index deeper than a stored tree may be is damage like any other.
      {"index past the depth bound", MakeArchive({{deep_tree::ChainPath(kCDBMaxDepth + 1) + "/x.bin", {1}}})},
      {"index 80,000 levels deep", MakeArchive({{deep_tree::ChainPath(80000) + "/x.bin", {1}}})},
  };
  // Each case must give exactly kFail, not merely some failure.
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    HRESULT hr = 0;
    OpenArchive(c.bytes, &hr);
    EXPECT_EQ(hr, kFail);
  }
}

// An archive whose header claims an index larger than the bound is
// refused before the index is read, and the system log names the file:
// the creator's archive grown with a hole (no disk used) to 4 GiB less a
// byte, its index moved to where the claim still lies inside the file.
// Expected sizes: the claims written here.
TEST_F(VeskArchive2Test, AnIndexLargerThanTheBoundIsRefusedUnread) {
  TempFolder dir;
  const std::string log = dir / "system.log";
  // The system log is pointed at the test's folder and reset before and after, so it is reopened
  // at the new name. The old name is restored at the end.
  const std::string savedLog = SystemLog.fileName;
  ResetLogFileForTesting(SystemLog);
  SystemLog.fileName = log;
  const std::vector<uint8_t> good = MakeArchive(entries);
  const std::vector<uint8_t> header = Unscramble(kArchiveHeaderSecureGUID, good.data(), kHeaderSize);
  // The largest size a 32-bit field can hold; the sparse file takes that much room in name only.
  const uint32_t fileSize = 0xFFFFFFFFu;
  const std::string path = dir / "big.qvd";
  // Two claims: one byte over the bound, and the largest claim for which offset plus size still
  // ends exactly at the file's end.
  for (const uint32_t claim : {VeskArchive2::kMaxIndexBytes + 1, fileSize - uint32_t(good.size())}) {
    SCOPED_TRACE(claim);
    std::vector<uint8_t> h = header;
    // The index is moved to just past the real bytes, into the hole, so that only the size can
    // make the archive wrong.
    PutU32(&h[kIndexOffsetField], uint32_t(good.size()));
    PutU32(&h[kIndexSizeField], claim);
    h = Unscramble(kArchiveHeaderSecureGUID, h.data(), kHeaderSize, true);
    std::vector<uint8_t> bytes = good;
    std::memcpy(bytes.data(), h.data(), kHeaderSize);
    ASSERT_TRUE(MakeSparseFile(path, fileSize, bytes));
    ref_ptr<VeskFileStream> in(new VeskFileStream());
    ASSERT_TRUE(in->Open(path.c_str(), "rb"));
    ref_ptr<IGArchive> archive(new VeskArchive2());
    {
      // Allocations are capped at 16 MiB; staying under 1 MiB shows the index was never read.
      AllocationWatch watch(size_t{16} << 20);
      EXPECT_EQ(archive->Open(in.Get()), kFail);
      EXPECT_LT(watch.Largest(), size_t{1} << 20) << "the index was read";
    }
    ResetLogFileForTesting(SystemLog);
    const std::vector<uint8_t> text = ReadFile(log);
    // The message names the file, the claim and the bound.
    EXPECT_EQ(std::string(text.begin(), text.end()), "archive: " + path + " is too large (an index of " +
                                                         std::to_string(claim) +
                                                         " bytes, more than 67108864); it is not read\r\n");
    // Removed so that the next claim's message is read on its own.
    std::filesystem::remove(log);
  }
  ResetLogFileForTesting(SystemLog);
  SystemLog.fileName = savedLog;
}

TEST_F(VeskArchive2Test, AnEntryAtTheDepthBoundReadsBack) {
  // The entry's item lies in the deepest node a stored tree may have.
  const std::string path = deep_tree::ChainPath(kCDBMaxDepth) + "/x.bin";
  std::vector<uint8_t> bytes = MakeArchive({{path, {7, 8}}});
  HRESULT hr;
  ref_ptr<IGArchive> archive = OpenArchive(bytes, &hr);
  ASSERT_EQ(hr, 0);
  EXPECT_EQ(ReadEntry(archive.Get(), path.c_str()), (std::vector<uint8_t>{7, 8}));
}

// A descriptor is 76 bytes of the index: four bytes changed make an entry
// claim any size or place. Its size becomes the entry stream's size, from
// which readers size their buffers, so an entry whose bytes would run past
// the end of the archive is refused when it is opened.
TEST_F(VeskArchive2Test, RefusesEntriesThatRunPastTheEndOfTheArchive) {
  // Refusals are named in the system log, kept here in a folder of the test.
  TempFolder dir;
  const std::string savedName = SystemLog.fileName;
  ResetLogFileForTesting(SystemLog);
  SystemLog.fileName = dir / "system.log";
  std::vector<uint8_t> bytes = MakeArchive(entries);
  const uint32_t length = static_cast<uint32_t>(bytes.size());
  ref_ptr<IGArchive> archive = OpenArchive(bytes);
  ref_ptr<IGCDBNode> index;
  ASSERT_EQ(archive->GetIndex(index.ReleaseAndGetAddressOf()), 0);
  // This points into the live index, so each edit takes effect at the next OpenEntry without
  // reopening the archive.
  uint8_t* d = static_cast<uint8_t*>(static_cast<IGCDBDataBinary*>(index->GetData("PIC/BG/W.PNG"))->GetData());
  const uint32_t offset = GetU32(d + kDescOffsetField);
  struct Case {
    const char* name;
    uint32_t offset, size;
    bool opens;
  } cases[] = {
      {"size 1.5 GB", offset, 0x60000000u, false},
      {"size 3.75 GB", offset, 0xF0000000u, false},
      {"one byte past the end", offset, length - offset + 1, false},
      {"ending at the end of the archive", offset, length - offset, true},
      {"offset past the end, size 0", length + 1, 0, false},
      {"offset and size beyond 32 bits", 0xFFFFFF00u, 0x200, false},
      {"empty at the end of the archive", length, 0, true},
      {"as made", offset, 1000, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PutU32(d + kDescOffsetField, c.offset);
    PutU32(d + kDescSizeField, c.size);
    AllocationWatch watch;
    HRESULT hr = 0;
    std::vector<uint8_t> got = ReadEntry(archive.Get(), "pic/bg/w.png", &hr);
    EXPECT_EQ(hr, c.opens ? 0 : kFail);
    if (c.opens) {
      EXPECT_EQ(got.size(), c.size);
    }
    // Nothing larger than a block and the entry itself is ever asked for.
    EXPECT_LE(watch.Largest(), size_t(kBlockSize) + 2 * got.size() + 64);
  }
  // A descriptor shorter than 76 bytes is refused.
  static_cast<IGCDBDataBinary*>(index->GetData("PIC/BG/W.PNG"))->SetData("short", 5);
  ref_ptr<IGStream> s;
  EXPECT_EQ(archive->OpenEntry("pic/bg/w.png", s.ReleaseAndGetAddressOf()), kFail);
  // Each refusal named the entry and what was wrong.
  ResetLogFileForTesting(SystemLog);
  SystemLog.fileName = savedName;
  std::vector<uint8_t> log = ReadFile(dir / "system.log");
  const std::string text(log.begin(), log.end());
  // 1610612736 is 0x60000000, the first case's claimed size.
  EXPECT_NE(text.find("archive: the entry PIC/BG/W.PNG runs past the end of its archive (offset " +
                      std::to_string(offset) + ", size 1610612736, archive " + std::to_string(length) +
                      " bytes)\r\n"),
            std::string::npos)
      << text;
}

// The same in files: an archive whose index lies about an entry opened
// through the stream manager, and an archive inside an archive, whose
// entries must lie within the inner archive, not merely the outer file.
TEST_F(VeskArchive2Test, RefusesLyingEntriesOfFilesAndArchivesInsideArchives) {
  std::vector<uint8_t> inner = MakeArchive({{"a.txt", Bytes("inner text")}, {"b.txt", Bytes("fine")}});
  const uint32_t innerLength = static_cast<uint32_t>(inner.size());
  // a.txt's size is set to four times the whole inner archive.
  inner = RewriteArchiveIndex(inner, [&](IGCDBNode* index) {
    ASSERT_TRUE(SetDescriptorField(index, "a.txt", kDescSizeField, innerLength * 4));
  });
  ASSERT_FALSE(inner.empty());
  // pad.bin lies after inner.qvd, so the outer file extends well past the inner archive's end;
  // a.txt must be refused against the inner archive's length.
  std::vector<uint8_t> outer = MakeArchive({{"inner.qvd", inner}, {"pad.bin", RandomBytes(0x30000, 8)}});
  // Only pad.bin lies in this copy; inner.qvd's descriptor is untouched, so its b.txt still opens
  // through it.
  std::vector<uint8_t> lying = RewriteArchiveIndex(outer, [&](IGCDBNode* index) {
    ASSERT_TRUE(SetDescriptorField(index, "pad.bin", kDescSizeField, 0x60000000u));
  });
  TempFolder dir;
  dir.Write("outer.qvd", outer);
  dir.Write("lying.qvd", lying);
  ref_ptr<IGStreamMng> mng(new VeskStreamMng());
  // Paths starting with "game" are looked up in the test's folder.
  mng->SetSearchPath("game", dir.Path().c_str());
  struct Case {
    const char* path;
    bool opens;
  } cases[] = {
      {"game/outer.qvd/pad.bin", true},
      {"game/lying.qvd/pad.bin", false},
      {"game/lying.qvd/inner.qvd/b.txt", true},
      {"game/outer.qvd/inner.qvd/b.txt", true},
      {"game/outer.qvd/inner.qvd/a.txt", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    ref_ptr<IGStream> s;
    AllocationWatch watch;
    EXPECT_EQ(SUCCEEDED(mng->Open(c.path, s.ReleaseAndGetAddressOf())), c.opens);
    if (c.opens) ReadAll(s.Get());
    // No case, opened or refused, asks for more than 1 MiB at once.
    EXPECT_LE(watch.Largest(), size_t(1) << 20);
  }
}

// An archive stream that ends before an entry it was opened with (a file
// cut while open): the entry stream reads short, never undefined bytes.
TEST_F(VeskArchive2Test, EntriesBeyondTheFileReadShortNeverUndefined) {
  std::vector<uint8_t> bytes = MakeArchive(entries);
  ref_ptr<VeskMemStream> in(new VeskMemStream(bytes.data(), static_cast<uint32_t>(bytes.size())));
  // A descriptor built by hand and given straight to the entry stream, so no check made when an
  // archive opens an entry applies. Its offset lies 10 bytes before the end and its size spans two
  // blocks, each using one registered GUID.
  uint8_t desc[kDescSize] = {};
  PutU32(desc + kDescOffsetField, static_cast<uint32_t>(bytes.size()) - 10);
  PutU32(desc + kDescSizeField, 0x20001);
  ref_ptr<IGSecureMng> registry = Registry();
  const GUID* guid = registry->GetRandomGUID();
  ASSERT_NE(guid, nullptr);
  for (uint32_t k = 0; k < 4; ++k) archive2::PutGuid(desc + kDescGuidOffset[k], *guid);
  ref_ptr<IGStream> s(new VeskArchiveStream2(desc, in.Get(), registry.Get()));
  std::vector<uint8_t> buf(100);
  // The first block cannot be read whole, and the read gives nothing rather than the missing
  // bytes.
  EXPECT_EQ(s->Read(buf.data(), 100), 0u);
}

TEST_F(VeskArchive2Test, CreatorTakesTheRestOfASourceAndRestoresIt) {
  std::vector<uint8_t> data = RandomBytes(100, 5);
  ref_ptr<VeskMemStream> source(new VeskMemStream(data.data(), 100));
  source->Seek(10);
  ref_ptr<IGArchive> writer(new VeskArchive2());
  ref_ptr<VeskMemStream> out(new VeskMemStream());
  ASSERT_EQ(writer->BeginCreate(out.Get()), 0);
  // Size 0 takes the source from its position to its end (90 bytes), and the source's position is
  // put back afterwards.
  EXPECT_EQ(writer->AddStream("tail", source.Get(), 0), 0);
  EXPECT_EQ(source->Tell(), 10u);
  EXPECT_EQ(writer->AddData("twice", "first", 5), 0);
  // The second name differs only in case, and the later data is the one read back.
  EXPECT_EQ(writer->AddData("TWICE", "second", 6), 0);
  // A reservation of 0 bytes is refused.
  EXPECT_EQ(writer->AddReserved(0), kFail);
  ASSERT_EQ(writer->FinishCreate(), 0);
  std::vector<uint8_t> bytes = ReadAll(out.Get());
  ref_ptr<IGArchive> archive = OpenArchive(bytes);
  EXPECT_EQ(ReadEntry(archive.Get(), "tail"), std::vector<uint8_t>(data.begin() + 10, data.end()));
  EXPECT_EQ(ReadEntry(archive.Get(), "twice"), Bytes("second"));
  // An archive with no entries opens too.
  std::vector<uint8_t> none = MakeArchive({});
  HRESULT hr;
  OpenArchive(none, &hr);
  EXPECT_EQ(hr, 0);
}

TEST_F(VeskArchive2Test, CreatorReportsWriteFailures) {
  // Outputs too small for the archive: every one must fail, never succeed.
  for (uint32_t capacity : {10u, 92u, 500u, 1100u}) {
    SCOPED_TRACE(capacity);
    std::vector<uint8_t> memory(capacity);
    ref_ptr<VeskMemStream> out(new VeskMemStream(memory.data(), capacity));
    ref_ptr<IGArchive> writer(new VeskArchive2());
    HRESULT begin = writer->BeginCreate(out.Get());
    std::vector<uint8_t> data = RandomBytes(1000, 8);
    writer->AddData("a", data.data(), 1000);
    HRESULT finish = writer->FinishCreate();
    EXPECT_TRUE(FAILED(begin) || FAILED(finish));
  }
  ref_ptr<IGArchive> writer(new VeskArchive2());
  // Finishing with no BeginCreate fails, and so does an empty file name.
  EXPECT_EQ(writer->FinishCreate(), kFail);
  EXPECT_EQ(writer->CreateFile(""), kFail);
}

// A source that promises more bytes than it holds.
class ShortSource : public VeskMemStream {
public:
  ShortSource(void* data, uint32_t size) : VeskMemStream(data, size) {}
  // Claims 50 bytes more than it holds, so the creator's read of the whole source comes up short.
  uint32_t GetSize() override { return VeskMemStream::GetSize() + 50; }
};

// After an entry fails (here its source runs short), every later entry and
// the finish fail, and the placeholder header is left as it was: an archive
// whose later offsets point at the wrong bytes is never finished.
TEST_F(VeskArchive2Test, CreatorStopsAtTheFirstFailedEntry) {
  ref_ptr<VeskMemStream> out(new VeskMemStream());
  ref_ptr<IGArchive> writer(new VeskArchive2());
  ASSERT_EQ(writer->BeginCreate(out.Get()), 0);
  std::vector<uint8_t> data = RandomBytes(1000, 9);
  // The first entry succeeds, so the failure comes only from the short source.
  EXPECT_EQ(writer->AddData("first", data.data(), 10), 0);
  ref_ptr<VeskMemStream> shortSource(new ShortSource(data.data(), 100));
  EXPECT_EQ(writer->AddStream("short", shortSource.Get(), 0), kFail);
  // Later entries are refused even with a valid source.
  EXPECT_EQ(writer->AddData("small", "tiny", 4), kFail);
  ref_ptr<VeskMemStream> source(new VeskMemStream(data.data(), 4));
  EXPECT_EQ(writer->AddStream("stream", source.Get(), 0), kFail);
  EXPECT_EQ(writer->FinishCreate(), kFail);
  std::vector<uint8_t> bytes = ReadAll(out.Get());
  // The magic still stands in clear: the header was never scrambled over it.
  ASSERT_GE(bytes.size(), 18u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes.data()), 18), "VeskArchiveData2.1");
  HRESULT hr = 0;
  OpenArchive(bytes, &hr);
  EXPECT_TRUE(FAILED(hr));
}

}  // namespace
