// vesk-data save slots (see SaveSlotsCommand.h).
#include "tools/vesk-data/SaveSlotsCommand.h"

#include <cstdio>
#include <filesystem>
#include <ostream>
#include <set>

#include "kernel/IGInterfaceMng.h"
#include "kernel/VeskClassGuids.h"
#include "platform/Cp932.h"
#include "platform/FileTimes.h"
#include "platform/Files.h"
#include "platform/FindFiles.h"
#include "platform/GamePath.h"
#include "scenario/SaveDataFile.h"
#include "scenario/SaveFileAge.h"
#include "scenario/SaveFileOpen.h"
#include "screens/SaveSlotRules.h"
#include "secure/IGSecureMng.h"
#include "storage/IGCDBNode.h"
#include "storage/StreamRead.h"
#include "storage/VeskCDBNode.h"
#include "storage/VeskFileStream.h"
#include "storage/VeskMemStream.h"

namespace {

struct SlotFacts {
  std::string state = "empty";
  std::string date = "-";
  std::string cg = "-";
  std::string title = "-";
};

std::string DateText(const FILETIME& lastWrite) {
  FILETIME local{};
  SYSTEMTIME t{};
  if (!FileTimeToLocalFileTime(&lastWrite, &local) || !FileTimeToSystemTime(&local, &t)) return "-";
  char text[32];
  std::snprintf(text, sizeof text, "%02d/%02d %02d:%02d", int(t.wMonth), int(t.wDay), int(t.wHour), int(t.wMinute));
  return text;
}

// The save files the game's opener refused (larger than a save may be, the
// opener's log line saying so), by the file each path leads to: the
// automatic page's listing and the slots look at the same files, and each
// is told once.
using RefusedFiles = std::set<std::string>;

// The save at a CP932 path opened as the game opens one, or null; a file
// the opener refused before is not opened again.
ref_ptr<VeskFileStream> OpenSave(const std::string& path, RefusedFiles* refused) {
  const std::string file = FileResolveGamePath(path.c_str());
  if (refused->count(file) != 0) return {};
  ref_ptr<VeskFileStream> stream = OpenSaveFileForReading(path);
  if (!stream.IsValid()) refused->insert(file);
  return stream;
}

// The save at a CP932 path as the screen reads it: used when its header
// and information tree read and its body would load; unreadable when the
// player may not read it (mode 000 or 200: the screen shows its date and
// that it cannot be read); damaged otherwise. The file is the one the game
// opens for that path, its name matched in any case (FileResolvePath), not
// only the name spelt as the slot spells it, and opened as the game opens a
// save: one larger than the game reads is damaged, none of its bytes read.
SlotFacts ReadSlot(const std::string& path, const char* app, RefusedFiles* refused) {
  SlotFacts facts;
  WIN32_FIND_DATAA found{};
  HANDLE find = FindFirstFileA(path.c_str(), &found);
  if (find == INVALID_HANDLE_VALUE) return facts;
  FindClose(find);
  facts.date = DateText(found.ftLastWriteTime);
  if (FILE* file = FileOpen(path.c_str(), "rb")) {
    std::fclose(file);
  } else {
    facts.state = "unreadable";
    return facts;
  }
  facts.state = "damaged";
  std::vector<uint8_t> bytes;
  if (ref_ptr<VeskFileStream> file = OpenSave(path, refused); file.IsValid())
    ReadStreamRest(file.Get(), &bytes);
  ref_ptr<VeskMemStream> stream(new VeskMemStream(bytes.data(), static_cast<uint32_t>(bytes.size())));
  SaveDataHeader header;
  SaveDataFault fault = SaveDataFault::None;
  if (FAILED(ReadSaveHeaderFrom(stream.Get(), &header, app, &fault))) return facts;
  std::vector<uint8_t> infoBytes;
  if (static_cast<int32_t>(SaveHeaderWord(header, SaveDataLayout::kInfoSizeOffset)) <= 0 ||
      FAILED(ReadSaveInfoBytes(stream.Get(), header, &infoBytes)))
    return facts;
  ref_ptr<VeskMemStream> infoStream(new VeskMemStream(infoBytes.data(), static_cast<uint32_t>(infoBytes.size())));
  ref_ptr<IGCDBNode> info(new VeskCDBNode());
  if (info->Load(infoStream.Get()) == 0) return facts;
  if (FAILED(ReadSaveThumbnailBytes(stream.Get(), nullptr))) return facts;
  ref_ptr<IGSecureMng> registry;
  CreateInstance(CLSID_VeskSecureMng, &registry);
  ref_ptr<IGCDBNode> body;
  if (FAILED(ReadSaveBody(stream.Get(), header, registry.Get(), &body, &fault))) return facts;
  facts.state = "used";
  if (IGCDBData* cg = info->GetData("page/plane/cg/no"); cg != nullptr && cg->GetType() == CDB_TYPE_LONG)
    facts.cg = std::to_string(static_cast<IGCDBDataLong*>(cg)->Get());
  if (IGCDBData* title = info->GetData("game/chaptor/title"); title != nullptr && title->GetType() == CDB_TYPE_STRING) {
    const char* text = static_cast<IGCDBDataString*>(title)->Get();
    if (text != nullptr && *text != '\0') facts.title = Cp932ToUtf8(text);
  }
  return facts;
}

// The automatic saves of the folder (CP932, ending in a separator), newest
// first, as full CP932 paths; as in the game's list, a file larger than a
// save may be is none.
std::vector<std::string> AutoSaves(const std::string& folder, const char* app, RefusedFiles* refused) {
  std::vector<FoundSaveFile> files;
  WIN32_FIND_DATAA found{};
  HANDLE find = FindFirstFileA((folder + "*.sav").c_str(), &found);
  if (find == INVALID_HANDLE_VALUE) return {};
  do {
    const std::string path = folder + found.cFileName;
    ref_ptr<VeskFileStream> file = OpenSave(path, refused);
    SaveDataHeader header;
    if (!file.IsValid() || FAILED(ReadSaveHeaderFrom(file.Get(), &header, app, nullptr)) ||
        SaveHeaderKind(header) != "autosave")
      continue;
    files.push_back(FoundSaveFile{SaveFileTimeValue(found.ftLastWriteTime), path});
  } while (FindNextFileA(find, &found));
  FindClose(find);
  FILETIME clock;
  GetSystemTimeAsFileTime(&clock);
  const uint64_t now = SaveFilesNow(files, SaveFileTimeValue(clock), AutoSaveTimeNow());
  return OrderAutoSaves(std::move(files), now);
}

}  // namespace

