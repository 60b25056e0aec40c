// The save-file codec on its own: header bytes, checksum, bounds of every
// length, scramblers and the body round trip.
#include "scenario/SaveDataFile.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "kernel/IGInterfaceMng.h"
#include "kernel/VeskClassGuids.h"
#include "secure/IGSecureMng.h"
#include "storage/IGCDBNode.h"
#include "storage/LittleEndian.h"
#include "storage/VeskCDBNode.h"
#include "storage/VeskMemStream.h"

namespace {

// Each call returns a new secure manager from CreateInstance. The codec looks up scramblers in it
// when it encodes and decodes a body.
ref_ptr<IGSecureMng> Registry() {
  ref_ptr<IGSecureMng> mng;
  CreateInstance(CLSID_VeskSecureMng, &mng);
  return mng;
}

// The checksum written out longhand: index times byte over 0..531.
uint32_t IndependentChecksum(const std::vector<uint8_t>& file) {
  // The sum is a uint32_t, so it wraps modulo 2^32 just like the stored word. Each byte is a
  // uint8_t, so bytes above 0x7F add as 128 to 255. Offsets 0 to 531 cover the magic, the
  // application name and the kind, which is everything before the checksum word at 532.
  uint32_t sum = 0;
  for (uint32_t i = 0; i < 532; ++i) sum += i * file[i];
  return sum;
}

// A string item and two integer items at nested paths let the round trip check both item types and
// deep paths.
ref_ptr<IGCDBNode> SampleTree() {
  ref_ptr<IGCDBNode> tree(new VeskCDBNode());
  tree->GetOrCreateString("page/text/text")->Set("\x82\xa0\x82\xa2");
  tree->GetOrCreateLong("local/flags/a")->Set(7);
  tree->GetOrCreateLong("sequence/0/lineno")->Set(12);
  return tree;
}

// A whole save file in memory: header, info, thumbnail, body.
std::vector<uint8_t> BuildFile(const char* app, const char* kind, const std::vector<uint8_t>& info,
                               const std::vector<uint8_t>& jpeg, uint32_t w = 0, uint32_t h = 0) {
  // EncodeSaveBody takes the header by pointer and runs before the header is written out, so
  // whatever it records there ends up in the file. The info size and the thumbnail size are set
  // after it.
  SaveDataHeader header;
  InitSaveHeader(&header, app, kind);
  std::vector<uint8_t> body;
  EXPECT_EQ(EncodeSaveBody(SaveTreeBytes(SampleTree().Get()), Registry().Get(), &header, &body), S_OK);
  SetSaveHeaderWord(&header, SaveDataLayout::kInfoSizeOffset, static_cast<uint32_t>(info.size()));
  SetSaveHeaderWord(&header, SaveDataLayout::kThumbWidthOffset, w);
  SetSaveHeaderWord(&header, SaveDataLayout::kThumbHeightOffset, h);
  ref_ptr<VeskMemStream> out(new VeskMemStream());
  EXPECT_EQ(WriteSaveParts(out.Get(), header, info, jpeg, body), S_OK);
  std::vector<uint8_t> bytes(out->GetSize());
  // Writing leaves the stream position at the end, so it is rewound before the bytes are read
  // back.
  out->Seek(0);
  out->Read(bytes.data(), static_cast<uint32_t>(bytes.size()));
  return bytes;
}

// Reads a whole file the way a load does: header, info, thumbnail, body.
HRESULT ReadWhole(std::vector<uint8_t> file, const char* app, SaveDataFault* fault,
                  ref_ptr<IGCDBNode>* tree = nullptr) {
  ref_ptr<VeskMemStream> in(new VeskMemStream(file.data(), static_cast<uint32_t>(file.size())));
  SaveDataHeader header;
  *fault = SaveDataFault::None;
  // Each stage reports its own fault. The header reader sets fault itself, and the body reader
  // sets the body faults. Info and thumbnail read failures are mapped here to InfoPastEnd and
  // ThumbnailPastEnd.
  if (FAILED(ReadSaveHeaderFrom(in.Get(), &header, app, fault))) return E_FAIL;
  std::vector<uint8_t> info, jpeg;
  if (FAILED(ReadSaveInfoBytes(in.Get(), header, &info))) {
    *fault = SaveDataFault::InfoPastEnd;
    return E_FAIL;
  }
  if (FAILED(ReadSaveThumbnailBytes(in.Get(), &jpeg))) {
    *fault = SaveDataFault::ThumbnailPastEnd;
    return E_FAIL;
  }
  ref_ptr<IGCDBNode> local;
  // Without a caller's tree, the body decodes into a local that is then dropped, so callers that
  // only need the result can leave the tree out.
  return ReadSaveBody(in.Get(), header, Registry().Get(), tree ? tree : &local, fault);
}

}  // namespace

