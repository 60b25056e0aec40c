// The bundled demo title's pictures as a page of the game loads them: the
// background, an event picture, an overlay and the text window's parts,
// through the image manager (VeskBgMng, cache emptied before each page)
//   Archive  from data.qvd, as the game reads them;
//   Loose    from the build's stage/ folder holding the same entries as
//            plain files (the peer; goal: Archive at most 1.2x Loose);
// and AutoSave: the automatic save of the title's first page (its scripts
// and tables from data.qvd, an 800x600 frame as thumbnail) into a folder
// (goal: under 100 ms).
// Run from anywhere: the demo folder is the build's (VESK_DEMO_DIR).
#include <cstdio>
#include <filesystem>
#include <string>

#include <benchmark/benchmark.h>

#include "graphics/IGDrawTarget.h"
#include "graphics/VeskBg.h"
#include "graphics/VeskBgMng.h"
#include "kernel/IGInterfaceMng.h"
#include "kernel/VeskClassGuids.h"
#include "kernel/VeskGlobals.h"
#include "kernel/VeskIfSingleton.h"
#include "kernel/VeskInstanceGuids.h"
#include "kernel/VeskRootJob.h"
#include "platform/Files.h"
#include "scenario/VeskRecordingDirector.h"
#include "scenario/VeskScenario.h"
#include "storage/IGCDBNode.h"
#include "storage/StorageCreators.h"
#include "secure/VeskSecureFactoryRows.h"
#include "storage/IGStreamMng.h"
#include "storage/VeskArchive2.h"

struct VeskScenarioTestAccess {
    static void SetSaveFolder(VeskScenario& player, const std::string& folder) { player.m_saveFolder = folder; }
};

namespace {

const char* const kPage[] = {
    "pic/bg_beach.jpg",
    "pic/cg_t01.jpg",
    "pic/ov_sunset.png",
    "pic/parts/frame/textframe.pgx",
    "pic/parts/frame/textwin.pgx",
    "pic/parts/frame/namewin.pgx",
    "pic/parts/frame/btn_menu.pgx",
    "pic/parts/frame/btn_qsave.pgx",
    "pic/parts/frame/btn_qload.pgx",
    "pic/parts/frame/btn_auto.pgx",
    "pic/parts/frame/btn_log.pgx",
    "pic/parts/frame/btn_skip.pgx",
    "pic/parts/frame/log_win.pgx",
    "pic/parts/frame/waitcur.pgx",
};

struct Demo {
    ref_ptr<VeskBgMng> images;
    IGStreamMng* streams = nullptr;
    bool ready = false;

    Demo()
    {
        GlobalErrorReporter.enabled = false;
        AddSecureFactoryRows();
        AddStorageFactoryRows();
        AddGraphicsFactoryRows();
        CreateInterfaceMng();
        std::error_code ec;
        std::filesystem::current_path(VESK_DEMO_DIR, ec);
        if (ec || !std::filesystem::exists("data.qvd") || !std::filesystem::is_directory("stage/data.qvd")) {
            std::fprintf(stderr, "DemoBench: build the vesk-demo target first (%s)\n", VESK_DEMO_DIR);
            return;
        }
        images = ref_ptr<VeskBgMng>(new VeskBgMng());
        VeskIfSingleton<IGBgMng>::Set(INSTID_ImageMng, images.Get());
        streams = VeskIfSingleton<IGStreamMng>::GetOrCreate(CLSID_VeskStreamMng, CLSID_VeskStreamMng);
        ready = streams != nullptr;
    }
};

Demo& TheDemo()
{
    static Demo demo;
    return demo;
}

void LoadPage(benchmark::State& state, const char* folder)
{
    Demo& demo = TheDemo();
    if (!demo.ready) {
        state.SkipWithError("no demo build");
        return;
    }
    demo.streams->SetSearchPath("pic", folder);
    for (auto _ : state) {
        demo.images->ClearCache();
        int64_t pixels = 0;
        for (const char* path : kPage) {
            ref_ptr<IGBg> image = LoadImageByName(path, 5);
            if (!image.IsValid()) {
                state.SkipWithError(path);
                return;
            }
            int32_t w = 0, h = 0;
            image->GetSize(&w, &h);
            pixels += int64_t(w) * h;
        }
        benchmark::DoNotOptimize(pixels);
    }
    state.SetItemsProcessed(state.iterations() * int64_t(std::size(kPage)));
}

void Archive(benchmark::State& state) { LoadPage(state, "data.qvd"); }
void Loose(benchmark::State& state) { LoadPage(state, "stage/data.qvd"); }

// The player over the demo, stopped on the title's first page (the run
// captured its save state there), saving into a fresh folder.
struct TitlePage {
    ref_ptr<VeskScenario> player{new VeskScenario()};
    ref_ptr<IGCDBNode> root;
    ref_ptr<VeskRootJob> rootJob{new VeskRootJob()};
    std::string folder;
    bool ready = false;

