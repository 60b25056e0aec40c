// vesk-data save: the header lines, the trees, and the refusals, on save
// files written here by the save codec.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "graphics/IGBg.h"
#include "graphics/VeskBg.h"
#include "graphics/VeskJPEGSaver.h"
#include "kernel/IGInterfaceMng.h"
#include "kernel/VeskClassGuids.h"
#include "platform/Cp932.h"
#include "platform/Files.h"
#include "scenario/SaveDataFile.h"
#include "secure/IGSecureMng.h"
#include "secure/VeskSecureFactoryRows.h"
#include "storage/IGCDBNode.h"
#include "storage/LittleEndian.h"
#include "storage/VeskArchive2.h"
#include "storage/VeskCDBNode.h"
#include "storage/VeskMemStream.h"
#include "tools/vesk-data/DataTool.h"

namespace fs = std::filesystem;

namespace {

struct ToolResult {
  int status;
  std::string out;
  std::string err;
};

ToolResult Tool(const std::vector<std::string>& args) {
  std::istringstream in;
  std::ostringstream out, err;
  const int status = RunDataTool(args, in, out, err);
  return {status, out.str(), err.str()};
}

// The interface manager is created only if none exists, and released only by the test that created
// it, so a manager made elsewhere in this process is reused and kept.
class SaveCommandsTest : public ::testing::Test {
protected:
  void SetUp() override {
    ownManager = GetInterfaceMng() == nullptr;
    if (ownManager) {
      // The CreateInstance calls in WriteSave and in the thumbnail test need the factory rows
      // registered here.
      AddSecureFactoryRows();
      AddStorageFactoryRows();
      AddGraphicsFactoryRows();
      CreateInterfaceMng();
    }
    // The platform returns a code page 932 path; it is converted for std::filesystem, and an empty
    // result means no folder was made.
    root = Cp932ToUtf8(FileMakeTempFolder());
    ASSERT_FALSE(root.empty());
  }
  void TearDown() override {
    fs::remove_all(root);
    if (ownManager) ReleaseInterfaceMng();
  }

  // A save with an info tree, a three-byte stand-in for JPEG bytes and a
  // body tree; the application name is Shift-JIS for "セーブ".
  std::string WriteSave(const std::string& name, const std::vector<uint8_t>& jpeg = {1, 2, 3}, uint32_t w = 160,
                        uint32_t h = 120) {
    ref_ptr<IGSecureMng> registry;
    // The registry from the manager is what EncodeSaveBody is given to encode the body.
    CreateInstance(CLSID_VeskSecureMng, &registry);
    SaveDataHeader header;
    InitSaveHeader(&header, "\x83\x5a\x81\x5b\x83\x75", "autosave");
    ref_ptr<IGCDBNode> body(new VeskCDBNode()), info(new VeskCDBNode());
    body->GetOrCreateLong("page/exec_ptr/lineno")->Set(42);
    info->GetOrCreateString("game/title")->Set("t");
    // Both depths stay 0 unless a test sets deepInfo or deepBody before the call.
    Deepen(info.Get(), deepInfo);
    Deepen(body.Get(), deepBody);
    std::vector<uint8_t> stored, infoBytes = SaveTreeBytes(info.Get());
    EXPECT_EQ(EncodeSaveBody(SaveTreeBytes(body.Get()), registry.Get(), &header, &stored), S_OK);
    // With the defaults the header prints as "thumbnail: 160x120", and the three JPEG bytes as
    // "thumbnail-bytes: 3".
    SetSaveHeaderWord(&header, SaveDataLayout::kInfoSizeOffset, static_cast<uint32_t>(infoBytes.size()));
    SetSaveHeaderWord(&header, SaveDataLayout::kThumbWidthOffset, w);
    SetSaveHeaderWord(&header, SaveDataLayout::kThumbHeightOffset, h);
    ref_ptr<VeskMemStream> out(new VeskMemStream());
    EXPECT_EQ(WriteSaveParts(out.Get(), header, infoBytes, jpeg, stored), S_OK);
    std::string bytes(out->GetSize(), '\0');
    // Rewinds to the start before reading the stream back, so the whole save is copied.
    out->Seek(0);
    out->Read(bytes.data(), static_cast<uint32_t>(bytes.size()));
    const fs::path path = root / name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path.string();
  }