// This test checks the following layout. The magic fills 0 to 19, the application name starts at
// 20 and the kind at 276. Words follow at 532 (checksum), 536 and 540 (plain and stored body
// lengths), 608 (info length) and 612 and 616 (thumbnail width and height). Scrambler names start
// at 544 and info bytes at 620, followed by a thumbnail length word, the thumbnail and the body.
TEST(SaveDataFile, HeaderBytesAndChecksumByIndependentComputation) {
  // The magic alone: sum of index x byte over "SAVEDATA_Ver_2.00 \r\n" is
  // 0x29C0 (worked out by hand from the character codes).
  SaveDataHeader bare;
  InitSaveHeader(&bare, "", "");
  // Zeroing all 256 kind bytes removes whatever kind InitSaveHeader wrote, so only the magic adds
  // to the sum.
  std::memset(bare.bytes + SaveDataLayout::kKindOffset, 0, 256);
  EXPECT_EQ(SaveHeaderChecksum(bare), 0x29C0u);

  // A Shift-JIS application name: bytes above 0x7F count as unsigned.
  const char* app = "\x83\x5a\x81\x5b\x83\x75";  // セーブ
  const std::vector<uint8_t> file = BuildFile(app, nullptr, {1, 2, 3}, {0xFF, 0xD8}, 4, 3);
  ASSERT_GT(file.size(), 620u);
  EXPECT_EQ(std::memcmp(file.data(), "SAVEDATA_Ver_2.00 \r\n", 20), 0);
  EXPECT_EQ(std::memcmp(file.data() + 20, app, 6), 0);
  // Byte 26 is the terminator that follows the 6-byte name written at 20.
  EXPECT_EQ(file[26], 0);
  // A null kind is written as "SaveData", and the 9 bytes compared include its terminator.
  EXPECT_EQ(std::memcmp(file.data() + 276, "SaveData", 9), 0);
  EXPECT_EQ(GetU32(file.data() + 532), IndependentChecksum(file));
  EXPECT_EQ(GetU32(file.data() + 608), 3u);
  EXPECT_EQ(GetU32(file.data() + 612), 4u);
  EXPECT_EQ(GetU32(file.data() + 616), 3u);
  EXPECT_EQ(std::vector<uint8_t>(file.begin() + 620, file.begin() + 623), (std::vector<uint8_t>{1, 2, 3}));
  EXPECT_EQ(GetU32(file.data() + 623), 2u);
  EXPECT_EQ(file[627], 0xFF);
  // 620 header bytes + 3 info bytes + a 4-byte length word + 2 thumbnail bytes = 629. The file
  // then ends exactly after the stored body length.
  EXPECT_EQ(file.size(), 629u + GetU32(file.data() + 540));
  // The plain length is that of the tree's "CDBD" form.
  EXPECT_EQ(GetU32(file.data() + 536), SaveTreeBytes(SampleTree().Get()).size());
  // Every scrambler named is one the registry knows.
  SaveDataHeader header;
  std::memcpy(header.bytes, file.data(), 620);
  // k runs over the four scrambler slots at 544, 560, 576 and 592, which are 16 bytes each up to
  // the info length at 608.
  for (int k = 0; k < 4; ++k) {
    ref_ptr<IGSecure> s;
    EXPECT_EQ(Registry()->FindSecure(SaveHeaderScrambler(header, k), s.ReleaseAndGetAddressOf()), S_OK);
  }
}

TEST(SaveDataFile, KindOfExactly256BytesHasNoTerminatorAndPasses) {
  const std::string kind(256, 'k');
  std::vector<uint8_t> file = BuildFile("app", kind.c_str(), {}, {});
  // 275 + 1 is 276, the first kind byte, and 531 is the last one, so the field is full and has no
  // terminator.
  EXPECT_EQ(file[275 + 1], 'k');
  EXPECT_EQ(file[531], 'k');
  SaveDataFault fault;
  ref_ptr<IGCDBNode> tree;
  EXPECT_EQ(ReadWhole(file, "app", &fault, &tree), S_OK) << SaveDataFaultText(fault);
  SaveDataHeader header;
  std::memcpy(header.bytes, file.data(), 620);
  EXPECT_EQ(SaveHeaderKind(header), kind);
  // An application name of 256 bytes compares over all 256 of them.
  const std::string longApp(256, 'a');
  file = BuildFile(longApp.c_str(), nullptr, {}, {});
  EXPECT_EQ(ReadWhole(file, longApp.c_str(), &fault), S_OK);
  // Names are compared only over the 256-byte field. A longer expected name whose first 256 bytes
  // match is therefore accepted, while a 255-byte name differs at the field's last byte.
  EXPECT_EQ(ReadWhole(file, (longApp + "b").c_str(), &fault), S_OK) << "compared up to 256 bytes only";
  EXPECT_EQ(ReadWhole(file, longApp.substr(1).c_str(), &fault), E_FAIL);
}

TEST(SaveDataFile, BodyRoundTrips) {
  SaveDataFault fault;
  ref_ptr<IGCDBNode> tree;
  ASSERT_EQ(ReadWhole(BuildFile("app", "autosave", {9}, {}), "app", &fault, &tree), S_OK);
  EXPECT_STREQ(tree->GetOrCreateString("page/text/text")->Get(), "\x82\xa0\x82\xa2");
  EXPECT_EQ(tree->GetOrCreateLong("local/flags/a")->Get(), 7);
  EXPECT_EQ(tree->GetOrCreateLong("sequence/0/lineno")->Get(), 12);
}