    TitlePage()
    {
        if (!TheDemo().ready)
            return;
        root = CreateCDBNode();
        root->GetOrCreateString("app/name")->Set("bench");
        root->GetOrCreateLong("global_savedata/init")->Set(1);
        root->GetOrCreateString("folder/scenario")->Set("data.qvd/");
        root->GetOrCreateLong("savedata/thumbnail")->Set(1);
        root->GetOrCreateLong("savedata/thumbnail_size_cx")->Set(800);
        root->GetOrCreateLong("savedata/thumbnail_size_cy")->Set(600);
        root->GetOrCreateLong("savedata/history/autosave")->Set(10);
        const SIZE size{800, 600};
        rootJob->Init(&size);
        GetInterfaceMng()->SetInstance(INSTID_RootJob, rootJob.Get());
        folder = FileMakeTempFolder();
        if (folder.empty() || FAILED(player->Init(root.Get(), true)) ||
            FAILED(player->Start("t02_entory_trial_web")))
            return;
        VeskScenarioTestAccess::SetSaveFolder(*player, folder + "/");
        ref_ptr<VeskRecordingDirector> director(new VeskRecordingDirector());
        director->pageLimit = 1;
        player->Run(director.Get());
        // The page's picture on the frame, taken as the save's thumbnail.
        TheDemo().streams->SetSearchPath("pic", "data.qvd");
        ref_ptr<IGBg> street = LoadImageByName("pic/bg_street.png", 5);
        IGBg* frame = rootJob->GetCurrentDrawTarget()->GetImage();
        if (!street.IsValid() || frame == nullptr)
            return;
        frame->Blt(street.Get(), 0, 0, 255, nullptr, nullptr, nullptr, BltNormal);
        player->CaptureThumbnail();
        ready = true;
    }
    ~TitlePage()
    {
        GetInterfaceMng()->SetInstance(INSTID_RootJob, nullptr);
        if (!folder.empty())
            FileRemoveTree(folder.c_str());
    }
};

void AutoSave(benchmark::State& state)
{
    static TitlePage page;
    if (!page.ready) {
        state.SkipWithError("the demo's first page cannot be reached");
        return;
    }
    uintmax_t bytes = 0;
    for (auto _ : state) {
        if (FAILED(page.player->AutoSave("autosave")))
            state.SkipWithError("the automatic save failed");
        // A folder of its own for each save: ten names a second at most.
        state.PauseTiming();
        bytes = 0;
        std::error_code ec;
        for (const auto& file : std::filesystem::directory_iterator(page.folder, ec))
            bytes += file.file_size(ec);
        FileRemoveTree(page.folder.c_str());
        FileCreateFolder(page.folder.c_str());
        state.ResumeTiming();
    }
    state.counters["file_bytes"] = double(bytes);
}

BENCHMARK(Archive)->Unit(benchmark::kMillisecond);
BENCHMARK(Loose)->Unit(benchmark::kMillisecond);
BENCHMARK(AutoSave)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