  // Hangs a chain of nodes that deep below the tree's root.
  static void Deepen(IGCDBNode* tree, uint32_t levels) {
    // Each new child becomes the next parent, so the chain is levels deep.
    for (uint32_t i = 0; i < levels; ++i) tree = tree->CreateChild("a");
  }

  // XORs one byte of the file in place; get moves past the byte, so seekp returns to the same
  // offset before put. The path is returned for use in a call.
  static std::string Patch(const std::string& path, uint32_t offset, uint8_t xorValue) {
    std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
    f.seekg(offset);
    char c = 0;
    f.get(c);
    f.seekp(offset);
    f.put(static_cast<char>(c ^ xorValue));
    return path;
  }

  bool ownManager = false;
  fs::path root;
  uint32_t deepInfo = 0, deepBody = 0;  // chains WriteSave hangs in the trees
};

}  // namespace

TEST_F(SaveCommandsTest, HeaderPrintsEveryField) {
  const std::string path = WriteSave("a.sav");
  const ToolResult r = Tool({"save", "header", path});
  ASSERT_EQ(r.status, 0) << r.err;
  std::istringstream lines(r.out);
  std::vector<std::string> got;
  for (std::string line; std::getline(lines, line);) got.push_back(line);
  ASSERT_EQ(got.size(), 13u) << r.out;
  EXPECT_EQ(got[0], "magic: SAVEDATA_Ver_2.00");
  EXPECT_EQ(got[1], "app: セーブ");
  EXPECT_EQ(got[2], "kind: autosave");
  // The back-reference \1 requires the computed checksum to equal the stored one, digit for digit.
  EXPECT_TRUE(std::regex_match(got[3], std::regex("checksum: stored 0x([0-9A-F]{8}), computed 0x\\1, ok"))) << got[3];
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(got[6 + k].rfind("scrambler" + std::to_string(k + 1) + ": {", 0), 0u) << got[6 + k];
    EXPECT_NE(got[6 + k].find("} known"), std::string::npos) << got[6 + k];
  }
  EXPECT_EQ(got[11], "thumbnail: 160x120");
  EXPECT_EQ(got[12], "thumbnail-bytes: 3");
}

TEST_F(SaveCommandsTest, TreesPrintAsCdbDumpDoes) {
  const std::string path = WriteSave("a.sav");
  // The last word, body or info, selects which tree is printed.
  ToolResult body = Tool({"save", "tree", path, "body"});
  ASSERT_EQ(body.status, 0) << body.err;
  EXPECT_NE(body.out.find("lineno"), std::string::npos);
  EXPECT_NE(body.out.find("42"), std::string::npos);
  ToolResult info = Tool({"save", "tree", path, "info"});
  ASSERT_EQ(info.status, 0) << info.err;
  EXPECT_NE(info.out.find("title"), std::string::npos);
}

