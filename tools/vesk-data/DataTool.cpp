// vesk-data: the commands (see DataTool.h).
#include "tools/vesk-data/DataTool.h"
#include "tools/vesk-data/MemoryCommand.h"
#include "tools/vesk-data/SoundTool.h"
#include "tools/vesk-data/SoundEncode.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <limits>
#include <memory>
#include <sstream>
#include <system_error>

#include "kernel/IGInterfaceMng.h"
#include "kernel/VeskClassGuids.h"
#include "kernel/VeskDiagnostics.h"
#include "platform/CrtRand.h"
#include "secure/IGSecureMng.h"
#include "kernel/VeskGlobals.h"
#include "kernel/ref_ptr.h"
#include "platform/Cp932.h"
#include "secure/VeskSecureFactoryRows.h"
#include "storage/ArchiveFormat.h"
#include "storage/CDBKeyPath.h"
#include "storage/StreamRead.h"
#include "storage/VeskArchive2.h"
#include "storage/VeskCDBNode.h"
#include "storage/VeskFileStream.h"
#include "tools/HostFileBytes.h"
#include "storage/VeskLZSS.h"
#include "storage/VeskMemStream.h"
#include "storage/VeskSealStream.h"
#include "tools/vesk-data/GfntTool.h"
#include "tools/vesk-data/MiniJson.h"
#include "tools/vesk-data/ImageTool.h"
#include "graphics/VeskBg.h"
#include "sprite/VeskFont.h"
#include "tools/vesk-data/DebugCommands.h"
#include "tools/vesk-data/SaveCommands.h"
#include "tools/vesk-data/SaveSlotsCommand.h"
#include "tools/vesk-data/ScenarioCommands.h"
#include "tools/vesk-data/FadeCommand.h"
#include "tools/vesk-data/StxCommands.h"
#include "tools/vesk-data/ToolShared.h"

namespace fs = std::filesystem;

namespace {

// A failure of a command: its one-line message.
struct ToolError {
  // The text RunDataTool prints after "vesk-data: " on standard error, one line with no usage
  // appended.
  std::string message;
  // The exit status RunDataTool returns for this failure: 1 for bad data or files, 2 where
  // Dispatch reports a known command word given the wrong arguments.
  int status = 1;
};

// Every failure in this file leaves by this throw, and RunDataTool catches ToolError. Nested
// helpers therefore return plain values instead of status codes, and a caller that must clean up
// first, as ArchivePack does, catches ToolError itself.
[[noreturn]] void Fail(const std::string& message, int status = 1) { throw ToolError{message, status}; }

// A stream over a file named by a host (UTF-8) path, opened as given rather
// than resolved as a game path; not open when fopen failed.
ref_ptr<VeskFileStream> OpenHostFile(const fs::path& path, const char* mode) {
  // Adopt receives the FILE* even when fopen returned null; callers test IsOpen, and RefusedSize
  // when reading, on the stream this returns.
  ref_ptr<VeskFileStream> file(new VeskFileStream());
  file->Adopt(std::fopen(path.c_str(), mode), path.c_str());
  return file;
}

// The formats carry 32-bit sizes, so every reader below refuses data above this bound before a
// later static_cast<uint32_t> could cut a size short.
constexpr uint64_t kMaxStreamSize = UINT32_MAX;

// Everything left in the stream; `what` names it in the message.
std::vector<uint8_t> ReadAll(std::istream& in, const std::string& what) {
  std::vector<uint8_t> bytes;
  char buffer[65536];
  // A read of the last, partial block fails but still sets gcount, so the second test keeps that
  // tail; e.g. 70000 bytes arrive as one 65536-byte read and then a failed read that yields 4464.
  while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
    bytes.insert(bytes.end(), buffer, buffer + in.gcount());
    // Checked after each block, so the vector grows at most one block past the bound before the
    // command stops.
    if (bytes.size() > kMaxStreamSize) Fail(what + ": larger than 4 GiB");
  }
  return bytes;
}

// A file of the formats' 32-bit sizes: a larger one is refused by its size.
std::vector<uint8_t> ReadHostFile(const fs::path& path) {
  std::vector<uint8_t> bytes;
  uint64_t size = 0;
  // The bound is passed in and the size seen is passed back, so a too-large file is refused by its
  // size, which the message quotes.
  switch (ReadHostFileBytes(path, kMaxStreamSize, &bytes, &size)) {
    case HostFileRead::Read: return bytes;
    case HostFileRead::IsFolder: Fail(path.string() + ": is a folder");
    case HostFileRead::CannotOpen: Fail(path.string() + ": cannot open");
    case HostFileRead::TooLarge: Fail(path.string() + ": too large (" + std::to_string(size) + " bytes)");
    // A read error leaves the switch for the Fail below; every other case returns or throws, since
    // Fail never returns.
    case HostFileRead::ReadError: break;
  }
  Fail(path.string() + ": read error");
}

std::vector<uint8_t> ReadInput(std::istream& in) { return ReadAll(in, "standard input"); }

void WriteOutput(std::ostream& out, const void* data, size_t size) {
  out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
  // The stream state is tested after the write, so a closed pipe or a full disk gives status 1
  // instead of a short output with status 0.
  if (!out) Fail("cannot write standard output");
}

