// Sealed stream: the sealed form round trip, the 100-byte minimum, damaged
// data refused, and the bound file written back only after a good load.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "kernel/ref_ptr.h"
#include "platform/Cp932.h"
#include "platform/Files.h"
#include "storage/VeskFileStream.h"
#include "storage/VeskLZSS.h"
#include "storage/VeskMemStream.h"
#include "storage/VeskSealStream.h"
#include "storage/tests/StorageTestEnv.h"
#include "tests/support/AllocationWatch.h"
#include "tests/support/LyingStream.h"
#include "tests/support/SparseFile.h"

namespace {

std::vector<uint8_t> Seal(VeskSealStream* s) {
  ref_ptr<VeskMemStream> out(new VeskMemStream());
  s->Save(out.Get());
  return ReadAll(out.Get());
}

std::vector<uint8_t> ReadFile(const std::string& path) {
  ref_ptr<VeskFileStream> f(new VeskFileStream());
  if (!f->Open(path.c_str(), "rb")) return {};
  return ReadAll(f.Get());
}

TEST(VeskSealStream, ANewStreamHoldsOneHundredZeros) {
  ref_ptr<VeskSealStream> s(new VeskSealStream());
  EXPECT_EQ(s->GetSize(), 100u);
  EXPECT_EQ(s->Tell(), 0u);
  std::vector<uint8_t> sealed = Seal(s.Get());
  // The payload is the LZSS form of 100 bytes of 0xFF (the inverted zeros).
  std::vector<uint8_t> ff(100, 0xFF);
  VeskLZSS lz;
  uint8_t* packed = nullptr;
  uint32_t packedLength = 0;
  ASSERT_EQ(lz.Encode(ff.data(), &packed, 100, &packedLength, true), 0);
  ASSERT_EQ(sealed.size(), 16u + packedLength);
  EXPECT_EQ(std::memcmp(sealed.data() + 16, packed, packedLength), 0);
  delete[] packed;
  // The plain length 100 stands in the header once the exchange is undone.
  uint8_t header[16];
  std::memcpy(header, sealed.data(), 16);
  VeskSealStream::ExchangeHeader(header);
  EXPECT_EQ(header[12] | header[13] << 8 | header[14] << 16 | header[15] << 24, 100);
}

TEST(VeskSealStream, RoundTripsAndLeavesTheSourceAfterTheBlock) {
  ref_ptr<VeskSealStream> s(new VeskSealStream());
  s->Write("0123456789", 10);
  std::vector<uint8_t> payload = RandomBytes(5000, 3);
  ref_ptr<VeskSealStream> big(new VeskSealStream());
  big->Write(payload.data(), 5000);

  ref_ptr<VeskMemStream> out(new VeskMemStream());
  out->Write("pre", 3);
  int32_t n1 = s->Save(out.Get());
  int32_t n2 = big->Save(out.Get());
  out->Write("TAIL", 4);
  EXPECT_GT(n1, 16);
  EXPECT_GT(n2, 16);

  out->Seek(3);
  ref_ptr<VeskSealStream> back(new VeskSealStream());
  ASSERT_TRUE(back->Load(out.Get()));
  EXPECT_EQ(out->Tell(), 3u + n1);
  std::vector<uint8_t> expected = Bytes("0123456789");
  expected.resize(100, 0);
  EXPECT_EQ(ReadAll(back.Get()), expected);
  ASSERT_TRUE(back->Load(out.Get()));
  EXPECT_EQ(out->Tell(), 3u + n1 + n2);
  EXPECT_EQ(ReadAll(back.Get()), payload);
}

TEST(VeskSealStream, SavesNothingWhenEmptied) {
  ref_ptr<VeskSealStream> s(new VeskSealStream());
  s->Clear();
  ref_ptr<VeskMemStream> out(new VeskMemStream());
  EXPECT_EQ(s->Save(out.Get()), 0);
  EXPECT_EQ(out->GetSize(), 0u);
}

TEST(VeskSealStream, SealsAOneByteContent) {
  // A one-byte content has no compressed form within the encoder's 2n
  // bound; it is still sealed, as a flag byte and the literal.
  ref_ptr<VeskSealStream> s(new VeskSealStream());
  s->Clear();
  s->Write("Z", 1);
  ref_ptr<VeskMemStream> out(new VeskMemStream());
  EXPECT_EQ(s->Save(out.Get()), 18);
  out->Seek(0);
  ref_ptr<VeskSealStream> back(new VeskSealStream());
  ASSERT_TRUE(back->Load(out.Get()));
  std::vector<uint8_t> expected(100, 0);
  expected[0] = 'Z';
  EXPECT_EQ(ReadAll(back.Get()), expected);
}

TEST(VeskSealStream, RefusesDamagedData) {
  ref_ptr<VeskSealStream> s(new VeskSealStream());
  s->Write("some saved state", 16);
  std::vector<uint8_t> good = Seal(s.Get());

  auto headerWith = [&](int offset, uint32_t value) {
    std::vector<uint8_t> v = good;
    uint8_t header[16];
    std::memcpy(header, v.data(), 16);
    VeskSealStream::ExchangeHeader(header);
    for (int i = 0; i < 4; ++i) header[offset + i] = static_cast<uint8_t>(value >> (8 * i));
    VeskSealStream::ExchangeHeader(header);
    std::memcpy(v.data(), header, 16);
    return v;
  };
  std::vector<uint8_t> payloadFlipped = good;
  payloadFlipped[20] ^= 0x01;

  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"short header", std::vector<uint8_t>(good.begin(), good.begin() + 15)},
      {"cut payload", std::vector<uint8_t>(good.begin(), good.end() - 3)},
      {"header only", std::vector<uint8_t>(good.begin(), good.begin() + 16)},
      {"checksum", headerWith(4, 0x12345678)},
      {"plain length 0", headerWith(12, 0)},
      {"plain length huge", headerWith(12, 0xFFFFFFF0u)},
      {"plain length longer", headerWith(12, 101)},
      {"payload bit", payloadFlipped},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> bytes = c.bytes;
    ref_ptr<VeskMemStream> in(new VeskMemStream(bytes.data(), static_cast<uint32_t>(bytes.size())));
    ref_ptr<VeskSealStream> back(new VeskSealStream());
    back->Write("junk", 4);
    EXPECT_FALSE(back->Load(in.Get()));
    EXPECT_EQ(ReadAll(back.Get()), std::vector<uint8_t>(100, 0));
    EXPECT_EQ(back->Tell(), 100u);
    in->Seek(0);
    EXPECT_EQ(back->LoadChecked(in.Get()), E_FAIL) << "damage told as memory that ran out";
  }
  // The marker and the random word may hold anything.
  std::vector<uint8_t> other = headerWith(0, 0xDEADBEEF);
  other = [&] {
    std::vector<uint8_t> v = other;
    uint8_t header[16];
    std::memcpy(header, v.data(), 16);
    VeskSealStream::ExchangeHeader(header);
    header[8] ^= 0xFF;
    VeskSealStream::ExchangeHeader(header);
    std::memcpy(v.data(), header, 16);
    return v;
  }();
  ref_ptr<VeskMemStream> in(new VeskMemStream(other.data(), static_cast<uint32_t>(other.size())));
  ref_ptr<VeskSealStream> back(new VeskSealStream());
  EXPECT_TRUE(back->Load(in.Get()));
}

