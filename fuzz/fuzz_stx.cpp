// STX character files from outside bytes. The input is split at the
// marker "\xFFSTX": the first piece is the "info" tree in its CDBD form,
// the others small layer images named "0", "1", ...; they are packed in
// memory by the archive creator. The file is opened from the stream, every
// cloth and face the tree names is composed, and a stand sprite is set and
// run for a few frames on the harness.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "director/VeskStxSprite.h"
#include "director/harness/DirectorHarness.h"
#include "director/tests/DirectorTestEnvironment.h"
#include "fuzz/FuzzStageSize.h"
#include "fuzz/FuzzStorageSetup.h"
#include "platform/null/ManualClock.h"
#include "storage/VeskArchive2.h"
#include "storage/VeskMemStream.h"

namespace {

// Built once per input process; the constructor body runs after the clock, environment and harness
// exist, and pumps one frame before any input.
struct World {
    World()
    {
        environment.SetUp();
        KeepSecureRegistry();
        harness.PumpFrame();
        RemoveStageFolderAtExit(harness.DataFolder());
    }
    ScopedManualClock clock{int64_t{1'000'000'000'000}};
    DirectorEnvironment environment;
    DirectorHarness harness{25, kFuzzStageWidth, kFuzzStageHeight};
};

// There is always at least one piece, so `pieces[0]` exists: no marker gives the whole text and
// empty input gives one empty piece. The loop stops after the eighth piece, and bytes after an
// eighth marker are dropped. For example, "ab\xFFSTXcd" gives "ab" and "cd".
std::vector<std::string> Split(const std::string& text)
{
    static const std::string marker = "\xFFSTX";
    std::vector<std::string> pieces;
    size_t from = 0;
    for (;;) {
        const size_t at = text.find(marker, from);
        pieces.push_back(text.substr(from, at == std::string::npos ? std::string::npos : at - from));
        if (at == std::string::npos || pieces.size() >= 8)
            break;
        from = at + marker.size();
    }
    return pieces;
}

// The names of a node's children.
std::vector<std::string> Children(IGCDBNode* node)
{
    std::vector<std::string> names;
    if (node == nullptr)
        return names;
    CDBHandle it = node->BeginNodes();
    // At most 16 names are read.
    for (IGCDBNode* child = node->NextNode(it); child != nullptr && names.size() < 16; child = node->NextNode(it))
        names.push_back(child->GetName());
    node->EndNodes(it);
    return names;
}

std::vector<std::string> Items(IGCDBNode* node)
{
    std::vector<std::string> names;
    if (node == nullptr)
        return names;
    CDBHandle it = node->BeginData();
    for (IGCDBData* item = node->NextData(it); item != nullptr && names.size() < 16; item = node->NextData(it))
        names.push_back(item->GetName());
    node->EndData(it);
    return names;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static World* world = new World();
    const std::vector<std::string> pieces = Split(std::string(reinterpret_cast<const char*>(data), size));
    ref_ptr<VeskMemStream> packed(new VeskMemStream());
    {
        // The archive lives in its own scope, so it is released after `FinishCreate` and before
        // `packed` is rewound and read.
        ref_ptr<IGArchive> archive(new VeskArchive2());
        if (FAILED(archive->BeginCreate(packed.Get())))
            return 0;
        archive->AddData("info", pieces[0].data(), uint32_t(pieces[0].size()));
        // Image pieces are named from "0": piece 1 becomes "0".
        for (size_t i = 1; i < pieces.size(); ++i)
            archive->AddData(std::to_string(i - 1).c_str(), pieces[i].data(), uint32_t(pieces[i].size()));
        archive->FinishCreate();
    }
    packed->Seek(0);
    ref_ptr<VeskStxFile> file(new VeskStxFile());
    if (FAILED(file->OpenStream(packed.Get())))
        return 0;
    IGCDBNode* info = file->GetInfo();
    std::vector<std::string> cloths;
    for (const std::string& base : Children(info->GetNode("StxInfo/base")))
        for (const std::string& cloth : Items(info->GetNode(("StxInfo/base/" + base + "/cloth").c_str())))
            cloths.push_back(cloth);
    std::vector<int32_t> faces;
    for (const std::string& face : Items(info->GetNode("StxInfo/face")))
        faces.push_back(int32_t(std::strtol(face.c_str(), nullptr, 10)));
    // A default cloth and face make the loops run at least once and keep `cloths[0]` and
    // `faces[0]` valid below.
    if (cloths.empty())
        cloths.push_back("");
    if (faces.empty())
        faces.push_back(0);
    for (const std::string& cloth : cloths)
        for (int32_t face : faces) {
            StxPicture picture;
            // Each cloth and face pair is composed with both values of the last flag.
            file->GetData(cloth.c_str(), face, &picture, false);
            file->GetData(cloth.c_str(), face, &picture, true);
        }
    ref_ptr<VeskStxSprite> stand(new VeskStxSprite());
    if (SUCCEEDED(stand->SetFile(file.Get()))) {
        world->harness.Root()->AddChild(stand.Get(), 0);
        // The first byte is repeated into all four bytes of the value: 0x12 gives 0x12121212.
        stand->STX_SetStand(cloths[0].c_str(), faces[0], 0, size > 0 ? data[0] * 0x01010101u : 0);
        // A step of 997 is used for three frames, then the default of 25 is restored for the next
        // input.
        world->harness.SetStep(997);
        world->harness.PumpFrames(3);
        world->harness.SetStep(25);
        // The stand is detached before the last frame, so the shared root is left without it.
        stand->Detach();
        world->harness.PumpFrame();
    }
    return 0;
}