// Writes a file through a temporary file beside it and a rename, so that a
// failure never leaves a half-written file under the name.
void WriteHostFile(const fs::path& path, const std::vector<uint8_t>& bytes) {
  fs::path temp = path;
  // The temporary is "name.tmp" in the same folder, so the rename stays within one file system; an
  // existing "name.tmp" is truncated and reused.
  temp += ".tmp";
  {
    // The inner scope closes the ofstream before the rename, so the file is complete and released
    // when it is moved.
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    if (!out) Fail(path.string() + ": cannot create");
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // The flush makes buffered write errors show in the stream state here rather than in the
    // destructor, where they would go unseen.
    out.flush();
    if (!out) {
      std::error_code ec;
      // The error_code overload keeps cleanup quiet: the message the user gets is the write error,
      // not a failure to remove the temporary.
      fs::remove(temp, ec);
      Fail(path.string() + ": write error");
    }
  }
  std::error_code ec;
  // fs::rename replaces an existing target, so the old file stays whole under its name until the
  // new one is complete.
  fs::rename(temp, path, ec);
  if (ec) {
    fs::remove(temp, ec);
    Fail(path.string() + ": cannot replace");
  }
}

// The whole stream. Its size is a claim (an entry's comes from the
// archive's index): memory follows the bytes that arrive.
std::vector<uint8_t> StreamBytes(IGStream* stream) {
  std::vector<uint8_t> bytes;
  // Seeking to 0 first matters for a stream just written, such as a dump or a sealed result, whose
  // position is at its end.
  stream->Seek(0);
  // Only running out of memory fails here; a stream that ends early yields fewer bytes, which
  // ReadEntry detects by comparing against the stated size.
  if (ReadStreamRest(stream, &bytes) == E_OUTOFMEMORY) Fail("not enough memory to read the data");
  return bytes;
}

// A UTF-8 name as a CP932 name; refused when CP932 lacks a character.
std::string ToCp932(const std::string& utf8, const std::string& what) {
  std::string cp = Utf8ToCp932(utf8);
  // The round trip is the test: any character that CP932 cannot hold converts to something else,
  // so converting back no longer gives the input byte for byte and the name is refused.
  if (Cp932ToUtf8(cp) != utf8) Fail(what + " \"" + utf8 + "\" has characters that Shift-JIS lacks");
  return cp;
}

// ---- archive ---------------------------------------------------------------

ref_ptr<IGArchive> OpenArchiveFile(const std::string& name, ref_ptr<VeskFileStream>& file) {
  std::error_code ec;
  // The folder test comes first so that a directory gets its own message instead of "cannot open"
  // or "not a readable game-data archive".
  if (fs::is_directory(name, ec)) Fail(name + ": is a folder");
  file = OpenHostFile(name, "rb");
  // RefusedSize is tested before IsOpen, so a file the stream declined for its size gets the size
  // message rather than "cannot open".
  if (file->RefusedSize() != 0) Fail(name + ": too large (" + std::to_string(file->RefusedSize()) + " bytes)");
  if (!file->IsOpen()) Fail(name + ": cannot open");
  ref_ptr<IGArchive> archive(new VeskArchive2());
  // The stream is handed back through `file` so the caller holds it for as long as the archive
  // reads from it.
  if (FAILED(archive->Open(file.Get()))) Fail(name + ": not a readable game-data archive");
  return archive;
}

// One row of the listing; its size comes from the entry's descriptor in the index, not from
// reading the data.
struct ArchiveEntry {
  std::string path;  // CP932, '/' between names
  // The descriptor's size field, as the index states it; ReadEntry checks the bytes actually read
  // against the entry stream's size.
  uint32_t size;
};

// Every entry below the index root, with its path. The nodes still to visit
// are kept on a list, not in a nested call per level: the walk is safe for
// an index of any depth, not only for one the loader took.
void CollectEntries(IGCDBNode* root, std::vector<ArchiveEntry>& out) {
  // Each pending pair is a node and the prefix for its items' paths; the root's prefix is empty,
  // and each child's ends in '/'.
  std::vector<std::pair<IGCDBNode*, std::string>> pending{{root, ""}};
  while (!pending.empty()) {
    // Taking from the back visits depth-first; the visiting order does not matter, since
    // ListEntries sorts the result.
    auto [node, prefix] = std::move(pending.back());
    pending.pop_back();
    CDBHandle h = node->BeginData();
    while (IGCDBData* item = node->NextData(h)) {
      // Only binary items are entries; items of other kinds in the index are skipped.
      if (item->GetType() != CDB_TYPE_BINARY) continue;
      auto* binary = static_cast<IGCDBDataBinary*>(item);
      // A descriptor shorter than kDescSize cannot hold the size field, so such an item is left
      // out of the list rather than read past its end.
      if (binary->GetSize() < archive2::kDescSize) continue;
      const uint8_t* desc = static_cast<const uint8_t*>(binary->GetData());
      out.push_back({prefix + item->GetName(), archive2::GetU32(desc + archive2::kDescSizeField)});
    }
    // The data walk is closed with EndData before BeginNodes reuses the handle for the child walk.
    node->EndData(h);
    h = node->BeginNodes();
    while (IGCDBNode* child = node->NextNode(h)) pending.emplace_back(child, prefix + child->GetName() + "/");
    node->EndNodes(h);
  }
}

