// Writes the deep-tree seeds of the harnesses that read stored trees:
//   make_deep_tree_seeds SEEDS
// For each of cdb, image_info, history, memory_lists, stx, save_slot and
// savedata, two inputs in SEEDS/<harness>/ framed as that harness takes
// them: "deep1000" holds a chain of nodes exactly as deep as a stored tree
// may be (it loads, and every reader walks it), "deep2000" one twice as
// deep (the loader refuses it). Trees are built in memory and written by
// the tree's own writer; saves by the save codec.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "fuzz/FuzzStorageSetup.h"
#include "kernel/IGInterfaceMng.h"
#include "kernel/VeskClassGuids.h"
#include "scenario/SaveDataFile.h"
#include "secure/IGSecureMng.h"
#include "storage/VeskCDBNode.h"
#include "storage/VeskMemStream.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The tree with a chain of nodes "a" hung below `under` (created), so deep
// below the root in all, with an integer item at the bottom.
ref_ptr<IGCDBNode> Deepened(ref_ptr<IGCDBNode> tree, const char* under, uint32_t levels) {
  IGCDBNode* at = tree->GetOrCreateNode(under);
  for (uint32_t i = 1; i < levels; ++i) at = at->CreateChild("a");
  at->GetOrCreateLong("v")->Set(1);
  return tree;
}

ref_ptr<IGCDBNode> Chain(uint32_t levels) { return Deepened(ref_ptr<IGCDBNode>(new VeskCDBNode()), "a", levels); }

void Append(Bytes& out, const Bytes& part) { out.insert(out.end(), part.begin(), part.end()); }

void AppendWord(Bytes& out, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

bool Write(const std::string& path, const Bytes& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return std::fclose(f) == 0 && ok;
}

// A save file whose info block and body hold these trees.
bool SaveFile(IGSecureMng* registry, IGCDBNode* info, IGCDBNode* body, Bytes* file) {
  SaveDataHeader header;
  InitSaveHeader(&header, "seed", "SaveData");
  Bytes stored, infoBytes = SaveTreeBytes(info);
  if (FAILED(EncodeSaveBody(SaveTreeBytes(body), registry, &header, &stored))) return false;
  SetSaveHeaderWord(&header, SaveDataLayout::kInfoSizeOffset, static_cast<uint32_t>(infoBytes.size()));
  ref_ptr<VeskMemStream> out(new VeskMemStream());
  if (FAILED(WriteSaveParts(out.Get(), header, infoBytes, {}, stored))) return false;
  file->assign(out->GetSize(), 0);
  out->Seek(0);
  out->Read(file->data(), static_cast<uint32_t>(file->size()));
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  SetUpStorageForFuzzing();
  ref_ptr<IGSecureMng> registry;
  CreateInstance(CLSID_VeskSecureMng, &registry);
  if (!registry.IsValid()) return 1;
  const std::string seeds = argv[1];
  for (uint32_t levels : {static_cast<uint32_t>(kCDBMaxDepth), 2u * static_cast<uint32_t>(kCDBMaxDepth)}) {
    const std::string name = "/deep" + std::to_string(levels);
    const Bytes chain = SaveTreeBytes(Chain(levels).Get());

    // A history tree behind the keys byte; the memory screen's table tree
    // (small) and a deep global tree behind its 16-bit length.
    Bytes history = {0x15};
    Append(history, chain);
    ref_ptr<IGCDBNode> tables(new VeskCDBNode());
    tables->GetOrCreateString("cg/10/type")->Set("T");
    tables->GetOrCreateString("cg/10/filename")->Set("a.png");
    const Bytes tableBytes = SaveTreeBytes(tables.Get());
    Bytes memory;
    AppendWord(memory, static_cast<uint32_t>(tableBytes.size()), 2);
    Append(memory, tableBytes);
    ref_ptr<IGCDBNode> global(new VeskCDBNode());
    global->GetOrCreateLong("cg/10")->Set(1);
    Append(memory, SaveTreeBytes(Deepened(global, "labels", levels).Get()));

    // An STX info tree (the frame, one face) with the chain under its
    // layers.
    ref_ptr<IGCDBNode> stx(new VeskCDBNode());
    IGCDBDataLongArray* rect = stx->GetOrCreateLongArray("StxInfo/rect");
    for (int32_t i = 0; i < 4; ++i) rect->Set(i < 2 ? 0 : 8, i);
    stx->GetOrCreateLong("StxInfo/face/1")->Set(0);
    const Bytes stxBytes = SaveTreeBytes(Deepened(stx, "LayerInfo", levels).Get());

    // A save slot: the information tree and no thumbnail, each part after
    // its 32-bit length, then the thumbnail size.
    ref_ptr<IGCDBNode> info(new VeskCDBNode());
    info->GetOrCreateString("game/chaptor/title")->Set("t");
    info->GetOrCreateLong("page/plane/cg/no")->Set(1);
    const Bytes infoBytes = SaveTreeBytes(Deepened(info, "page", levels).Get());
    Bytes slot;
    AppendWord(slot, static_cast<uint32_t>(infoBytes.size()), 4);
    Append(slot, infoBytes);
    AppendWord(slot, 0, 4);
    AppendWord(slot, 0, 4);

    // Two saves: the chain in the info block, and in the body.
    ref_ptr<IGCDBNode> body(new VeskCDBNode());
    body->GetOrCreateString("page/text/text")->Set("seed");
    body->GetOrCreateLong("sequence/0/lineno")->Set(3);
    ref_ptr<IGCDBNode> plainInfo(new VeskCDBNode());
    plainInfo->GetOrCreateString("game/title")->Set("t");
    Bytes deepInfoSave, deepBodySave;
    ref_ptr<IGCDBNode> deepInfo(new VeskCDBNode());
    deepInfo->CopyFrom(plainInfo.Get());
    ref_ptr<IGCDBNode> deepBody(new VeskCDBNode());
    deepBody->CopyFrom(body.Get());
    if (!SaveFile(registry.Get(), Deepened(deepInfo, "game", levels).Get(), body.Get(), &deepInfoSave) ||
        !SaveFile(registry.Get(), plainInfo.Get(), Deepened(deepBody, "local", levels).Get(), &deepBodySave))
      return 1;

    const bool ok = Write(seeds + "/cdb" + name, chain) && Write(seeds + "/image_info" + name, chain) &&
                    Write(seeds + "/history" + name, history) && Write(seeds + "/memory_lists" + name, memory) &&
                    Write(seeds + "/stx" + name, stxBytes) && Write(seeds + "/save_slot" + name, slot) &&
                    Write(seeds + "/savedata" + name + "info", deepInfoSave) &&
                    Write(seeds + "/savedata" + name + "body", deepBodySave);
    if (!ok) return 1;
  }
  return 0;
}