// A sealed block built by hand: header with the plain length and the
// checksum of the plain bytes, then the payload.
std::vector<uint8_t> SealedBlock(uint32_t plainLength, const std::vector<uint8_t>& payload,
                                 const std::vector<uint8_t>& plain) {
  uint8_t header[16] = {};
  const uint32_t sum = VeskSealStream::Checksum(plain.data(), static_cast<uint32_t>(plain.size()));
  for (int i = 0; i < 4; ++i) {
    header[4 + i] = static_cast<uint8_t>(sum >> (8 * i));
    header[12 + i] = static_cast<uint8_t>(plainLength >> (8 * i));
  }
  VeskSealStream::ExchangeHeader(header);
  std::vector<uint8_t> v(16 + payload.size());
  std::memcpy(v.data(), header, 16);
  std::copy(payload.begin(), payload.end(), v.begin() + 16);
  return v;
}

// The plain length and the source's size are both claims: neither takes
// memory beyond what the bytes really present can give.
TEST(VeskSealStream, LoadTakesNoMemoryForLengthsTheBytesCannotMake) {
  // Two groups of eight longest matches decode to 288 zero bytes, which
  // the seal inverts to 0xFF.
  const std::vector<uint8_t> payload(34, 0x00);
  const std::vector<uint8_t> ff(288, 0xFF);
  ref_ptr<VeskSealStream> good(new VeskSealStream());
  good->Write("state", 5);
  const std::vector<uint8_t> sealed = Seal(good.Get());
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    uint32_t claimedSize;  // 0: the true size
    bool loads;
  } cases[] = {
      {"plain length at the payload's bound", SealedBlock(288, payload, ff), 0, true},
      {"plain length one past the bound", SealedBlock(289, payload, std::vector<uint8_t>(289, 0xFF)), 0, false},
      {"plain length 1.5 GB", SealedBlock(0x60000000u, payload, ff), 0, false},
      {"source claiming 1.5 GB", sealed, 0x60000000u, true},
      {"source claiming 4 GB, plain length 3.75 GB", SealedBlock(0xF0000000u, payload, ff), 0xFFFFFFFFu, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ref_ptr<LyingStream> in(
        new LyingStream(c.bytes, c.claimedSize ? c.claimedSize : static_cast<uint32_t>(c.bytes.size())));
    ref_ptr<VeskSealStream> back(new VeskSealStream());
    AllocationWatch watch;
    EXPECT_EQ(back->Load(in.Get()), c.loads);
    EXPECT_LE(watch.Largest(), (size_t(1) << 20) + 2 * c.bytes.size());
    if (c.loads) {
      EXPECT_EQ(in->Tell(), c.bytes.size());
    }
  }
}

