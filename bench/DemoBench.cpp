// The bundled demo title's pictures as a page of the game loads them: the
// background, an event picture, an overlay and the text window's parts,
// through the image manager (VeskBgMng, cache emptied before each page)
//   Archive  from data.qvd, as the game reads them;
//   Loose    from the build's stage/ folder holding the same entries as
//            plain files (the peer; goal: Archive at most 1.2x Loose).
// Run from anywhere: the demo folder is the build's (VESK_DEMO_DIR).
#include <cstdio>
#include <filesystem>
#include <string>

#include <benchmark/benchmark.h>

#include "graphics/VeskBg.h"
#include "graphics/VeskBgMng.h"
#include "kernel/IGInterfaceMng.h"
#include "kernel/VeskClassGuids.h"
#include "kernel/VeskGlobals.h"
#include "kernel/VeskIfSingleton.h"
#include "kernel/VeskInstanceGuids.h"
#include "secure/VeskSecureFactoryRows.h"
#include "storage/IGStreamMng.h"
#include "storage/VeskArchive2.h"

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

BENCHMARK(Archive)->Unit(benchmark::kMillisecond);
BENCHMARK(Loose)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
