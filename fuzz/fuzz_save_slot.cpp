// A save slot over outside bytes: the input is cut into a save's
// information tree, its thumbnail bytes (each after its 32-bit length) and
// the thumbnail size its header records; they are written behind a valid
// header with a valid body. A slot reads the file (twice), the preview
// shows it in save and in load mode and the thumbnails run a few frames
// with the mouse resting on them. The stage and the scrambler registry are
// made once.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "director/harness/DirectorHarness.h"
#include "director/tests/FakeScPlayer.h"
#include "fuzz/FuzzDirectorSetup.h"
#include "game/GameScenarioPlayer.h"
#include "kernel/VeskIfSingleton.h"
#include "kernel/VeskInstanceGuids.h"
#include "scenario/SaveDataFile.h"
#include "screens/AVGSaveDataItem.h"
#include "screens/SaveDataPreview.h"
#include "secure/IGSecureMng.h"
#include "secure/VeskSecureFactoryRows.h"
#include "sprite/VeskFontMaker.h"
#include "storage/VeskCDBNode.h"
#include "storage/VeskMemStream.h"

namespace {

// The input's parts: the information tree and the thumbnail bytes, each
// after its 32-bit little-endian length (cut to what is there), then the
// rest. Lengths rather than separators: a tree's bytes hold any value.
std::vector<std::string> Pieces(const uint8_t* data, size_t size)
{
    std::vector<std::string> out;
    size_t at = 0;
    for (int i = 0; i < 2; ++i) {
        uint32_t length = 0;
        for (int k = 0; k < 4 && at < size; ++k)
            length |= uint32_t(data[at++]) << (8 * k);
        const size_t take = std::min<size_t>(length, size - at);
        out.emplace_back(reinterpret_cast<const char*>(data + at), take);
        at += take;
    }
    out.emplace_back(reinterpret_cast<const char*>(data + at), size - at);
    return out;
}

uint32_t Number(const std::string& bytes, size_t at)
{
    uint32_t v = 0;
    for (size_t i = 0; i < 2 && at + i < bytes.size(); ++i)
        v |= uint32_t(uint8_t(bytes[at + i])) << (8 * i);
    return v;
}

// The scrambler registry, made once: making it registers every scrambler.
IGSecureMng* Registry()
{
    static ref_ptr<IGSecureMng>* registry = [] {
        auto* made = new ref_ptr<IGSecureMng>();
        CreateInstance(CLSID_VeskSecureMng, made);
        return made;
    }();
    return registry->Get();
}

std::vector<uint8_t> SaveFile(const std::string& info, const std::string& jpeg, uint32_t w, uint32_t h)
{
    IGSecureMng* registry = Registry();
    ref_ptr<IGCDBNode> body(new VeskCDBNode());
    body->GetOrCreateLong("sequence/0/lineno")->Set(1);
    SaveDataHeader header;
    InitSaveHeader(&header, "vesk-test", nullptr);
    std::vector<uint8_t> stored;
    if (FAILED(EncodeSaveBody(SaveTreeBytes(body.Get()), registry, &header, &stored)))
        return {};
    SetSaveHeaderWord(&header, SaveDataLayout::kInfoSizeOffset, uint32_t(info.size()));
    SetSaveHeaderWord(&header, SaveDataLayout::kThumbWidthOffset, w);
    SetSaveHeaderWord(&header, SaveDataLayout::kThumbHeightOffset, h);
    ref_ptr<VeskMemStream> out(new VeskMemStream());
    if (FAILED(WriteSaveParts(out.Get(), header, std::vector<uint8_t>(info.begin(), info.end()),
                              std::vector<uint8_t>(jpeg.begin(), jpeg.end()), stored)))
        return {};
    std::vector<uint8_t> bytes(out->GetSize());
    out->Seek(0);
    out->Read(bytes.data(), uint32_t(bytes.size()));
    return bytes;
}

// The file is written plainly: the program's own writer flushes to disk,
// which would cost more than the rest of an input.
bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return bool(out);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    SetUpStageForFuzzing();
    FuzzStage::Get().WithoutDataFiles();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 65536)
        return 0;
    const std::vector<std::string> p = Pieces(data, size);
    FuzzStage& stage = FuzzStage::Get();
    DirectorHarness& harness = stage.Begin(25);
    const std::string path = harness.DataFolder() + "save07.sav";
    const std::vector<uint8_t> file = SaveFile(p[0], p[1], Number(p[2], 0), Number(p[2], 2));
    if (file.empty() || !WriteFile(path, file))
        return 0;

    ref_ptr<FakeScPlayer> player(new FakeScPlayer());
    SetScenarioPlayer(player.Get());
    player->GetTableNode()->GetOrCreateString("cg/1/conceal")->Set("none.pgx");

    {
        ref_ptr<AVGSaveDataItem> item(new AVGSaveDataItem(7));
        item->SetFileName(path.c_str());
        harness.Root()->AddChild(item.Get(), 0);
        item->SaveSlotReadInfo();
        ref_ptr<SaveDataPreview> save(new SaveDataPreview(nullptr, false));
        ref_ptr<SaveDataPreview> load(new SaveDataPreview(nullptr, true));
        harness.Root()->AddChild(save.Get(), 0);
        harness.Root()->AddChild(load.Get(), 0);
        save->Show(&item->GetInfo());
        load->Show(&item->GetInfo());
        harness.Input().SetMousePosition(10, 10);
        harness.PumpFrames(3);
        item->SaveSlotReadInfo();
        save->Show(&item->GetInfo());
        load->Show(nullptr);
        harness.PumpFrames(2);
        stage.End();
    }
    SetScenarioPlayer(nullptr);
    return 0;
}