// A sealed block at the start of a file of 4 GiB less a byte (a hole
// after it: no disk used) loads from the bytes its plain length can need,
// and nothing behind it is read; a reader's bound on the plain length
// refuses a block above it before its payload is read. Expected values:
// the block written here.
TEST(VeskSealStream, LoadReadsOnlyWhatItsBlockCanNeedAndTakesABoundOnItsContent) {
  TempFolder dir;
  const std::vector<uint8_t> plain = RandomBytes(5000, 9);
  ref_ptr<VeskSealStream> s(new VeskSealStream());
  s->Write(plain.data(), static_cast<uint32_t>(plain.size()));
  const std::vector<uint8_t> sealed = Seal(s.Get());
  const std::string path = dir / "sealed.dat";
  ASSERT_TRUE(MakeSparseFile(path, 0xFFFFFFFFull, sealed));
  const struct {
    const char* name;
    uint32_t mostPlain;
    bool loads;
  } cases[] = {
      {"no bound", UINT32_MAX, true},
      {"a bound of its plain length", 5000, true},
      {"a bound a byte below it", 4999, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ref_ptr<VeskFileStream> in(new VeskFileStream());
    ASSERT_TRUE(in->Open(path.c_str(), "rb"));
    ref_ptr<VeskSealStream> back(new VeskSealStream());
    AllocationWatch watch(size_t{16} << 20);
    EXPECT_EQ(back->Load(in.Get(), c.mostPlain), c.loads);
    EXPECT_LT(watch.Largest(), size_t{1} << 20) << "the bytes behind the block were read";
    if (!c.loads) {
      EXPECT_EQ(in->Tell(), VeskSealStream::kHeaderSize);
      continue;
    }
    EXPECT_EQ(in->Tell(), sealed.size());
    EXPECT_EQ(ReadAll(back.Get()), plain);
  }
}

TEST(VeskSealStream, RunningOutOfMemoryFailsTheLoad) {
  std::vector<uint8_t> plain = RandomBytes(300000, 4);
  ref_ptr<VeskSealStream> s(new VeskSealStream());
  s->Write(plain.data(), static_cast<uint32_t>(plain.size()));
  std::vector<uint8_t> sealed = Seal(s.Get());
  ref_ptr<VeskMemStream> in(new VeskMemStream(sealed.data(), static_cast<uint32_t>(sealed.size())));
  ref_ptr<VeskSealStream> back(new VeskSealStream());
  {
    AllocationWatch watch(200000);
    EXPECT_FALSE(back->Load(in.Get()));
    EXPECT_GE(watch.Refused(), 1u);
  }
  EXPECT_EQ(ReadAll(back.Get()), std::vector<uint8_t>(100, 0));
  in->Seek(0);
  EXPECT_TRUE(back->Load(in.Get()));
  EXPECT_EQ(ReadAll(back.Get()), plain);
}

// Memory that runs out for a load is told apart from damage, whichever of
// its large allocations (the sealed bytes read in pieces, the plain bytes,
// the content's blocks) finds none: the block is sound, and loads once
// there is memory. The requests are counted by a load with the memory.
TEST(VeskSealStream, MemoryThatRunsOutIsToldApartFromDamage) {
  constexpr size_t kLarge = VeskMemStream::kBlockSize;
  std::vector<uint8_t> plain = RandomBytes(300000, 4);
  ref_ptr<VeskSealStream> s(new VeskSealStream());
  s->Write(plain.data(), static_cast<uint32_t>(plain.size()));
  std::vector<uint8_t> sealed = Seal(s.Get());
  ref_ptr<VeskMemStream> in(new VeskMemStream(sealed.data(), static_cast<uint32_t>(sealed.size())));
  ref_ptr<VeskSealStream> back(new VeskSealStream());
  uint64_t requests = 0;
  {
    AllocationWatch watch;
    watch.RefuseRequestNumber(AllocationWatch::kNoRequest, kLarge);
    ASSERT_EQ(back->LoadChecked(in.Get()), S_OK);
    requests = watch.Seen();
  }
  ASSERT_GE(requests, 3u);
  for (uint64_t n = 0; n < requests; ++n) {
    SCOPED_TRACE("large request " + std::to_string(n));
    in->Seek(0);
    {
      AllocationWatch watch;
      watch.RefuseRequestNumber(n, kLarge);
      EXPECT_EQ(back->LoadChecked(in.Get()), E_OUTOFMEMORY);
      EXPECT_EQ(watch.Refused(), 1u);
    }
    EXPECT_EQ(ReadAll(back.Get()), std::vector<uint8_t>(100, 0));
  }
  in->Seek(0);
  EXPECT_EQ(back->LoadChecked(in.Get()), S_OK);
  EXPECT_EQ(ReadAll(back.Get()), plain);
}

// A file is written only when its sealed form is within the bound given,
// its size exactly counted: one byte over, the file there stays as it was
// and the fault is the system's text for a file too large. Sizes: the
// sealed form of the same content, made here.
TEST(VeskSealStream, SaveToFileKeepsWithinItsBound) {
  TempFolder dir;
  const std::string path = dir / "save.dat";
  ref_ptr<VeskSealStream> old(new VeskSealStream());
  old->Write("the file there", 14);
  ASSERT_GT(old->SaveToFile(path.c_str()), 0);
  const std::vector<uint8_t> there = ReadFile(path);
  ref_ptr<VeskSealStream> s(new VeskSealStream());
  std::vector<uint8_t> content = RandomBytes(5000, 9);
  s->Write(content.data(), static_cast<uint32_t>(content.size()));
  const uint64_t size = Seal(s.Get()).size();
  const struct {
    const char* name;
    uint64_t bound;
    bool written;
  } cases[] = {
      {"a byte below its size", size - 1, false},
      {"its size", size, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    dir.Write("save.dat", there);
    FileSetLastFault("");
    const int32_t written = s->SaveToFile(path.c_str(), c.bound);
    if (c.written) {
      EXPECT_EQ(written, static_cast<int32_t>(size));
      ref_ptr<VeskSealStream> back(new VeskSealStream());
      ASSERT_TRUE(back->LoadFile(path.c_str(), true));
      EXPECT_EQ(ReadAll(back.Get()), content);
      continue;
    }
    EXPECT_EQ(written, 0);
    EXPECT_EQ(FileLastFault(), SystemErrorText(EFBIG));
    EXPECT_EQ(ReadFile(path), there);
  }
}

// Memory that runs out while the content is sealed (its plain copy, the
// compressed form, the sealed bytes) fails the write with the system's
// text for it, the file there as it was; nothing leaves the call, so a
// stream written back as it goes cannot end the program. The requests are
// counted by a write with the memory.
TEST(VeskSealStream, MemoryThatRunsOutFailsTheWriteAndKeepsTheFile) {
  constexpr size_t kLarge = VeskMemStream::kBlockSize;
  TempFolder dir;
  const std::string path = dir / "save.dat";
  const std::string spare = dir / "spare.dat";
  ref_ptr<VeskSealStream> old(new VeskSealStream());
  old->Write("the file there", 14);
  ASSERT_GT(old->SaveToFile(path.c_str()), 0);
  const std::vector<uint8_t> there = ReadFile(path);
  ref_ptr<VeskSealStream> s(new VeskSealStream());
  std::vector<uint8_t> content = RandomBytes(300000, 5);
  s->Write(content.data(), static_cast<uint32_t>(content.size()));
  uint64_t requests = 0;
  {
    AllocationWatch watch;
    watch.RefuseRequestNumber(AllocationWatch::kNoRequest, kLarge);
    ASSERT_GT(s->SaveToFile(spare.c_str()), 0);
    requests = watch.Seen();
  }
  ASSERT_GE(requests, 3u);
  for (uint64_t n = 0; n < requests; ++n) {
    SCOPED_TRACE("large request " + std::to_string(n));
    FileSetLastFault("");
    {
      AllocationWatch watch;
      watch.RefuseRequestNumber(n, kLarge);
      int32_t written = -1;
      EXPECT_NO_THROW(written = s->SaveToFile(path.c_str()));
      EXPECT_EQ(written, 0);
      EXPECT_EQ(watch.Refused(), 1u);
    }
    EXPECT_EQ(FileLastFault(), SystemErrorText(ENOMEM));
    EXPECT_EQ(ReadFile(path), there);
  }
}

TEST(VeskSealStream, LoadFileOfAMissingPathBindsNothing) {
  TempFolder dir;
  std::string missing = dir / "none.sav";
  ref_ptr<VeskSealStream> s(new VeskSealStream());
  EXPECT_FALSE(s->LoadFile(missing.c_str(), true));
  EXPECT_TRUE(s->LoadFile(missing.c_str(), false));
  EXPECT_EQ(s->GetBoundFileForTesting(), "");
  s = ref_ptr<VeskSealStream>();
  EXPECT_EQ(FileGetKind(missing.c_str()), FilePathKind::Missing);
}

TEST(VeskSealStream, WritesABoundFileBackOnlyAfterAGoodLoad) {
  TempFolder dir;
  std::string path = dir / "save.dat";
  {
    ref_ptr<VeskSealStream> s(new VeskSealStream());
    s->Write("first", 5);
    EXPECT_GT(s->SaveToFile(path.c_str()), 0);
  }
  {
    ref_ptr<VeskSealStream> s(new VeskSealStream());
    ASSERT_TRUE(s->LoadFile(path.c_str(), false));
    EXPECT_EQ(s->GetBoundFileForTesting(), path);
    s->Seek(0);
    s->Write("SECOND", 6);
  }  // written back here
  {
    ref_ptr<VeskSealStream> s(new VeskSealStream());
    ASSERT_TRUE(s->LoadFile(path.c_str(), true));
    char text[7] = {};
    s->Read(text, 6);
    EXPECT_STREQ(text, "SECOND");
  }
  // A damaged file is not bound, so it is never overwritten with zeros.
  std::vector<uint8_t> damaged = ReadFile(path);
  damaged[damaged.size() - 1] ^= 0x40;
  dir.Write("save.dat", damaged);
  {
    ref_ptr<VeskSealStream> s(new VeskSealStream());
    EXPECT_FALSE(s->LoadFile(path.c_str(), false));
    EXPECT_EQ(s->GetBoundFileForTesting(), "");
  }
  EXPECT_EQ(ReadFile(path), damaged);
  // An explicit save ends the write-back duty.
  {
    ref_ptr<VeskSealStream> s(new VeskSealStream());
    s->Write("third", 5);
    s->SaveToFile(path.c_str());
    ASSERT_TRUE(s->LoadFile(path.c_str(), false));
    std::string other = dir / "other.dat";
    EXPECT_GT(s->SaveToFile(other.c_str()), 0);
    EXPECT_EQ(s->GetBoundFileForTesting(), "");
    s->Seek(0);
    s->Write("XXXXX", 5);
  }
  ref_ptr<VeskSealStream> s(new VeskSealStream());
  ASSERT_TRUE(s->LoadFile(path.c_str(), true));
  char text[6] = {};
  s->Read(text, 5);
  EXPECT_STREQ(text, "third");
}

// A save that cannot be written keeps the binding, so the content still
// reaches the bound file when the stream goes.
TEST(VeskSealStream, AFailedSaveToFileKeepsTheBinding) {
  TempFolder dir;
  std::string path = dir / "save.dat";
  std::string unwritable = dir / "missing-folder/x.dat";
  {
    ref_ptr<VeskSealStream> s(new VeskSealStream());
    s->Write("first", 5);
    ASSERT_GT(s->SaveToFile(path.c_str()), 0);
  }
  {
    ref_ptr<VeskSealStream> s(new VeskSealStream());
    ASSERT_TRUE(s->LoadFile(path.c_str(), false));
    s->Seek(0);
    s->Write("AFTER", 5);
    EXPECT_EQ(s->SaveToFile(unwritable.c_str()), 0);
    EXPECT_EQ(s->GetBoundFileForTesting(), path);
  }  // written back here
  ref_ptr<VeskSealStream> s(new VeskSealStream());
  ASSERT_TRUE(s->LoadFile(path.c_str(), true));
  char text[6] = {};
  s->Read(text, 5);
  EXPECT_STREQ(text, "AFTER");
}

}  // namespace