std::vector<ArchiveEntry> ListEntries(IGArchive* archive) {
  ref_ptr<IGCDBNode> index;
  // ReleaseAndGetAddressOf hands GetIndex the slot that receives the index node.
  if (FAILED(archive->GetIndex(index.ReleaseAndGetAddressOf()))) Fail("archive has no index");
  std::vector<ArchiveEntry> entries;
  CollectEntries(index.Get(), entries);
  // Sorting by the CP932 bytes gives list and extract one fixed order, whatever order the index
  // holds.
  std::sort(entries.begin(), entries.end(),
            [](const ArchiveEntry& a, const ArchiveEntry& b) { return a.path < b.path; });
  return entries;
}

int ArchivePack(const std::string& outName, const std::string& dirName) {
  std::error_code ec;
  // is_directory is also false when the path cannot be examined, so a missing folder is reported
  // as "not a folder".
  if (!fs::is_directory(dirName, ec)) Fail(dirName + ": not a folder");
  std::vector<std::pair<std::string, fs::path>> files;
  // increment(ec) replaces ++ so that a folder read error ends the loop with ec set instead of
  // throwing.
  for (fs::recursive_directory_iterator it(dirName, ec), end; !ec && it != end; it.increment(ec)) {
    // Only regular files become entries; folders add no entry of their own, so an empty folder
    // leaves nothing in the archive.
    if (!it->is_regular_file(ec)) continue;
    // generic_string separates names with '/' on every host, the form archive paths take.
    std::string relative = fs::relative(it->path(), dirName, ec).generic_string();
    if (ec) break;
    // Names are converted while they are collected, so a name CP932 lacks stops the command before
    // the output file is created.
    files.emplace_back(ToCp932(relative, "file name"), it->path());
  }
  if (ec) Fail(dirName + ": cannot read the folder");
  // Pairs sort by their CP932 name first, so files are added in a fixed order and the same folder
  // with the same --seed gives the same archive.
  std::sort(files.begin(), files.end());

  // Like WriteHostFile, the archive is built under OUT.tmp and renamed only once it is complete.
  fs::path temp = outName + ".tmp";
  ref_ptr<VeskFileStream> file = OpenHostFile(temp, "wb");
  if (!file->IsOpen()) Fail(outName + ": cannot create");
  ref_ptr<IGArchive> archive(new VeskArchive2());
  // ok holds whether every step so far succeeded; once it is false no more files are added, but
  // FinishCreate and Close still run.
  bool ok = SUCCEEDED(archive->BeginCreate(file.Get()));
  std::string failure;
  for (const auto& [name, path] : files) {
    if (!ok) break;
    // A ToolError from reading one file is caught here rather than in RunDataTool, so the
    // temporary is closed and removed first; its message becomes the reported failure.
    try {
      std::vector<uint8_t> bytes = ReadHostFile(path);
      // The cast keeps every bit of the size, because ReadHostFile refuses files above UINT32_MAX.
      ok = SUCCEEDED(archive->AddData(name.c_str(), bytes.data(), static_cast<uint32_t>(bytes.size())));
    } catch (const ToolError& e) {
      failure = e.message;
      ok = false;
    }
  }
  // The call comes before && ok, so short-circuiting never skips FinishCreate after an earlier
  // failure.
  ok = SUCCEEDED(archive->FinishCreate()) && ok;
  // Resetting the reference releases the archive before the stream beneath it is closed.
  archive = ref_ptr<IGArchive>();
  ok = file->Close() && ok;
  // The rename runs only when every step succeeded; its own error, left in ec, takes the same
  // cleanup path.
  if (ok) fs::rename(temp, outName, ec);
  if (!ok || ec) {
    fs::remove(temp, ec);
    // A failure to read one source file reports that file by name; any other failure gets the
    // generic message.
    Fail(failure.empty() ? outName + ": cannot write the archive" : failure);
  }
  return 0;
}

int ArchiveList(const std::string& name, std::ostream& out) {
  ref_ptr<VeskFileStream> file;
  ref_ptr<IGArchive> archive = OpenArchiveFile(name, file);
  std::string text;
  // One line per entry: UTF-8 path, a tab, then the descriptor's size in decimal; e.g.
  // "bg/a.pgx\t1024".
  for (const ArchiveEntry& e : ListEntries(archive.Get())) {
    text += Cp932ToUtf8(e.path) + "\t" + std::to_string(e.size) + "\n";
  }
  // The listing is built whole and written once, so a write failure is reported once.
  WriteOutput(out, text.data(), text.size());
  return 0;
}

// Whether the index names an entry at the path (as given, or upper-cased
// as a version 2.1 archive stores it).
bool IndexNamesEntry(IGArchive* archive, std::string cpPath) {
  ref_ptr<IGCDBNode> index;
  if (FAILED(archive->GetIndex(index.ReleaseAndGetAddressOf()))) return false;
  // The path is tried as given first, then upper-cased, since either form may be stored.
  IGCDBData* item = index->GetData(cpPath.c_str());
  // cpPath is a copy taken by value, so upper-casing it here leaves the caller's path unchanged.
  UpperCaseArchiveName(cpPath);
  if (item == nullptr) item = index->GetData(cpPath.c_str());
  // A name that is found but is not a binary item counts as no entry.
  return item != nullptr && item->GetType() == CDB_TYPE_BINARY;
}

