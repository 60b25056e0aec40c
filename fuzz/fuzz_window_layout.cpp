// The game's text window over outside layout data: the input is cut into
// the info trees of the layout picture "textframe.pgx" and the toolbar
// picture "log_win.pgx", a display name, a speaker key, a page text and the
// settings the window reads ("textwindow_alpha", "frametype", "person",
// "textfont", "textsize_adj"). The window is built on the headless stage
// over a font maker with a fixed-cell font, given the page, re-fonted and
// run for three frames. The stage is made once (FuzzStage).
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "director/harness/DirectorHarness.h"
#include "director/tests/FakeScPlayer.h"
#include "fuzz/FuzzDirectorSetup.h"
#include "game/AvgTextWindow.h"
#include "game/GameScenarioPlayer.h"
#include "graphics/VeskBg.h"
#include "graphics/VeskPGXSaver.h"
#include "kernel/IGInterfaceMng.h"
#include "kernel/VeskBuffer.h"
#include "kernel/VeskClassGuids.h"
#include "kernel/VeskIfSingleton.h"
#include "kernel/VeskInstanceGuids.h"
#include "sprite/VeskFontMaker.h"
#include "storage/VeskMemStream.h"

namespace {

std::vector<std::string> Pieces(const uint8_t* data, size_t size, size_t count)
{
    std::vector<std::string> out(1);
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == 0x01 && out.size() < count)
            out.emplace_back();
        else
            out.back().push_back(char(data[i]));
    }
    out.resize(count);
    return out;
}

int32_t Number(const std::string& bytes)
{
    uint32_t v = 0;
    for (size_t i = 0; i < bytes.size() && i < 4; ++i)
        v |= uint32_t(uint8_t(bytes[i])) << (8 * i);
    return int32_t(v);
}

// A flat picture whose "info" buffer holds the given bytes, as a PGX file.
// Written plainly: the program's own writer flushes to disk, which would
// cost more than the rest of an input.
void WritePicture(DirectorHarness& harness, const char* path, int32_t w, int32_t h, const std::string& info)
{
    ref_ptr<IGBg> image;
    if (FAILED(CreateInstance(CLSID_VeskBg, &image)) || FAILED(image->Create(w, h, false, false)))
        return;
    image->Fill(0xFF336699u, nullptr);
    if (!info.empty()) {
        ref_ptr<IGBuffer> buffer;
        if (SUCCEEDED(CreateInstance(CLSID_VeskBuffer, &buffer)) && SUCCEEDED(buffer->SetSize(uint32_t(info.size())))) {
            std::memcpy(buffer->GetData(), info.data(), info.size());
            image->SetNamedBuffer("info", buffer.Get());
        }
    }
    ref_ptr<VeskPGXSaver> saver(new VeskPGXSaver());
    ref_ptr<VeskMemStream> out(new VeskMemStream());
    if (FAILED(saver->Save(out.Get(), image.Get())))
        return;
    std::vector<uint8_t> bytes(out->GetSize());
    out->Seek(0);
    out->Read(bytes.data(), uint32_t(bytes.size()));
    std::ofstream file(harness.DataFolder() + path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) { return SetUpStageForFuzzing(); }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 8192)
        return 0;
    const std::vector<std::string> p = Pieces(data, size, 10);
    FuzzStage& stage = FuzzStage::Get();
    DirectorHarness& harness = stage.Begin(10);
    // The plain frames are the same for every input: written once (the
    // harness's own writer makes the folders first).
    static const bool plain = [&] {
        harness.WriteDataFile("pic/parts/frame/textwin.pgx", "", 0);
        WritePicture(harness, "pic/parts/frame/textwin.pgx", 32, 8, "");
        WritePicture(harness, "pic/parts/frame/namewin.pgx", 32, 8, "");
        return true;
    }();
    (void)plain;
    WritePicture(harness, "pic/parts/frame/textframe.pgx", 16, 16, p[0]);
    WritePicture(harness, "pic/parts/frame/log_win.pgx", 16, 16, p[1]);

    ref_ptr<FakeScPlayer> player(new FakeScPlayer());
    SetScenarioPlayer(player.Get());
    IGCDBNode* config = player->GetConfigNode();
    if (!p[5].empty())
        config->GetOrCreateLong("view/textwindow_alpha")->Set(Number(p[5]));
    IGCDBNode* viewpoint = player->Root()->GetOrCreateNode("avg/viewpoint");
    viewpoint->GetOrCreateLong("frametype")->Set(Number(p[6]));
    viewpoint->GetOrCreateLong("person")->Set(Number(p[7]));

    {
        ref_ptr<AVG_TextWindow> window(new AVG_TextWindow(nullptr));
        harness.Root()->AddChild(window.Get(), 10);
        window->SetName(p[2].c_str(), p[3].c_str());
        window->SetText(p[4].c_str());
        window->SetEffect("text_effect");
        config->GetOrCreateString("view/textfont")->Set(p[8].c_str());
        config->GetOrCreateLong("view/textsize_adj")->Set(Number(p[9]));
        window->ApplyTextFont();
        window->ShowWaitCursor(true);
        harness.PumpFrames(3);
        window->Detach();
        harness.PumpFrame();
        stage.End();
    }
    SetScenarioPlayer(nullptr);
    return 0;
}