int RunSaveSlotsCommand(const std::vector<std::string>& args, std::ostream& out, std::string* error) {
  const char* usage = "usage: vesk-data save slots FOLDER [--app NAME]";
  std::string app;
  bool haveApp = false;
  if (args.size() == 5 && args[3] == "--app") {
    app = Utf8ToCp932(args[4]);
    haveApp = true;
  } else if (args.size() != 3) {
    *error = usage;
    return 2;
  }
  const std::string folderUtf8 = args[2];
  std::error_code ec;
  std::filesystem::directory_iterator probe(folderUtf8, ec);
  if (ec) {
    *error = folderUtf8 + ": cannot read the folder";
    return 1;
  }
  std::string folder = SystemNameToCp932(folderUtf8);
  GamePathAddSeparator(folder, '/');
  const char* appName = haveApp ? app.c_str() : nullptr;

  RefusedFiles refused;
  const std::vector<std::string> autos = AutoSaves(folder, appName, &refused);
  for (int page = 0; page < kSavePageCount; ++page) {
    for (int slot = 0; slot < kSaveSlotsPerPage; ++slot) {
      std::string path;
      if (page == kAutoSavePage) {
        if (static_cast<size_t>(slot) < autos.size()) path = autos[static_cast<size_t>(slot)];
      } else {
        path = folder + SaveSlotFileName(page, slot);
      }
      const SlotFacts facts = path.empty() ? SlotFacts{} : ReadSlot(path, appName, &refused);
      std::string name = "-";
      if (!path.empty()) {
        std::string inFolder;
        FileSplitPath(path, &inFolder, &name);
        name = Cp932ToShownUtf8(name);
      }
      out << page << '\t' << slot << '\t' << SaveSlotNumber(page, slot) << '\t' << facts.state << '\t' << name
          << '\t' << facts.date << '\t' << facts.cg << '\t' << facts.title << '\n';
    }
  }
  return 0;
}