std::vector<uint8_t> ReadEntry(IGArchive* archive, const std::string& cpPath, const std::string& shown) {
  ref_ptr<IGStream> entry;
  // A failed OpenEntry does not by itself tell a missing entry from a damaged one, so the index is
  // asked which message fits.
  if (FAILED(archive->OpenEntry(cpPath.c_str(), entry.ReleaseAndGetAddressOf()))) {
    Fail(shown + (IndexNamesEntry(archive, cpPath)
                      ? ": damaged index entry (a short descriptor, or bytes beyond the end of the archive)"
                      : ": no such entry"));
  }
  std::vector<uint8_t> bytes = StreamBytes(entry.Get());
  // An entry whose bytes run past the end of the archive yields fewer bytes than its stated size,
  // and is refused rather than written short.
  if (bytes.size() != entry->GetSize()) Fail(shown + ": entry data damaged or missing");
  return bytes;
}

int ArchiveCat(const std::string& name, const std::string& path, std::ostream& out) {
  ref_ptr<VeskFileStream> file;
  ref_ptr<IGArchive> archive = OpenArchiveFile(name, file);
  // The lookup uses the CP932 form, while messages show the path as it was typed.
  std::vector<uint8_t> bytes = ReadEntry(archive.Get(), ToCp932(path, "entry path"), path);
  WriteOutput(out, bytes.data(), bytes.size());
  return 0;
}

// An entry path from an archive becomes a file below the target folder
// only when it stays there: no absolute path, no "..", no empty name.
fs::path ConfinedPath(const std::string& utf8) {
  fs::path relative;
  std::string name;
  std::istringstream parts(utf8);
  // Splitting on '/' checks each name: e.g. "../x" fails at "..", and "/x" fails on the empty name
  // before its first '/'.
  while (std::getline(parts, name, '/')) {
    if (name.empty() || name == "." || name == ".." || name.find('\\') != std::string::npos ||
        name.find('\0') != std::string::npos) {
      Fail("entry \"" + utf8 + "\" would leave the target folder");
    }
    relative /= name;
  }
  // An empty entry path yields no names, which leaves relative empty.
  if (relative.empty()) Fail("entry with an empty path");
  return relative;
}

int ArchiveExtract(const std::string& name, const std::string& dirName) {
  ref_ptr<VeskFileStream> file;
  ref_ptr<IGArchive> archive = OpenArchiveFile(name, file);
  std::vector<ArchiveEntry> entries = ListEntries(archive.Get());
  // The first pass checks every path before any file is written, so one bad entry stops extraction
  // with nothing written.
  for (const ArchiveEntry& e : entries) ConfinedPath(Cp932ToUtf8(e.path));
  for (const ArchiveEntry& e : entries) {
    std::string shown = Cp932ToUtf8(e.path);
    fs::path target = fs::path(dirName) / ConfinedPath(shown);
    std::error_code ec;
    // create_directories also succeeds when the folders exist already, so entries that share a
    // folder need no special case.
    fs::create_directories(target.parent_path(), ec);
    if (ec) Fail(target.parent_path().string() + ": cannot create the folder");
    // The stored CP932 path is used for the lookup directly; only the message uses the UTF-8 form.
    WriteHostFile(target, ReadEntry(archive.Get(), e.path, shown));
  }
  return 0;
}

// ---- cdb -------------------------------------------------------------------

int CdbDump(const std::string& name, std::ostream& out) {
  std::vector<uint8_t> bytes = ReadHostFile(name);
  // The window reads from bytes, which outlives it here because both end with this function.
  ref_ptr<VeskMemStream> window(new VeskMemStream(bytes.data(), static_cast<uint32_t>(bytes.size())));
  ref_ptr<IGCDBNode> root(new VeskCDBNode());
  // A Load result of 0 is taken to mean the bytes do not hold a tree.
  if (root->Load(window.Get()) == 0) Fail(name + ": not a CDBD block");
  ref_ptr<VeskMemStream> text(new VeskMemStream());
  root->Dump(text.Get(), 0);
  std::vector<uint8_t> dump = StreamBytes(text.Get());
  WriteOutput(out, dump.data(), dump.size());
  return 0;
}

int32_t JsonInt(const JsonValue& v, const std::string& where) {
  // The range is tested before the cast, since casting an out-of-range double to int32_t is
  // undefined; e.g. 3e9 is refused here, and the integral flag refuses 1.5.
  if (v.kind != JsonValue::Kind::Number || !v.integral || v.number < -2147483648.0 || v.number > 2147483647.0)
    Fail(where + ": expected a 32-bit integer");
  return static_cast<int32_t>(v.number);
}

const std::string& JsonString(const JsonValue& v, const std::string& where) {
  if (v.kind != JsonValue::Kind::String) Fail(where + ": expected a string");
  return v.text;
}

