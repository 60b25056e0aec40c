// Writes one small save file with the save codec, as the seed of
// fuzz_savedata: make_savedata_seed OUT.
#include <cstdio>
#include <vector>

#include "fuzz/FuzzStorageSetup.h"
#include "kernel/IGInterfaceMng.h"
#include "kernel/VeskClassGuids.h"
#include "scenario/SaveDataFile.h"
#include "secure/IGSecureMng.h"
#include "storage/VeskCDBNode.h"
#include "storage/VeskMemStream.h"

// Builds one small save file and writes it to the path given as the only argument. A body tree and
// an info tree are serialized, the body is encoded with the secure registry into the header and
// the stored bytes, and the header is given the info size and a thumbnail size of 2 by 2. The
// parts are then written to a memory stream and copied to disk. It returns 2 on a wrong argument
// count, 1 on any failed step or write, and 0 otherwise.
int main(int argc, char** argv) {
  if (argc != 2) return 2;
  SetUpStorageForFuzzing();
  ref_ptr<IGSecureMng> registry;
  CreateInstance(CLSID_VeskSecureMng, &registry);
  ref_ptr<IGCDBNode> body(new VeskCDBNode()), info(new VeskCDBNode());
  body->GetOrCreateString("page/text/text")->Set("seed");
  body->GetOrCreateLong("local/flags/a")->Set(1);
  body->GetOrCreateLong("sequence/0/lineno")->Set(3);
  info->GetOrCreateString("game/title")->Set("t");
  SaveDataHeader header;
  InitSaveHeader(&header, "seed", "autosave");
  std::vector<uint8_t> stored, infoBytes = SaveTreeBytes(info.Get());
  if (FAILED(EncodeSaveBody(SaveTreeBytes(body.Get()), registry.Get(), &header, &stored))) return 1;
  SetSaveHeaderWord(&header, SaveDataLayout::kInfoSizeOffset, static_cast<uint32_t>(infoBytes.size()));
  SetSaveHeaderWord(&header, SaveDataLayout::kThumbWidthOffset, 2);
  SetSaveHeaderWord(&header, SaveDataLayout::kThumbHeightOffset, 2);
  ref_ptr<VeskMemStream> out(new VeskMemStream());
  if (FAILED(WriteSaveParts(out.Get(), header, infoBytes, {0xFF, 0xD8, 0xFF, 0xD9}, stored))) return 1;
  // The buffer takes the stream's whole size, and the read starts from the first written byte.
  std::vector<uint8_t> bytes(out->GetSize());
  out->Seek(0);
  out->Read(bytes.data(), static_cast<uint32_t>(bytes.size()));
  FILE* f = std::fopen(argv[1], "wb");
  if (!f) return 1;
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // The close always runs, because it is evaluated first; a failed close or a short write both
  // give 1.
  return std::fclose(f) == 0 && ok ? 0 : 1;
}
