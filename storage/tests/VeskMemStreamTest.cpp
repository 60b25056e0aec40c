// Memory and file streams: growth, holes, windows over caller memory, and
// the closed file stream. Expected values from the stream rules.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include "kernel/ref_ptr.h"
#include "storage/VeskFileStream.h"
#include "storage/VeskMemStream.h"
#include "storage/tests/StorageTestEnv.h"

namespace {

TEST(VeskMemStream, GrowsOverAHoleThatReadsAsZeros) {
  ref_ptr<VeskMemStream> s(new VeskMemStream());
  EXPECT_EQ(s->Seek(20000), 0u);
  EXPECT_EQ(s->Write("abc", 3), 3u);
  EXPECT_EQ(s->GetSize(), 20003u);
  EXPECT_EQ(s->Tell(), 20003u);
  s->Seek(0);
  std::vector<uint8_t> head(20000, 0xEE);
  EXPECT_EQ(s->Read(head.data(), 20000), 20000u);
  EXPECT_EQ(head, std::vector<uint8_t>(20000, 0));
  char tail[8] = {};
  EXPECT_EQ(s->Read(tail, 8), 3u);
  EXPECT_STREQ(tail, "abc");
}

TEST(VeskMemStream, ReadAtTheEndChangesNothing) {
  ref_ptr<VeskMemStream> s(new VeskMemStream());
  s->Write("xy", 2);
  char c;
  EXPECT_EQ(s->Read(&c, 1), 0u);
  s->Seek(50);
  EXPECT_EQ(s->Read(&c, 1), 0u);
  EXPECT_EQ(s->Tell(), 50u);
  EXPECT_EQ(s->GetSize(), 2u);
}

TEST(VeskMemStream, AWriteEndingOnABlockBoundaryMakesTheNextBlock) {
  ref_ptr<VeskMemStream> s(new VeskMemStream());
  std::vector<uint8_t> block(10240, 7);
  EXPECT_EQ(s->Write(block.data(), 10240), 10240u);
  EXPECT_EQ(s->GetSize(), 10240u);
  EXPECT_EQ(s->GetBlockCountForTesting(), 2u);
  // A zero-byte write beyond the end still grows the stream to there.
  s->Seek(30000);
  EXPECT_EQ(s->Write("", 0), 0u);
  EXPECT_EQ(s->GetSize(), 30000u);
}

TEST(VeskMemStream, AWindowNeverGrowsAndWritesThrough) {
  uint8_t memory[100] = {};
  ref_ptr<VeskMemStream> s(new VeskMemStream(memory, 100));
  std::vector<uint8_t> data(150, 0x5A);
  EXPECT_EQ(s->Write(data.data(), 150), 100u);
  EXPECT_EQ(s->GetSize(), 100u);
  EXPECT_EQ(memory[99], 0x5A);
  s->Seek(100);
  EXPECT_EQ(s->Write(data.data(), 1), 0u);
  // Cleared, it is an empty growable stream that leaves the memory alone.
  s->Clear();
  EXPECT_EQ(s->GetSize(), 0u);
  s->Write("q", 1);
  EXPECT_EQ(s->GetSize(), 1u);
  EXPECT_EQ(memory[0], 0x5A);
}

// A window of any 32-bit size has a block for each of its 10240 bytes:
// from 4 GiB less 10239 bytes up, the count of blocks once wrapped past
// 32 bits to none, and the first read reached into an empty list (the
// global save of 4 GiB less a byte ended the game so). The memory behind
// the window is only as large as what is read of it. Expected count:
// ceil((2^32 - 1) / 10240) = 419431.
TEST(VeskMemStream, AWindowOfUpTo4GiBLessAByteHasEveryBlock) {
  uint8_t memory[16] = {'w', 'i', 'n', 'd', 'o', 'w'};
  const struct {
    const char* name;
    uint32_t size;
    uint32_t blocks;
  } cases[] = {
      {"the last size that did not wrap", 0xFFFFFFFFu - 10239u, 419430u},
      {"the first that wrapped", 0xFFFFFFFFu - 10238u, 419430u},
      {"4 GiB less a byte", 0xFFFFFFFFu, 419431u},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ref_ptr<VeskMemStream> s(new VeskMemStream(memory, c.size));
    EXPECT_EQ(s->GetSize(), c.size);
    EXPECT_EQ(s->GetBlockCountForTesting(), c.blocks);
    char head[7] = {};
    EXPECT_EQ(s->Read(head, 6), 6u);
    EXPECT_STREQ(head, "window");
  }
}

TEST(VeskMemStream, CopiesAcrossManyBlocks) {
  ref_ptr<VeskMemStream> s(new VeskMemStream());
  std::vector<uint8_t> data = RandomBytes(70001, 7);
  s->Seek(5);
  EXPECT_EQ(s->Write(data.data(), 70001), 70001u);
  s->Seek(5);
  std::vector<uint8_t> back(70001);
  EXPECT_EQ(s->Read(back.data(), 70001), 70001u);
  EXPECT_EQ(back, data);
}

TEST(VeskFileStream, AClosedStreamDoesNothing) {
  ref_ptr<VeskFileStream> f(new VeskFileStream());
  char buf[4] = {};
  EXPECT_FALSE(f->IsOpen());
  EXPECT_EQ(f->Read(buf, 4), 0u);
  EXPECT_EQ(f->Write(buf, 4), 0u);
  EXPECT_EQ(f->Seek(3), 0u);
  EXPECT_EQ(f->GetSize(), 0u);
  EXPECT_EQ(f->Tell(), 0u);
  EXPECT_FALSE(f->Open("", "rb"));
  EXPECT_FALSE(f->Open(nullptr, "rb"));
  EXPECT_STREQ(f->GetName(), "");
}

TEST(VeskFileStream, WritesSeeksAndReadsAFile) {
  TempFolder dir;
  std::string path = dir / "out.bin";
  ref_ptr<VeskFileStream> f(new VeskFileStream());
  ASSERT_TRUE(f->Open(path.c_str(), "wb"));
  EXPECT_EQ(f->Write("hello world", 11), 11u);
  EXPECT_EQ(f->Seek(6), 6u);
  EXPECT_EQ(f->Write("W", 1), 1u);
  EXPECT_EQ(f->GetSize(), 11u);
  EXPECT_EQ(f->Tell(), 7u);
  f->Close();
  EXPECT_STREQ(f->GetName(), "");
  // Found again whatever the case of the name.
  std::string upper = dir / "OUT.BIN";
  ASSERT_TRUE(f->Open(upper.c_str(), "rb"));
  EXPECT_EQ(f->GetName(), upper);
  EXPECT_EQ(ReadAll(f.Get()), Bytes("hello World"));
}

TEST(VeskFileStream, RefusesAFolderAndAMissingFile) {
  TempFolder dir;
  dir.MakeFolder("sub");
  ref_ptr<VeskFileStream> f(new VeskFileStream());
  EXPECT_FALSE(f->Open((dir / "sub").c_str(), "rb"));
  EXPECT_FALSE(f->Open((dir / "sub").c_str(), "wb"));
  EXPECT_FALSE(f->Open((dir / "missing").c_str(), "rb"));
}

// A file that cannot say its length (a pipe) has size 0: the failure of
// the position query must not read as a size of 4 GiB that readers would
// make buffers of.
TEST(VeskFileStream, AFileWithoutALengthHasSizeZero) {
  FILE* pipe = popen("printf 'piped bytes'", "r");
  ASSERT_NE(pipe, nullptr);
  ref_ptr<VeskFileStream> f(new VeskFileStream());
  ASSERT_TRUE(f->Adopt(pipe, "pipe"));
  EXPECT_EQ(f->GetSize(), 0u);
  char buf[16] = {};
  EXPECT_EQ(f->Read(buf, 11), 11u);
  EXPECT_STREQ(buf, "piped bytes");
  f->Close();
}

}  // namespace