void SetLongs(IGCDBNode* node, const std::string& key, const JsonValue& v, const std::string& where) {
  if (v.kind != JsonValue::Kind::Array) Fail(where + ": expected an array");
  IGCDBDataLongArray* item = node->GetOrCreateLongArray(key.c_str());
  // Each element is stored at its own JSON index, so e.g. [4, 5] sets index 0 to 4 and index 1 to
  // 5.
  for (size_t i = 0; i < v.items.size(); ++i) item->Set(JsonInt(v.items[i], where), static_cast<int32_t>(i));
}

void SetStrings(IGCDBNode* node, const std::string& key, const JsonValue& v, const std::string& where) {
  if (v.kind != JsonValue::Kind::Array) Fail(where + ": expected an array");
  IGCDBDataStringArray* item = node->GetOrCreateStringArray(key.c_str());
  for (size_t i = 0; i < v.items.size(); ++i)
    item->Set(ToCp932(JsonString(v.items[i], where), where).c_str(), static_cast<int32_t>(i));
}

void SetBinary(IGCDBNode* node, const std::string& key, const JsonValue& v, const std::string& where) {
  const std::string& hex = JsonString(v, where);
  std::vector<uint8_t> bytes;
  // half is -1 when no high digit is waiting; spaces may even fall between the two digits of a
  // byte, so "0 a" gives 0x0a.
  int half = -1;
  for (char c : hex) {
    int d;
    if (c >= '0' && c <= '9') d = c - '0';
    else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
    else if (c == ' ' || c == '\n' || c == '\t') continue;
    else Fail(where + ": bad hexadecimal digit");
    if (half < 0) {
      half = d;
    } else {
      // The waiting digit is the high half; e.g. "f0" gives 15*16+0 = 240.
      bytes.push_back(static_cast<uint8_t>(half * 16 + d));
      half = -1;
    }
  }
  // A digit left waiting at the end, as in "abc", has no low half and is refused.
  if (half >= 0) Fail(where + ": odd number of hexadecimal digits");
  node->GetOrCreateBinary(key.c_str())->SetData(bytes.data(), static_cast<uint32_t>(bytes.size()));
}

void BuildNode(IGCDBNode* node, const JsonValue& object, const std::string& path) {
  for (const auto& [name, value] : object.members) {
    std::string where = path + "/" + name;
    std::string key = ToCp932(name, "key name");
    // The key is tested after conversion, in the form the tree stores.
    if (!CDBIsValidKeyName(key)) Fail(where + ": a key name may not hold '/' or '\\'");
    switch (value.kind) {
      case JsonValue::Kind::Number:
        node->GetOrCreateLong(key.c_str())->Set(JsonInt(value, where));
        break;
      case JsonValue::Kind::String:
        node->GetOrCreateString(key.c_str())->Set(ToCp932(value.text, where).c_str());
        break;
      case JsonValue::Kind::Array: {
        // The first element picks the kind: an empty array, or one that starts with a number,
        // becomes an integer array, and every element must then fit it; e.g. ["a", 1] fails on the
        // 1.
        bool strings = !value.items.empty() && value.items[0].kind == JsonValue::Kind::String;
        if (strings) {
          SetStrings(node, key, value, where);
        } else {
          SetLongs(node, key, value, where);
        }
        break;
      }
      case JsonValue::Kind::Object: {
        // An object whose only member is named with a leading '$' is read as an explicit item,
        // never as a child node.
        if (value.members.size() == 1 && !value.members[0].first.empty() && value.members[0].first[0] == '$') {
          const std::string& kind = value.members[0].first;
          const JsonValue& v = value.members[0].second;
          if (kind == "$long") node->GetOrCreateLong(key.c_str())->Set(JsonInt(v, where));
          else if (kind == "$string") node->GetOrCreateString(key.c_str())->Set(ToCp932(JsonString(v, where), where).c_str());
          else if (kind == "$longs") SetLongs(node, key, v, where);
          else if (kind == "$strings") SetStrings(node, key, v, where);
          else if (kind == "$binary") SetBinary(node, key, v, where);
          else Fail(where + ": unknown item kind " + kind);
          break;
        }
        // An existing child is reused, so two members that name the same child add to one node.
        IGCDBNode* child = node->GetChild(key.c_str());
        if (child == nullptr) child = node->CreateChild(key.c_str());
        if (child == nullptr) Fail(where + ": cannot make the node");
        // Each nesting level recurses, and where grows by "/name", so a message points at its
        // member, e.g. "/config/size: expected a 32-bit integer".
        BuildNode(child, value, where);
        break;
      }
      default:
        Fail(where + ": expected an object, integer, string or array");
    }
  }
}

ref_ptr<IGCDBNode> CdbFromJson(const std::string& jsonName) {
  std::vector<uint8_t> bytes = ReadHostFile(jsonName);
  JsonValue json;
  std::string error;
  // The file's bytes are parsed as text; on failure ParseJson fills error, which the message
  // passes on after the file name.
  if (!ParseJson(std::string(bytes.begin(), bytes.end()), json, error)) Fail(jsonName + ": " + error);
  if (json.kind != JsonValue::Kind::Object) Fail(jsonName + ": the top value must be an object");
  ref_ptr<IGCDBNode> root(new VeskCDBNode());
  BuildNode(root.Get(), json, "");
  return root;
}

