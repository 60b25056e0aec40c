// vesk-data save (see SaveCommands.h).
#include "tools/vesk-data/SaveCommands.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <ostream>

#include "graphics/IGBg.h"
#include "graphics/IGBgLoader.h"
#include "graphics/VeskJPEGLoader.h"
#include "kernel/IGInterfaceMng.h"
#include "kernel/VeskClassGuids.h"
#include "platform/Cp932.h"
#include "platform/PngCodec.h"
#include "scenario/SaveDataFile.h"
#include "secure/IGSecureMng.h"
#include "storage/IGCDBNode.h"
#include "storage/VeskCDBNode.h"
#include "storage/VeskMemStream.h"
#include "tools/HostFileBytes.h"

namespace {

// Thrown by the helpers below and turned into *error and the exit status by RunSaveCommand. The
// status is 1 unless a bad command word asks for 2.
struct SaveError {
  std::string message;
  int status = 1;
};

// A save holds 32-bit sizes: a larger file is refused by its size.
std::vector<uint8_t> ReadFileBytes(const std::string& name) {
  std::vector<uint8_t> bytes;
  uint64_t size = 0;
  switch (ReadHostFileBytes(name, UINT32_MAX, &bytes, &size)) {
    case HostFileRead::Read: return bytes;
    case HostFileRead::TooLarge: throw SaveError{name + ": too large (" + std::to_string(size) + " bytes)"};
    case HostFileRead::ReadError: throw SaveError{name + ": read error"};
    // A folder is reported the same way as a file that cannot be opened.
    case HostFileRead::IsFolder:
    case HostFileRead::CannotOpen: break;
  }
  throw SaveError{name + ": cannot open"};
}

// Prints a GUID in braced uppercase registry form; its 38 characters plus NUL fit the 40-byte
// buffer.
std::string GuidText(const GUID& g) {
  char text[40];
  std::snprintf(text, sizeof(text), "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", g.Data1, g.Data2, g.Data3,
                g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
  return text;
}

// Truncates any existing file. The stream state is checked after close(), so a failed final flush
// also throws.
void WriteFileBytes(const std::string& name, const std::vector<uint8_t>& bytes) {
  std::ofstream out(name, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (!out) throw SaveError{name + ": cannot write"};
}

// Can return an empty reference if CreateInstance fails: Header tests IsValid, and Tree passes
// Get() straight to ReadSaveBody.
ref_ptr<IGSecureMng> Registry() {
  ref_ptr<IGSecureMng> mng;
  CreateInstance(CLSID_VeskSecureMng, &mng);
  return mng;
}

// A save file opened for reading: its bytes, a stream over them and the
// header, checked without an application name.
struct OpenSave {
  std::vector<uint8_t> bytes;
  ref_ptr<VeskMemStream> stream;
  SaveDataHeader header;
  SaveDataFault fault = SaveDataFault::None;

  // bytes is declared before stream, so it is filled before the body builds a stream over its
  // buffer. Only a short header or a bad magic throws here; other faults stay in fault so Header
  // can still print the fields.
  explicit OpenSave(const std::string& name) : bytes(ReadFileBytes(name)) {
    stream = ref_ptr<VeskMemStream>(new VeskMemStream(bytes.data(), static_cast<uint32_t>(bytes.size())));
    ReadSaveHeaderFrom(stream.Get(), &header, nullptr, &fault);
    if (fault == SaveDataFault::ShortHeader || fault == SaveDataFault::Magic)
      throw SaveError{name + ": " + SaveDataFaultText(fault)};
  }
  // Throws for any fault the header read kept, not only a checksum mismatch.
  void RequireGoodChecksum(const std::string& name) const {
    if (fault != SaveDataFault::None) throw SaveError{name + ": " + SaveDataFaultText(fault)};
  }
};

// Prints every field first and calls RequireGoodChecksum last. A damaged file therefore still
// shows its lines, then exits 1 with the reason. The magic line is a constant because the
// constructor already refused a bad magic.
int Header(const std::string& name, std::ostream& out) {
  OpenSave save(name);
  const SaveDataHeader& h = save.header;
  const uint32_t stored = SaveHeaderWord(h, SaveDataLayout::kChecksumOffset);
  const uint32_t computed = SaveHeaderChecksum(h);
  char line[160];
  out << "magic: SAVEDATA_Ver_2.00\n";
  out << "app: " << Cp932ToUtf8(SaveHeaderAppName(h)) << "\n";
  out << "kind: " << Cp932ToUtf8(SaveHeaderKind(h)) << "\n";
  std::snprintf(line, sizeof(line), "checksum: stored 0x%08X, computed 0x%08X, %s\n", stored, computed,
                stored == computed ? "ok" : "bad");
  out << line;
  out << "body-size: " << SaveHeaderWord(h, SaveDataLayout::kBodySizeOffset) << "\n";
  out << "body-stored: " << SaveHeaderWord(h, SaveDataLayout::kBodyStoredOffset) << "\n";
  ref_ptr<IGSecureMng> registry = Registry();
  // A scrambler is "known" only when the registry exists, FindSecure succeeds and returns a live
  // object.
  for (int k = 0; k < 4; ++k) {
    ref_ptr<IGSecure> secure;
    const bool known = registry.IsValid() &&
                       SUCCEEDED(registry->FindSecure(SaveHeaderScrambler(h, k), secure.ReleaseAndGetAddressOf())) &&
                       secure.IsValid();
    out << "scrambler" << (k + 1) << ": " << GuidText(SaveHeaderScrambler(h, k)) << " " << (known ? "known" : "unknown")
        << "\n";
  }
  out << "info-size: " << SaveHeaderWord(h, SaveDataLayout::kInfoSizeOffset) << "\n";
  out << "thumbnail: " << SaveHeaderWord(h, SaveDataLayout::kThumbWidthOffset) << "x"
      << SaveHeaderWord(h, SaveDataLayout::kThumbHeightOffset) << "\n";
  std::vector<uint8_t> jpeg;
  // The info block is skipped (nullptr) only to move the stream to the thumbnail. If either step
  // runs past the end, "past the end" is printed instead of a size.
  if (SUCCEEDED(ReadSaveInfoBytes(save.stream.Get(), h, nullptr)) &&
      SUCCEEDED(ReadSaveThumbnailBytes(save.stream.Get(), &jpeg)))
    out << "thumbnail-bytes: " << jpeg.size() << "\n";
  else
    out << "thumbnail-bytes: past the end\n";
  save.RequireGoodChecksum(name);
  return 0;
}

// Dumps into a memory stream, rewinds it and copies it out. An empty dump skips Read, since data()
// of an empty vector may be null.
void DumpTree(IGCDBNode* tree, std::ostream& out) {
  ref_ptr<VeskMemStream> text(new VeskMemStream());
  tree->Dump(text.Get(), 0);
  std::vector<char> dump(text->GetSize());
  text->Seek(0);
  if (!dump.empty()) text->Read(dump.data(), static_cast<uint32_t>(dump.size()));
  out.write(dump.data(), static_cast<std::streamsize>(dump.size()));
}

// The word is checked before the file is opened, so "save tree F other" exits 2 even when F is
// missing. A fault in the header stops the command before either tree is read.
int Tree(const std::string& name, const std::string& which, std::ostream& out) {
  if (which != "info" && which != "body") throw SaveError{"save tree: say info or body", 2};
  OpenSave save(name);
  save.RequireGoodChecksum(name);
  std::vector<uint8_t> info;
  if (FAILED(ReadSaveInfoBytes(save.stream.Get(), save.header, &info)))
    throw SaveError{name + ": " + SaveDataFaultText(SaveDataFault::InfoPastEnd)};
  ref_ptr<IGCDBNode> tree(new VeskCDBNode());
  if (which == "info") {
    ref_ptr<VeskMemStream> source(new VeskMemStream(info.data(), static_cast<uint32_t>(info.size())));
    // An empty info block yields an empty tree. Load returning 0 means the bytes are not a tree.
    if (!info.empty() && tree->Load(source.Get()) == 0) throw SaveError{name + ": the info block is not a tree"};
  } else {
    // The thumbnail must be read past to reach the body. The registry may be null when it cannot
    // be created.
    if (FAILED(ReadSaveThumbnailBytes(save.stream.Get(), nullptr)))
      throw SaveError{name + ": " + SaveDataFaultText(SaveDataFault::ThumbnailPastEnd)};
    SaveDataFault fault = SaveDataFault::None;
    if (FAILED(ReadSaveBody(save.stream.Get(), save.header, Registry().Get(), &tree, &fault)))
      throw SaveError{name + ": " + SaveDataFaultText(fault)};
  }
  DumpTree(tree.Get(), out);
  return 0;
}

// Reads past the info block to the thumbnail. It refuses an empty, unreadable or wrongly sized
// JPEG, decodes it and writes it as PNG, plus the raw JPEG when jpegName is given.
int Thumbnail(const std::string& name, const std::string& pngName, const std::string* jpegName) {
  OpenSave save(name);
  save.RequireGoodChecksum(name);
  std::vector<uint8_t> jpeg;
  if (FAILED(ReadSaveInfoBytes(save.stream.Get(), save.header, nullptr)) ||
      FAILED(ReadSaveThumbnailBytes(save.stream.Get(), &jpeg)))
    throw SaveError{name + ": " + SaveDataFaultText(SaveDataFault::ThumbnailPastEnd)};
  if (jpeg.empty()) throw SaveError{name + ": no thumbnail"};
  ref_ptr<VeskMemStream> in(new VeskMemStream(jpeg.data(), static_cast<uint32_t>(jpeg.size())));
  ref_ptr<IGBgLoader> loader(new VeskJPEGLoader());
  // As the game reads it: a JPEG whose size is not the header's is damage,
  // refused before it is decoded.
  ImageInfo info{};
  if (FAILED(loader->CanLoad(in.Get())) || FAILED(loader->GetInfo(in.Get(), &info)))
    throw SaveError{name + ": the thumbnail is damaged"};
  const uint32_t headerWidth = SaveHeaderWord(save.header, SaveDataLayout::kThumbWidthOffset);
  const uint32_t headerHeight = SaveHeaderWord(save.header, SaveDataLayout::kThumbHeightOffset);
  if (uint32_t(info.width) != headerWidth || uint32_t(info.height) != headerHeight)
    throw SaveError{name + ": the thumbnail JPEG is " + std::to_string(info.width) + " x " +
                    std::to_string(info.height) + ", the header says " + std::to_string(headerWidth) + " x " +
                    std::to_string(headerHeight)};
  ref_ptr<IGBg> picture;
  if (FAILED(loader->Load(in.Get(), picture.ReleaseAndGetAddressOf(), 0)) || !picture.IsValid() ||
      picture->GetSize() == nullptr)
    throw SaveError{name + ": the thumbnail is damaged"};
  const int32_t w = picture->GetSize()->cx, h = picture->GetSize()->cy;
  // Each pixel word is split into three bytes, high to low: 0x00336699 becomes 0x33, 0x66, 0x99.
  // rows holds one pointer per line for PngEncode.
  std::vector<uint8_t> pixels(size_t(w) * size_t(h) * 3);
  std::vector<const uint8_t*> rows(static_cast<size_t>(h));
  for (int32_t y = 0; y < h; ++y) {
    uint8_t* row = pixels.data() + size_t(y) * size_t(w) * 3;
    rows[size_t(y)] = row;
    for (int32_t x = 0; x < w; ++x) {
      const uint32_t p = picture->GetRowTable()[y][x];
      row[3 * x] = uint8_t(p >> 16);
      row[3 * x + 1] = uint8_t(p >> 8);
      row[3 * x + 2] = uint8_t(p);
    }
  }
  std::vector<uint8_t> png;
  // Encoding happens before any file is written, so a failure leaves no output. The PNG is written
  // before the JPEG.
  if (!PngEncode(&png, uint32_t(w), uint32_t(h), false, rows.data())) throw SaveError{pngName + ": cannot encode"};
  WriteFileBytes(pngName, png);
  if (jpegName) WriteFileBytes(*jpegName, jpeg);
  return 0;
}

}  // namespace

// a[0] is the word "save" and the command is picked by a[1] and the argument count. Any other
// shape returns 2 with the usage line.
int RunSaveCommand(const std::vector<std::string>& a, std::ostream& out, std::string* error) {
  try {
    if (a.size() == 3 && a[1] == "header") return Header(a[2], out);
    if (a.size() == 4 && a[1] == "tree") return Tree(a[2], a[3], out);
    if (a.size() == 4 && a[1] == "thumbnail") return Thumbnail(a[2], a[3], nullptr);
    if (a.size() == 5 && a[1] == "thumbnail") return Thumbnail(a[2], a[3], &a[4]);
    *error = "usage: vesk-data save header FILE | save tree FILE info|body | save thumbnail FILE OUT.png [OUT.jpg]";
    return 2;
  } catch (const SaveError& e) {
    *error = e.message;
    return e.status;
  }
}