// Flipping one bit must fail with the fault of the part it hits. The magic and the name are
// compared directly. The kind and its padding are covered only by the checksum. A scrambler name
// that is no longer registered fails as UnknownScrambler.
TEST(SaveDataFile, OneChangedByteFailsWhereItShould) {
  const std::vector<uint8_t> good = BuildFile("app", "kind", {}, {});
  struct Case {
    const char* name;
    uint32_t offset;
    SaveDataFault fault;
  } cases[] = {
      {"magic", 3, SaveDataFault::Magic},
      {"application name", 21, SaveDataFault::OtherApplication},
      {"kind text", 277, SaveDataFault::Checksum},
      {"padding after the kind", 400, SaveDataFault::Checksum},
      {"checksum", 533, SaveDataFault::Checksum},
      {"first scrambler", 544 + 5, SaveDataFault::UnknownScrambler},
      {"last scrambler", 592 + 15, SaveDataFault::UnknownScrambler},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> file = good;
    // The checksum weights byte i by i, so flipping 0x40 at any offset i of 1 or more changes the
    // sum by i times 0x40 and cannot go unnoticed.
    file[c.offset] ^= 0x40;
    SaveDataFault fault;
    EXPECT_EQ(ReadWhole(file, "app", &fault), E_FAIL);
    EXPECT_EQ(fault, c.fault) << SaveDataFaultText(fault);
    // A changed scrambler leaves the header readable.
    ref_ptr<VeskMemStream> in(new VeskMemStream(file.data(), static_cast<uint32_t>(file.size())));
    SaveDataHeader header;
    // Reading the header succeeds exactly for offsets from 544 on, where the scrambler names lie
    // outside the checked span. A null fault pointer is accepted.
    EXPECT_EQ(ReadSaveHeaderFrom(in.Get(), &header, "app", nullptr) == S_OK, c.offset >= 544);
  }
}

TEST(SaveDataFile, EveryTruncationIsRefused) {
  const std::vector<uint8_t> good = BuildFile("app", nullptr, {1, 2, 3, 4}, {5, 6, 7}, 2, 2);
  // Every prefix, from empty up to one byte short, must fail, which covers cuts inside the header,
  // the info, the length word, the thumbnail and the body.
  for (size_t n = 0; n < good.size(); ++n) {
    SCOPED_TRACE(n);
    SaveDataFault fault;
    EXPECT_EQ(ReadWhole(std::vector<uint8_t>(good.begin(), good.begin() + n), "app", &fault), E_FAIL);
  }
}

TEST(SaveDataFile, SizeFieldsAtTheirLimitAreRefused) {
  const std::vector<uint8_t> good = BuildFile("app", nullptr, {1, 2, 3, 4}, {5, 6, 7}, 2, 2);
  struct Case {
    const char* name;
    uint32_t offset;
    SaveDataFault fault;
  } cases[] = {
      {"plain body length", 536, SaveDataFault::BodySize},
      {"stored body length", 540, SaveDataFault::BodyPastEnd},
      {"info length", 608, SaveDataFault::InfoPastEnd},
      {"thumbnail length word", 624, SaveDataFault::ThumbnailPastEnd},
  };
  for (const Case& c : cases) {
    // Added to any offset, the two large values reach past the end of the file, and 0x80000000 is
    // also negative when read as signed. 0 is the lower bound.
    for (uint32_t value : {0xFFFFFFFFu, 0x80000000u, 0u}) {
      SCOPED_TRACE(std::string(c.name) + " " + std::to_string(value));
      std::vector<uint8_t> file = good;
      PutU32(file.data() + c.offset, value);
      SaveDataFault fault;
      const HRESULT hr = ReadWhole(file, "app", &fault);
      // With a zero info length, the info bytes 1, 2, 3, 4 are read as the thumbnail length word,
      // so no single expected fault applies.
      if (value == 0 && c.offset == 608) continue;  // an empty info block shifts what follows
      EXPECT_EQ(hr, E_FAIL);
      // For zero only the failure is required, since a zero length may be refused at a different
      // stage than the case names.
      if (value != 0) {
        EXPECT_EQ(fault, c.fault) << SaveDataFaultText(fault);
      }
    }
  }
}

// The parts need 620 + 50 + 4 + 50 + 10 = 734 bytes, more than the 700 available, so
// WriteSaveParts must report the short write as E_FAIL.
TEST(SaveDataFile, WritesAreCheckedAndAShortOneFails) {
  // A window of fixed size stands for a full disk: the write stops short.
  SaveDataHeader header;
  InitSaveHeader(&header, "app", nullptr);
  std::vector<uint8_t> room(700);
  ref_ptr<VeskMemStream> small(new VeskMemStream(room.data(), 700));
  EXPECT_EQ(WriteSaveParts(small.Get(), header, std::vector<uint8_t>(50), std::vector<uint8_t>(50),
                           std::vector<uint8_t>(10)),
            E_FAIL);
}