int CdbBuild(const std::string& jsonName, const std::string& outName) {
  ref_ptr<IGCDBNode> root = CdbFromJson(jsonName);
  ref_ptr<VeskMemStream> block(new VeskMemStream());
  // The tree is saved to memory first, so WriteHostFile can replace the output file in one step.
  root->Save(block.Get());
  WriteHostFile(outName, StreamBytes(block.Get()));
  return 0;
}

// ---- lzss, seal ---------------------------------------------------------------

int LzssEncode(std::istream& in, std::ostream& out) {
  std::vector<uint8_t> src = ReadInput(in);
  // Empty input writes nothing, without calling the encoder.
  if (src.empty()) return 0;
  VeskLZSS lz;
  uint8_t* packed = nullptr;
  // A group of eight literals costs nine bytes: this always suffices.
  uint64_t capacity64 = static_cast<uint64_t>(src.size()) + src.size() / 8 + 2;
  if (capacity64 > UINT32_MAX) Fail("standard input: too large to encode");
  uint32_t capacity = static_cast<uint32_t>(capacity64);
  // capacity goes in as the room given to the encoder and comes back as the packed length, which
  // is what is written.
  if (lz.EncodeBounded(src.data(), static_cast<uint32_t>(src.size()), &packed, &capacity, true) != 0)
    Fail("cannot encode");
  // Handing packed to a unique_ptr releases it on every way out, including a throw from
  // WriteOutput.
  std::unique_ptr<uint8_t[]> owner(packed);
  WriteOutput(out, packed, capacity);
  return 0;
}

int LzssDecode(std::istream& in, std::ostream& out) {
  std::vector<uint8_t> src = ReadInput(in);
  // As with encoding, empty input gives empty output without calling the decoder.
  if (src.empty()) return 0;
  VeskLZSS lz;
  uint8_t* plain = nullptr;
  uint32_t length = 0;
  if (lz.Decode(src.data(), static_cast<uint32_t>(src.size()), &plain, &length, true) != 0)
    Fail("standard input: damaged LZSS data");
  std::unique_ptr<uint8_t[]> owner(plain);
  WriteOutput(out, plain, length);
  return 0;
}

int Seal(std::istream& in, std::ostream& out) {
  std::vector<uint8_t> plain = ReadInput(in);
  ref_ptr<VeskSealStream> seal(new VeskSealStream());
  // With empty input nothing is written to the seal stream, but it is still saved, so the output
  // is a sealed empty block rather than nothing.
  if (!plain.empty()) seal->Write(plain.data(), static_cast<uint32_t>(plain.size()));
  ref_ptr<VeskMemStream> sealed(new VeskMemStream());
  // A Save result of 0 or less is treated as failure.
  if (seal->Save(sealed.Get()) <= 0) Fail("cannot seal");
  std::vector<uint8_t> bytes = StreamBytes(sealed.Get());
  WriteOutput(out, bytes.data(), bytes.size());
  return 0;
}

int Unseal(std::istream& in, std::ostream& out) {
  std::vector<uint8_t> sealed = ReadInput(in);
  ref_ptr<VeskMemStream> source(new VeskMemStream(sealed.data(), static_cast<uint32_t>(sealed.size())));
  ref_ptr<VeskSealStream> seal(new VeskSealStream());
  // Load returns false both for data that is not sealed and for damaged data, so one message
  // covers both.
  if (!seal->Load(source.Get())) Fail("standard input: not sealed data, or damaged");
  // The unsealed content is read back through the seal stream itself.
  std::vector<uint8_t> bytes = StreamBytes(seal.Get());
  WriteOutput(out, bytes.data(), bytes.size());
  return 0;
}

// The usage, one command a line, grouped by what the commands read.
const char kUsage[] =
    "usage: vesk-data [--seed N] COMMAND ...\n"
    "\n"
    "archive (game-data archives, LZSS and the sealed form):\n"
    "  archive pack OUT DIR\n"
    "  archive list ARCHIVE\n"
    "  archive cat ARCHIVE PATH\n"
    "  archive extract ARCHIVE DIR\n"
    "  lzss encode|decode\n"
    "  seal\n"
    "  unseal\n"
    "tree (configuration trees):\n"
    "  cdb dump FILE\n"
    "  cdb build FILE.json OUT\n"
    "image:\n"
    "  image info FILE\n"
    "  image decode [--options TEXT] FILE OUT\n"
    "  image encode [--options TEXT] [--buffer NAME=FILE]... pgx|jpeg|jgx|amap IN OUT\n"
    "  image buffer FILE NAME\n"
    "  fade TYPE TOTAL ELAPSED OLD NEW OUT [NAME=VALUE]...\n"
    "sound:\n"
    "  sound info FILE\n"
    "  sound decode IN OUT\n"
    "  sound mix SCRIPT OUT\n"
    "  sound encode pcm16|pcm8|ima|vorbis IN.wav OUT.wav [--loop SAMPLE] [--quality Q] [--chunk ID=TEXT]\n"
    "font:\n"
    "  gfnt make OUT FACE HEIGHT [SCALE]\n"
    "  gfnt list FILE\n"
    "  gfnt glyph FILE CODE OUT.pgm\n"
    "save:\n"
    "  save header FILE\n"
    "  save tree FILE info|body\n"
    "  save thumbnail FILE OUT.png [OUT.jpg]\n"
    "  save slots FOLDER [--app NAME]\n"
    "  memory ROOT [GSAVE]\n"
    "script:\n"
    "  table dump FILE\n"
    "  bcs encode|decode\n"
    "  scenario tables ROOT\n"
    "  scenario tablearchive ROOT OUT\n"
    "  scenario run ROOT LABEL [--choose ID,...] [--seed N] [--dump] [--max-pages N]\n"
    "  debug send NAME FILE\n"
    "stand:\n"
    "  stx pack OUT INFO.json DIR\n"
    "  stx info FILE\n"
    "  stx compose FILE CLOTH FACE OUT [--frame N]\n";

