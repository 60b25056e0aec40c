// The file stream at the edge of its 32-bit sizes: a file that fits is
// read with its size; a larger one (sparse files of 4 GiB and more, no
// disk used) is refused when opened or adopted, and named in the system
// log when opened by path, never read with its size cut to 32 bits; the
// stream manager's walk, an archive and the sealed stream refuse it so.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include "kernel/VeskDiagnostics.h"
#include "kernel/VeskGlobals.h"
#include "platform/Files.h"
#include "storage/IGArchive.h"
#include "storage/VeskFileStream.h"
#include "storage/VeskSealStream.h"
#include "storage/VeskStreamMng.h"
#include "storage/tests/StorageTestEnv.h"
#include "tests/support/AllocationWatch.h"
#include "tests/support/SparseFile.h"

namespace {

// The system log of the test, kept in its folder while it lives.
class SystemLogIn {
public:
  explicit SystemLogIn(const TempFolder& dir) : path_(dir / "system.log"), saved_(SystemLog.fileName) {
    ResetLogFileForTesting(SystemLog);
    SystemLog.fileName = path_;
  }
  ~SystemLogIn() {
    ResetLogFileForTesting(SystemLog);
    SystemLog.fileName = saved_;
  }
  // What was written so far; the log starts again empty.
  std::string Take() {
    ResetLogFileForTesting(SystemLog);
    std::ifstream in(path_, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::remove(path_.c_str());
    return text;
  }

private:
  std::string path_;
  std::string saved_;
};

}  // namespace

// Sizes around the edge: the largest file a stream takes is 4 GiB less a
// byte (expected values: 2^32 - 1 is the largest 32-bit number).
TEST(VeskFileStream, TakesFilesUpTo32BitSizesAndRefusesLargerOnesByName) {
  TempFolder dir;
  SystemLogIn log(dir);
  const std::string path = dir / "big.dat";
  const struct {
    const char* name;
    uint64_t size;
    bool opens;
  } cases[] = {
      {"4 GiB less a byte", 0xFFFFFFFFull, true},
      {"4 GiB", 0x100000000ull, false},
      {"4 GiB and 100 bytes", kJustOver4GiB, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(MakeSparseFile(path, c.size));
    log.Take();
    AllocationWatch watch;
    ref_ptr<VeskFileStream> file(new VeskFileStream());
    EXPECT_EQ(file->Open(path.c_str(), "rb"), c.opens);
    EXPECT_EQ(file->IsOpen(), c.opens);
    EXPECT_LT(watch.Largest(), size_t{1} << 20) << "the file's bytes were read";
    if (c.opens) {
      EXPECT_EQ(file->GetSize(), 0xFFFFFFFFu);
      EXPECT_EQ(file->RefusedSize(), 0u);
      EXPECT_EQ(log.Take(), "");
      continue;
    }
    EXPECT_EQ(file->GetSize(), 0u);
    EXPECT_EQ(file->RefusedSize(), c.size);
    EXPECT_EQ(log.Take(), "file: " + path + " is too large (" + std::to_string(c.size) +
                              " bytes, more than 4294967295); it is not read\r\n");
    // The file is there as it was, and for writing anew it is taken
    // (emptied first).
    EXPECT_EQ(std::filesystem::file_size(path), c.size);
    ASSERT_TRUE(file->Open(path.c_str(), "wb"));
    EXPECT_EQ(file->GetSize(), 0u);
    file->Close();
  }
}

// A file the caller opened itself (the global save, the tools) is refused
// by Adopt the same way, closed, and nothing is logged: the caller says
// what it was.
TEST(VeskFileStream, AdoptRefusesAFileLargerThanAStreamWithoutAWord) {
  TempFolder dir;
  SystemLogIn log(dir);
  const std::string path = dir / "big.dat";
  ASSERT_TRUE(MakeSparseFile(path, kJustOver4GiB));
  log.Take();
  ref_ptr<VeskFileStream> file(new VeskFileStream());
  EXPECT_FALSE(file->Adopt(FileOpen(path.c_str(), "rb"), path.c_str()));
  EXPECT_FALSE(file->IsOpen());
  EXPECT_EQ(file->RefusedSize(), kJustOver4GiB);
  EXPECT_EQ(log.Take(), "");
  // A later adoption of a small file forgets the refusal.
  dir.Write("small.dat", "small");
  const std::string small = dir / "small.dat";
  ASSERT_TRUE(file->Adopt(FileOpen(small.c_str(), "rb"), small.c_str()));
  EXPECT_EQ(file->GetSize(), 5u);
  EXPECT_EQ(file->RefusedSize(), 0u);
}

// The readers that take files through a stream, each at a file of 4 GiB
// and 100 bytes (cut to 32 bits, 100 bytes): each refuses it at once, the
// log names the file as the disk does (whatever separators the walk
// joined it with), and none reads its bytes.
TEST(VeskFileStream, ReadersOfStreamsRefuseAFileJustOver4GiB) {
  TempFolder dir;
  SystemLogIn log(dir);
  ref_ptr<IGStreamMng> mng(new VeskStreamMng());
  mng->SetSearchPath("game", dir.Path().c_str());
  const std::string path = dir / "big.qvd";
  ASSERT_TRUE(MakeSparseFile(path, kJustOver4GiB));
  const struct {
    const char* name;
    std::function<bool()> read;  // true when the reader took the file
  } readers[] = {
      {"the stream manager's walk",
       [&] {
         ref_ptr<IGStream> s;
         return SUCCEEDED(mng->Open("game/big.qvd", s.ReleaseAndGetAddressOf())) && s.IsValid();
       }},
      {"an entry of an archive at that name",
       [&] {
         ref_ptr<IGStream> s;
         return SUCCEEDED(mng->Open("game/big.qvd/pic/w.png", s.ReleaseAndGetAddressOf())) && s.IsValid();
       }},
      {"the archive opened by path",
       [&] {
         ref_ptr<IGArchive> archive;
         return SUCCEEDED(mng->OpenArchive("game/big.qvd", archive.ReleaseAndGetAddressOf()));
       }},
      {"the sealed stream's file, read only",
       [&] {
         ref_ptr<VeskSealStream> seal(new VeskSealStream());
         return seal->LoadFile(path.c_str(), true);
       }},
  };
  for (const auto& r : readers) {
    SCOPED_TRACE(r.name);
    log.Take();
    AllocationWatch watch;
    EXPECT_FALSE(r.read());
    EXPECT_LT(watch.Largest(), size_t{1} << 20) << "the file's bytes were read";
    const std::string text = log.Take();
    EXPECT_EQ(text, "file: " + path + " is too large (4294967396 bytes, more than 4294967295); it is not read\r\n");
  }
}

// A reader that knows how large its files can be sets its own bound (a
// save's, the global save's): a file over it is refused by its size as
// one over the stream's limit is, opened or adopted, and the log names
// the bound that refused it; a bound above the stream's limit is that
// limit. Expected sizes: the planted files'.
TEST(VeskFileStream, AReadersOwnSizeLimitRefusesALargerFileAndTheLogNamesTheLimit) {
  TempFolder dir;
  SystemLogIn log(dir);
  const std::string path = dir / "file.dat";
  const struct {
    const char* name;
    uint64_t limit;
    uint64_t size;
    bool opens;
    uint64_t named;  // the bound the log names
  } cases[] = {
      {"at the bound", 1000, 1000, true, 0},
      {"a byte over it", 1000, 1001, false, 1000},
      {"4 GiB less a byte over a small bound", 1000, 0xFFFFFFFFull, false, 1000},
      {"a bound above the stream's", 0x200000000ull, kJustOver4GiB, false, 0xFFFFFFFFull},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(MakeSparseFile(path, c.size));
    log.Take();
    AllocationWatch watch;
    ref_ptr<VeskFileStream> file(new VeskFileStream());
    file->SetSizeLimit(c.limit);
    EXPECT_EQ(file->SizeLimit(), std::min<uint64_t>(c.limit, VeskFileStream::kMaxFileSize));
    EXPECT_EQ(file->Open(path.c_str(), "rb"), c.opens);
    EXPECT_LT(watch.Largest(), size_t{1} << 20) << "the file's bytes were read";
    if (c.opens) {
      EXPECT_EQ(file->GetSize(), c.size);
      EXPECT_EQ(log.Take(), "");
      continue;
    }
    EXPECT_EQ(file->RefusedSize(), c.size);
    EXPECT_EQ(log.Take(), "file: " + path + " is too large (" + std::to_string(c.size) + " bytes, more than " +
                              std::to_string(c.named) + "); it is not read\r\n");
    EXPECT_FALSE(file->Adopt(FileOpen(path.c_str(), "rb"), path.c_str()));
    EXPECT_EQ(file->RefusedSize(), c.size);
    EXPECT_EQ(log.Take(), "");
  }
}
