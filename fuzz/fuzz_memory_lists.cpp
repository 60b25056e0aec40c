// The memory screen's lists over outside trees: the bytes are two "CDBD"
// trees (a 16-bit little-endian length, the table tree, then the global
// tree). Both lists of every tab, the entries' set-up, thumbnail and
// picture paths, the choice test, the track map and twenty steps through
// it. The global tree must come out unchanged. The same bytes, as a name,
// go through the hero-name checks (their refusal boxes answered at once).
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/FuzzStorageSetup.h"
#include "kernel/ref_ptr.h"
#include "platform/MessageBox.h"
#include "screens/MemoryLists.h"
#include "screens/NameEntryChecks.h"
#include "storage/VeskCDBNode.h"
#include "storage/VeskMemStream.h"

namespace {

ref_ptr<IGCDBNode> TreeOf(const uint8_t* data, size_t size) {
  ref_ptr<IGCDBNode> node(new VeskCDBNode());
  ref_ptr<VeskMemStream> source(new VeskMemStream(const_cast<uint8_t*>(data), static_cast<uint32_t>(size)));
  node->Load(source.Get());
  return node;
}

std::string SavedBytes(IGCDBNode* node) {
  ref_ptr<VeskMemStream> out(new VeskMemStream());
  node->Save(out.Get());
  std::string bytes(out->GetSize(), '\0');
  out->Seek(0);
  if (!bytes.empty()) out->Read(bytes.data(), static_cast<uint32_t>(bytes.size()));
  return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  SetMessageBoxHookForTesting([](HWND, const std::string&, const std::string&, UINT) { return IDOK; });
  return SetUpStorageForFuzzing();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2 || size > (1u << 20)) return 0;
  const size_t first = std::min<size_t>(size - 2, size_t(data[0]) | (size_t(data[1]) << 8));
  ref_ptr<IGCDBNode> tables = TreeOf(data + 2, first);
  ref_ptr<IGCDBNode> global = TreeOf(data + 2 + first, size - 2 - first);
  const std::string before = SavedBytes(global.Get());

  const char* codes[] = {"T", "K", "H", "C"};
  for (const char* code : codes) {
    const CgList pictures = BuildCgList(tables.Get(), global.Get(), code);
    if (pictures.percentage < 0 || pictures.percentage > 100 || pictures.seen > pictures.total) __builtin_trap();
    for (const CgGroupRecord& record : pictures.records) {
      if (record.count < 1 || record.count > 10) __builtin_trap();
      const CgEntrySetup setup = SetupCgEntry(record);
      if (setup.unlocked != CgEntryOpens(&record)) __builtin_trap();
      if (setup.unlocked && setup.firstSeen > 0) (void)CgThumbnailPath(tables.Get(), setup.firstSeen);
      for (int32_t i = 0; i < record.count; ++i)
        if (record.seen & (1u << i)) (void)CgPicturePath(tables.Get(), record.numbers[i]);
    }
    const SceneList scenes = BuildSceneList(tables.Get(), global.Get(), code);
    if (scenes.percentage < 0 || scenes.percentage > 100 || scenes.seen > scenes.total) __builtin_trap();
    for (const SceneRecord& record : scenes.records) {
      if (SceneEntryOpens(&record)) {
        (void)SceneThumbnailPath(tables.Get(), record.number);
        if (SceneLabel(tables.Get(), record.number).empty()) __builtin_trap();
      }
    }
  }

  MusicTrackMap tracks = BuildTrackMap(tables.Get());
  uint32_t current = kFirstMusicRoomTrack;
  if (TrackPlays(tracks, current)) tracks[current];
  for (int step = 0; step < 20; ++step) {
    const bool next = (step + size) % 3 != 0;
    const uint32_t moved = next ? NextTrackNumber(tracks, current) : PrevTrackNumber(tracks, current);
    if (!tracks.empty() && tracks.count(moved) == 0) __builtin_trap();
    if (tracks.empty() && moved != current) __builtin_trap();
    current = moved;
    if (TrackPlays(tracks, current)) tracks[current];
  }
  (void)OpeningTrack(tracks);

  if (SavedBytes(global.Get()) != before) __builtin_trap();

  const std::string name(reinterpret_cast<const char*>(data), size);
  (void)CheckNameText(nullptr, name.c_str(), nullptr, 0);
  (void)NameEntryReservedCheck(nullptr, name.c_str(), name.c_str() + name.size() / 2);
  return 0;
}