// The first words of the commands above.
bool IsCommandWord(const std::string& word) {
  // CommandUsage looks a word's forms up only in kUsage, so the words here and the first words of
  // its lines go together.
  static const char* const kWords[] = {"archive", "lzss", "seal",  "unseal", "cdb",   "image",    "fade",
                                       "sound",   "gfnt", "save",  "memory", "table", "bcs",      "scenario",
                                       "debug",   "stx"};
  for (const char* w : kWords)
    if (word == w) return true;
  return false;
}

// The usage lines of one command word, joined into one line.
std::string CommandUsage(const std::string& word) {
  std::string forms;
  std::istringstream lines(kUsage);
  std::string line;
  const std::string prefix = "  " + word;
  while (std::getline(lines, line)) {
    // Only lines that begin with the two-space indent and then the word are forms of that word.
    if (line.compare(0, prefix.size(), prefix) != 0) continue;
    // The word must be followed by a space or the end of the line, so the line of a longer word
    // that begins with this one is not taken.
    if (line.size() > prefix.size() && line[prefix.size()] != ' ') continue;
    // substr(2) drops the indent and forms are joined by " | "; e.g. "lzss" gives "usage:
    // vesk-data lzss encode|decode".
    forms += (forms.empty() ? "" : " | ") + line.substr(2);
  }
  return "usage: vesk-data " + forms;
}

// A command line that names no command the tool has: said in one line,
// then the whole usage.
struct UsageError {
  // Unlike ToolError, this carries no status: RunDataTool always answers it with status 2 and the
  // whole usage.
  std::string message;
};

int Dispatch(const std::vector<std::string>& a, std::istream& in, std::ostream& out, std::ostream& err) {
  // The shape matches only when the count is exact and the leading words agree; e.g. ({"archive",
  // "list"}, 3) takes "archive list x.arc" but not "archive list" or an extra argument.
  auto is = [&](std::initializer_list<const char*> words, size_t total) {
    if (a.size() != total) return false;
    size_t i = 0;
    for (const char* w : words)
      if (a[i++] != w) return false;
    return true;
  };
  // Commands of fixed shape are tested first; a known first word with the wrong count matches none
  // of them and reaches the end of Dispatch.
  if (is({"archive", "pack"}, 4)) return ArchivePack(a[2], a[3]);
  if (is({"archive", "list"}, 3)) return ArchiveList(a[2], out);
  if (is({"archive", "cat"}, 4)) return ArchiveCat(a[2], a[3], out);
  if (is({"archive", "extract"}, 4)) return ArchiveExtract(a[2], a[3]);
  if (is({"cdb", "dump"}, 3)) return CdbDump(a[2], out);
  if (is({"cdb", "build"}, 4)) return CdbBuild(a[2], a[3]);
  if (is({"lzss", "encode"}, 2)) return LzssEncode(in, out);
  if (is({"lzss", "decode"}, 2)) return LzssDecode(in, out);
  if (is({"seal"}, 1)) return Seal(in, out);
  if (is({"unseal"}, 1)) return Unseal(in, out);
  if (!a.empty() && a[0] == "image") return RunImageTool(a, out);
  if (!a.empty() && a[0] == "gfnt") return RunGfntCommand(a, out, err);
  // "sound encode" is tested before the general "sound" branch so that the encoder receives it;
  // the lambda turns the module's failures into ToolError.
  if (a.size() >= 2 && a[0] == "sound" && a[1] == "encode")
    return RunSoundEncode(a, [](const std::string& m, int s) { Fail(m, s); });
  if (!a.empty() && a[0] == "sound") return RunSoundTool(a, out, [](const std::string& m, int s) { Fail(m, s); });
  // "save slots" comes before the general "save" branch for the same reason.
  if (a.size() >= 2 && a[0] == "save" && a[1] == "slots") {
    std::string why;
    const int status = RunSaveSlotsCommand(a, out, &why);
    // A status returned with a reason is raised as ToolError, so its message is printed the same
    // way as this file's own failures.
    if (status != 0) Fail(why, status);
    return 0;
  }
  if (!a.empty() && a[0] == "save") {
    std::string why;
    const int status = RunSaveCommand(a, out, &why);
    if (status != 0) Fail(why, status);
    return 0;
  }
  if (!a.empty() && a[0] == "debug") {
    std::string why;
    const int status = RunDebugCommand(a, in, &why);
    if (status != 0) Fail(why, status);
    return 0;
  }
  if (!a.empty() && a[0] == "stx") return RunStxCommand(a, out);
  if (!a.empty() && a[0] == "fade") return RunFadeCommand(a);
  if (!a.empty() && a[0] == "memory") {
    std::string why;
    const int status = RunMemoryCommand(a, out, &why);
    if (status != 0) Fail(why, status);
    return 0;
  }
  if (!a.empty() && (a[0] == "table" || a[0] == "bcs" || a[0] == "scenario")) {
    std::string why;
    const int status = RunScenarioCommand(a, in, out, &why);
    // A non-zero status without a reason is returned as it is, with no line added here.
    if (status != 0 && !why.empty()) Fail(why, status);
    return status;
  }
  if (a.empty()) throw UsageError{"no command"};
  // An unknown first word gets the whole usage, while a known word with wrong arguments gets only
  // its own forms, both with status 2.
  if (!IsCommandWord(a[0])) throw UsageError{"unknown command: " + a[0]};
  Fail(CommandUsage(a[0]), 2);
}

}  // namespace