TEST_F(SaveCommandsTest, RefusesDamageWithOneLineAndBadCommandLinesWithTwo) {
  struct Case {
    const char* name;
    uint32_t offset;  // patched byte, or 0xFFFFFFFF to cut the file to 100 bytes
    std::vector<std::string> args;  // FILE stands for the file
    int status;
  } cases[] = {
      {"short file", 0xFFFFFFFF, {"save", "header", "FILE"}, 1},
      {"wrong magic", 0, {"save", "header", "FILE"}, 1},
      {"bad checksum", 300, {"save", "header", "FILE"}, 1},
      {"unknown scrambler", 545, {"save", "tree", "FILE", "body"}, 1},
      {"neither info nor body", 1000000, {"save", "tree", "FILE", "page"}, 2},
      {"missing word", 1000000, {"save", "header"}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh save for each case, so the patches do not add up from one case to the next.
    std::string path = WriteSave("d.sav");
    if (c.offset == 0xFFFFFFFF)
      fs::resize_file(path, 100);
    else if (c.offset < 1000000)
      Patch(path, c.offset, 0x20);
    std::vector<std::string> args = c.args;
    // The FILE placeholder in the words is replaced by the real path.
    for (auto& a : args)
      if (a == "FILE") a = path;
    const ToolResult r = Tool(args);
    EXPECT_EQ(r.status, c.status);
    // The only newline in the error text must be its last character.
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
  }
}

// A tree deeper than a stored tree may be is damage: "save tree" refuses
// it with one line; trees at the bound print.
TEST_F(SaveCommandsTest, TreesTooDeepAreRefusedWithOneLine) {
  // Each case deepens one tree at most; the tree left alone must still print from the same file.
  const uint32_t bound = static_cast<uint32_t>(kCDBMaxDepth);
  const struct {
    const char* name;
    uint32_t info, body;
    int infoStatus, bodyStatus;
  } cases[] = {
      {"both at the depth bound", bound, bound, 0, 0},
      {"an info tree past the bound", bound + 1, 0, 1, 0},
      {"an info tree 80,000 levels deep", 80000, 0, 1, 0},
      {"a body past the bound", 0, bound + 1, 0, 1},
      {"a body 80,000 levels deep", 0, 80000, 0, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // WriteSave reads these two fields when it calls Deepen.
    deepInfo = c.info;
    deepBody = c.body;
    const std::string path = WriteSave("deep.sav");
    // Both trees of every file are asked for, so a deep info tree must not block the body, nor a
    // deep body the info tree.
    for (const char* which : {"info", "body"}) {
      SCOPED_TRACE(which);
      const int status = std::string(which) == "info" ? c.infoStatus : c.bodyStatus;
      const ToolResult r = Tool({"save", "tree", path, which});
      EXPECT_EQ(r.status, status);
      if (status == 0) {
        EXPECT_NE(r.out.find(std::string(which) == "info" ? "title" : "lineno"), std::string::npos);
      } else {
        // A refused tree prints nothing on standard output.
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
      }
    }
  }
}

TEST_F(SaveCommandsTest, ThumbnailBecomesAPngAndItsJpegBytes) {
  // A real thumbnail: a 16 x 8 picture through the JPEG saver.
  ref_ptr<IGBg> picture;
  // A 16 x 8 picture filled with 0xFF808080, to be saved as a JPEG.
  ASSERT_EQ(CreateInstance(CLSID_VeskBg, &picture), S_OK);
  picture->Create(16, 8, false, false);
  picture->Fill(0xFF808080, nullptr);
  ref_ptr<VeskMemStream> jpegStream(new VeskMemStream());
  ref_ptr<VeskJPEGSaver> saver(new VeskJPEGSaver());
  saver->SetOptions("<jpeg quality=50 baseline=enable method=fast>");
  // The saver's Save returns 1 when it has written the picture.
  ASSERT_EQ(saver->Save(jpegStream.Get(), picture.Get()), 1);
  std::vector<uint8_t> jpeg(jpegStream->GetSize());
  jpegStream->Seek(0);
  jpegStream->Read(jpeg.data(), static_cast<uint32_t>(jpeg.size()));
  // The real JPEG bytes are stored with their true size, 16 x 8, in the header words.
  const std::string path = WriteSave("t.sav", jpeg, 16, 8);
  const std::string png = (root / "t.png").string(), copy = (root / "t.jpg").string();
  // The PNG is decoded from the thumbnail; the third word names a file that receives its JPEG
  // bytes unchanged.
  ToolResult r = Tool({"save", "thumbnail", path, png, copy});
  ASSERT_EQ(r.status, 0) << r.err;
  std::ifstream pngFile(png, std::ios::binary);
  std::string pngBytes((std::istreambuf_iterator<char>(pngFile)), {});
  // PNG's 8-byte signature, then the IHDR chunk's length, type, width and height (4 bytes each),
  // put bit depth at byte 24 and colour type at byte 25; 2 is truecolour RGB.
  ASSERT_GT(pngBytes.size(), 26u);
  EXPECT_EQ(pngBytes.substr(1, 3), "PNG");
  EXPECT_EQ(uint8_t(pngBytes[24]), 8) << "8 bits per sample";
  EXPECT_EQ(uint8_t(pngBytes[25]), 2) << "RGB";
  std::ifstream jpegFile(copy, std::ios::binary);
  // The copy must match the stored JPEG bytes exactly.
  EXPECT_EQ(std::string((std::istreambuf_iterator<char>(jpegFile)), {}), std::string(jpeg.begin(), jpeg.end()));

  // No thumbnail, or bytes that are no JPEG: exit 1 with one line.
  r = Tool({"save", "thumbnail", WriteSave("none.sav", {}, 0, 0), png});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("no thumbnail"), std::string::npos) << r.err;
  // The header says 16 x 8, but the three bytes 1, 2, 3 do not decode as a JPEG, so the thumbnail
  // is reported as damaged.
  r = Tool({"save", "thumbnail", WriteSave("bad.sav", {1, 2, 3}, 16, 8), png});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("damaged"), std::string::npos) << r.err;
}