// Runs setup, Dispatch, then teardown; every failure that Dispatch throws of the kinds caught
// below becomes a line on err and a status, and the setup is undone after it.
int RunDataTool(const std::vector<std::string>& givenArgs, std::istream& in, std::ostream& out,
                std::ostream& err) {
  // --seed N before the command fixes the random sequence the scramblers
  // and the archive writer draw from, so that a build repeats byte for byte.
  std::vector<std::string> args = givenArgs;
  bool seeded = false;
  unsigned seed = 0;
  if (!args.empty() && args[0] == "--seed") {
    const std::string value = args.size() > 1 ? args[1] : "";
    // At most ten digits reach stoull, so it cannot overflow; e.g. "4294967296" passes the digit
    // test but is refused by the bound, and "-1" fails the digit test.
    if (value.empty() || value.size() > 10 || value.find_first_not_of("0123456789") != std::string::npos ||
        std::stoull(value) > 0xFFFFFFFFull) {
      err << "vesk-data: --seed needs a number from 0 to 4294967295\n";
      return 2;
    }
    seed = unsigned(std::stoull(value));
    seeded = true;
    // Both words are removed, so Dispatch and the commands see only their own words.
    args.erase(args.begin(), args.begin() + 2);
  }
  if (args.empty()) {
    err << kUsage;
    return 2;
  }
  // Only a lone --help prints to standard output with status 0; an empty command line prints to
  // standard error with status 2.
  if (args.size() == 1 && args[0] == "--help") {
    out << kUsage;
    return 0;
  }
  // A manager that already exists is used as it is; the factory rows are added, and the manager
  // made, only when there is none, and only then is it released at the end.
  bool ownManager = GetInterfaceMng() == nullptr;
  if (ownManager) {
    AddSecureFactoryRows();
    AddStorageFactoryRows();
    AddGraphicsFactoryRows();
    AddFontFactoryRows();
    CreateInterfaceMng();
  }
  // The registry seeds the generator from the clock when it is made, so it
  // is made first and kept for the whole command.
  ref_ptr<IGSecureMng> registry;
  if (seeded) {
    CreateInstance<IGSecureMng>(CLSID_VeskSecureMng, &registry);
    // Seeding after the registry is created makes this seed the one in effect for the command.
    CrtSrand(seed);
  }
  // Names are checked here before they reach the tree: no message boxes.
  bool reporting = GlobalErrorReporter.enabled;
  // The previous setting is kept and put back once the command ends.
  GlobalErrorReporter.enabled = false;
  // The engine's log lines (a save refused by its size, say) go to
  // standard error with the tool's own: a command-line tool leaves the
  // folder it is run from as it was, and the user's folders too.
  const LogPathResolver logPath = SetLogPathResolver([](const char*) { return std::string(); });
  int status;
  try {
    // All of Dispatch runs inside this try, so the restore steps below run after any failure these
    // handlers catch.
    status = Dispatch(args, in, out, err);
  } catch (const ToolError& e) {
    err << "vesk-data: " << e.message << "\n";
    status = e.status;
  } catch (const UsageError& e) {
    err << "vesk-data: " << e.message << "\n" << kUsage;
    status = 2;
  } catch (const ImageToolError& e) {
    err << "vesk-data: " << e.message << "\n";
    status = e.status;
  } catch (const std::exception& e) {
    err << "vesk-data: " << e.what() << "\n";
    status = 1;
  }
  // The settings are restored in the reverse order of setup.
  GlobalErrorReporter.enabled = reporting;
  SetLogPathResolver(logPath);
  // The registry is released before the manager, which is released only if this call made it.
  registry.Release();
  if (ownManager) ReleaseInterfaceMng();
  return status;
}

// ---- shared with the command files (ToolShared.h) --------------------------

void ToolFail(const std::string& message, int status) { Fail(message, status); }
// These wrappers let the other command files use this file's helpers; their failures are ToolError
// too, so RunDataTool reports them like this file's own.
std::vector<uint8_t> ToolReadHostFile(const std::string& path) { return ReadHostFile(path); }
void ToolWriteHostFile(const std::string& path, const std::vector<uint8_t>& bytes) { WriteHostFile(path, bytes); }
ref_ptr<IGCDBNode> ToolCdbFromJson(const std::string& jsonPath) { return CdbFromJson(jsonPath); }
std::string ToolToCp932(const std::string& utf8, const std::string& what) { return ToCp932(utf8, what); }
