// The save screen on the headless harness. (a) A page's first visible
// frame: ten saves with 800 x 600 JPEG thumbnails are read (header,
// information tree, thumbnail decoded, enlarged view and small picture
// built, texts laid out) and composed, against libjpeg-turbo decoding the
// same ten JPEGs alone; the ratio is printed as x_decode. (b) A steady frame
// of the page with a used slot focused, the preview shown every pass as the
// screen's loop does, against a memcpy of the frame (x_memcpy). (c) The
// screen's opening in load mode (AVGSaveLoadScreen::Run) on the page of the
// ten saves: every frame from the call to the end of the fade-in, timed
// from one frame's start to the next; the longest (ms_longest, the time
// reported) beside the ten decodes (x_decode) and the number of frames.
// Goals: the first visible frame of a page at most 2 x the decodes, no
// frame of the opening over 33 ms.
#include <benchmark/benchmark.h>

#include <jpeglib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/FrameMemcpy.h"
#include "director/harness/DirectorHarness.h"
#include "game/GameFontSets.h"
#include "game/GameScenarioPlayer.h"
#include "graphics/IGBgMng.h"
#include "graphics/VeskBg.h"
#include "graphics/VeskPGXSaver.h"
#include "kernel/IGInterfaceMng.h"
#include "kernel/VeskClassGuids.h"
#include "kernel/VeskGlobals.h"
#include "kernel/VeskIfSingleton.h"
#include "kernel/VeskInstanceGuids.h"
#include "platform/Clock.h"
#include "scenario/SaveDataFile.h"
#include "scenario/ScenarioImageHooks.h"
#include "scenario/VeskScenario.h"
#include "screens/AVGSaveList.h"
#include "screens/AVGSaveLoadScreen.h"
#include "screens/SaveDataPreview.h"
#include "secure/IGSecureMng.h"
#include "secure/VeskSecureFactoryRows.h"
#include "sprite/FontStyleDesc.h"
#include "sprite/VeskFont.h"
#include "sprite/VeskFontMaker.h"
#include "sprite/VeskSpriteBg.h"
#include "sprite/tests/SpriteTestSupport.h"
#include "storage/StorageCreators.h"
#include "storage/VeskArchive2.h"
#include "storage/VeskCDBNode.h"
#include "storage/VeskMemStream.h"

namespace {

constexpr int32_t kCancelAction = 0x10000020;

double NowNs()
{
    int64_t count = 0, frequency = 1;
    QueryPerformanceCounter(&count);
    QueryPerformanceFrequency(&frequency);
    return double(count) * 1e9 / double(frequency);
}

struct Layer {
    const char* name;
    RECT rect;
    int index = 0;
};

void WritePgx(DirectorHarness& harness, const char* path, int32_t w, int32_t h, int32_t patterns,
              const std::vector<Layer>& layers)
{
    ref_ptr<IGBg> image = MakeImage(w, h, false, 0xFF405060u);
    ref_ptr<IGCDBNode> info = NewNode();
    SetPatterns(info.Get(), w / patterns, h, patterns);
    for (const Layer& layer : layers)
        SetLayerEntry(info.Get(), layer.name, layer.index, layer.rect);
    const RECT second{90, 34, 236, 60};
    if (std::string(path).find("data.pgx") != std::string::npos)
        SetLayerEntry(info.Get(), "%info", 1, second);
    AttachInfo(image.Get(), info.Get());
    ref_ptr<VeskPGXSaver> saver(new VeskPGXSaver());
    ref_ptr<VeskMemStream> out(new VeskMemStream());
    saver->Save(out.Get(), image.Get());
    std::vector<uint8_t> bytes(out->GetSize());
    out->Seek(0);
    out->Read(bytes.data(), uint32_t(bytes.size()));
    harness.WriteDataFile(path, bytes.data(), bytes.size());
}

// An 800 x 600 picture with detail, as a saved screen has.
ref_ptr<IGBg> Screen(uint32_t seed)
{
    ref_ptr<IGBg> image = MakeImage(800, 600, false, 0xFF000000u);
    uint32_t* const* rows = image->GetRowTable();
    for (int32_t y = 0; y < 600; ++y)
        for (int32_t x = 0; x < 800; ++x)
            rows[y][x] = 0xFF000000u | ((uint32_t(x) * 3 + seed) & 0xFF) << 16 | ((uint32_t(y) * 5 + seed) & 0xFF) << 8 |
                         ((uint32_t(x ^ y) + seed) & 0xFF);
    return image;
}

struct Stage {
    Stage()
    {
        AddSecureFactoryRows();
        AddStorageFactoryRows();
        AddGraphicsFactoryRows();
        AddSpriteFactoryRows();
        AddFontFactoryRows();
        AddScenarioFactoryRows();
        CreateInterfaceMng();
        GlobalErrorReporter.enabled = false;
        // A folder of its own, made the working folder: the screen finds the
        // slots' files there, the harness makes its data folder in it.
        char folder[] = "/tmp/vesk-savebench-XXXXXX";
        if (mkdtemp(folder) != nullptr) {
            workFolder = folder;
            std::filesystem::current_path(workFolder);
        }
        harness = new DirectorHarness(16);
        maker = ref_ptr<VeskFontMaker>(new VeskFontMaker());
        VeskIfSingleton<IGFontMaker>::Set(INSTID_FontMakerFirst, maker.Get());
        CreateInstance(CLSID_VeskFont, &font);
        font->CreateFromFace(16, "ＭＳ ゴシック", 4);
        FontStyleDesc style{};
        ReadFontStyle("<font color=FFFFFFFF>", &style);
        maker->RegisterFont(GUID_DefaultTextFontSet, font.Get(), &style);
        maker->RegisterFont(GUID_DefaultRubyFontSet, font.Get(), &style);
        for (const GUID* set : kGameFontSets)
            maker->RegisterFont(*set, font.Get(), &style);
        std::vector<Layer> screenLayers{{"%info", {540, 60, 790, 400}},      {"%info_thumb", {550, 70, 710, 190}},
                                        {"%info_title", {550, 200, 780, 230}}, {"%info_text", {550, 240, 780, 390}},
                                        {"%close", {740, 10, 790, 40}},        {"%list", {20, 60, 520, 510}},
                                        {"%grid", {0, 0, 250, 90}}};
        for (int p = 0; p < 7; ++p)
            screenLayers.push_back({"%page", {10 + 60 * p, 550, 60 + 60 * p, 580}, p});
        WritePgx(*harness, "pic/parts/save/load.pgx", 800, 600, 1, screenLayers);
        WritePgx(*harness, "pic/parts/save/btn_close.pgx", 150, 30, 3, {});
        WritePgx(*harness, "pic/parts/save/btn_page.pgx", 200, 30, 4, {});
        WritePgx(*harness, "pic/parts/save/data.pgx", 720, 80, 3,
                 {{"%thumb", {4, 4, 84, 64}}, {"%info", {90, 4, 236, 30}}, {"%num", {200, 64, 208, 76}}});
        WritePgx(*harness, "pic/parts/save/dig_s.pgx", 80, 12, 10, {});
        WritePgx(*harness, "pic/parts/save/info_frm.pgx", 500, 340, 2, {});

        root = CreateCDBNode();
        root->GetOrCreateString("app/name")->Set("bench");
        root->GetOrCreateLong("global_savedata/init")->Set(1);
        player = ref_ptr<VeskScenario>(new VeskScenario());
        player->Init(root.Get(), false);
        SetScenarioPlayer(player.Get());

        ref_ptr<IGSecureMng> registry;
        CreateInstance(CLSID_VeskSecureMng, &registry);
        for (int i = 0; i < 10; ++i) {
            std::vector<uint8_t> jpeg;
            GetScenarioImageHooks().saveJpeg(Screen(uint32_t(i * 37)).Get(), "<jpeg quality=85>", &jpeg);
            jpegs.push_back(jpeg);
            ref_ptr<IGCDBNode> body(new VeskCDBNode()), info(new VeskCDBNode());
            body->GetOrCreateLong("sequence/0/lineno")->Set(1);
            info->GetOrCreateString("game/chaptor/title")->Set("第一章　はじまり");
            info->GetOrCreateString("page/text/text")->Set("夕暮れの駅前で、私は彼女を待っていた。");
            SaveDataHeader header;
            InitSaveHeader(&header, "bench", nullptr);
            std::vector<uint8_t> stored, infoBytes = SaveTreeBytes(info.Get());
            EncodeSaveBody(SaveTreeBytes(body.Get()), registry.Get(), &header, &stored);
            SetSaveHeaderWord(&header, SaveDataLayout::kInfoSizeOffset, uint32_t(infoBytes.size()));
            SetSaveHeaderWord(&header, SaveDataLayout::kThumbWidthOffset, 800);
            SetSaveHeaderWord(&header, SaveDataLayout::kThumbHeightOffset, 600);
            ref_ptr<VeskMemStream> out(new VeskMemStream());
            WriteSaveParts(out.Get(), header, infoBytes, jpeg, stored);
            std::vector<uint8_t> bytes(out->GetSize());
            out->Seek(0);
            out->Read(bytes.data(), uint32_t(bytes.size()));
            char name[32];
            std::snprintf(name, sizeof name, "save%02d.sav", i + 1);
            std::ofstream(name, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                       std::streamsize(bytes.size()));
            paths.push_back((std::filesystem::current_path() / name).string());
        }
    }

    std::string workFolder;
    DirectorHarness* harness;
    ref_ptr<VeskFontMaker> maker;
    ref_ptr<IGFont> font;
    ref_ptr<IGCDBNode> root;
    ref_ptr<VeskScenario> player;
    std::vector<std::vector<uint8_t>> jpegs;
    std::vector<std::string> paths;
};

// The stage lives to the end of the process; its folder goes at the exit.
struct FolderRemover {
    std::string path;
    ~FolderRemover()
    {
        if (!path.empty())
            std::filesystem::remove_all(path);
    }
};

Stage& Get()
{
    static Stage* stage = new Stage();
    static FolderRemover remover{stage->workFolder};
    return *stage;
}

// libjpeg-turbo decoding the ten thumbnails into 32-bit pixels, best of
// five rounds.
double DecodeTenNs()
{
    static double ns = [] {
        Stage& s = Get();
        std::vector<uint8_t> row(800 * 3);
        std::vector<uint32_t> pixels(800 * 600);
        double best = 1e18;
        for (int round = 0; round < 5; ++round) {
            const double start = NowNs();
            for (const auto& bytes : s.jpegs) {
                jpeg_decompress_struct cinfo;
                jpeg_error_mgr err;
                cinfo.err = jpeg_std_error(&err);
                jpeg_create_decompress(&cinfo);
                jpeg_mem_src(&cinfo, bytes.data(), bytes.size());
                jpeg_read_header(&cinfo, TRUE);
                jpeg_start_decompress(&cinfo);
                while (cinfo.output_scanline < cinfo.output_height) {
                    JSAMPROW r = row.data();
                    jpeg_read_scanlines(&cinfo, &r, 1);
                    uint32_t* out = pixels.data() + size_t(cinfo.output_scanline - 1) * 800;
                    for (int x = 0; x < 800; ++x)
                        out[x] = (uint32_t(row[size_t(x) * 3]) << 16) | (uint32_t(row[size_t(x) * 3 + 1]) << 8) |
                                 row[size_t(x) * 3 + 2];
                }
                jpeg_finish_decompress(&cinfo);
                jpeg_destroy_decompress(&cinfo);
                benchmark::DoNotOptimize(pixels.data());
            }
            best = std::min(best, NowNs() - start);
        }
        return best;
    }();
    return ns;
}

void BM_DecodeTenThumbnails(benchmark::State& state)
{
    for (auto _ : state)
        state.SetIterationTime(DecodeTenNs() * 1e-9);
}

// One page's first visible frame: a new list of the ten saves added to the
// root job, its frame timed.
double FirstVisibleFrameNs(Stage& s)
{
    ref_ptr<AVGSaveList> list(new AVGSaveList(10, 0));
    list->SetFiles(s.paths, 2, 5, 250, 90);
    s.harness->Root()->AddChild(list.Get(), 0);
    const double start = NowNs();
    s.harness->PumpFrame();
    const double spent = NowNs() - start;
    list->Detach();
    s.harness->PumpFrame();
    return spent;
}

// The first page of the process is timed apart (ms_first_of_process): it
// also sets up what a process does once (the slot texts' glyphs, the
// memory the pictures take the first time).
void BM_FirstVisibleFrameOfAPage(benchmark::State& state)
{
    Stage& s = Get();
    static const double first = FirstVisibleFrameNs(s);
    double total = 0;
    for (auto _ : state) {
        const double spent = FirstVisibleFrameNs(s);
        state.SetIterationTime(spent * 1e-9);
        total += spent;
    }
    const double perFrame = total / double(state.iterations());
    state.counters["ms_per_frame"] = perFrame / 1e6;
    state.counters["x_decode"] = perFrame / DecodeTenNs();
    state.counters["ms_first_of_process"] = first / 1e6;
}

void BM_SteadyFrameWithAUsedSlotFocused(benchmark::State& state)
{
    Stage& s = Get();
    ref_ptr<AVGSaveList> list(new AVGSaveList(10, 0));
    list->SetFiles(s.paths, 2, 5, 250, 90);
    ref_ptr<IGBg> screen = LoadImageByName("pic/parts/save/load.pgx", 5);
    ref_ptr<SaveDataPreview> preview(new SaveDataPreview(screen.Get(), true));
    s.harness->Root()->AddChild(list.Get(), 0);
    s.harness->Root()->AddChild(preview.Get(), 0);
    s.harness->PumpFrames(2);
    list->GetItem(0)->SetFocus();
    s.harness->PumpFrames(2);
    double total = 0;
    for (auto _ : state) {
        const double start = NowNs();
        if (const AVGSaveDataInfo* focused = list->GetFocusedInfo())
            preview->Show(focused);
        s.harness->PumpFrame();
        total += NowNs() - start;
    }
    const double perFrame = total / double(state.iterations());
    state.counters["ms_per_frame"] = perFrame / 1e6;
    state.counters["x_memcpy"] = perFrame / MemcpyFrameNs();
    list->Detach();
    preview->Detach();
    s.harness->PumpFrame();
}

// One opening: the screen run until the fade-in is over and closed with
// Escape; the longest frame of the opening, and the opening's frames.
double LongestOpeningFrameNs(Stage& s, size_t* frames)
{
    // The start of every frame; the opening ends with the first frame that
    // finds the fade-in over, where Escape goes down (and then up: the
    // release closes the screen).
    std::vector<double> starts;
    size_t opened = 0;
    bool fading = false;
    int closing = 0;
    s.harness->onFrame = [&](int32_t) {
        starts.push_back(NowNs());
        if (closing == 1) {
            s.harness->Input().ReleaseHold(kCancelAction);
            closing = 2;
        } else if (closing == 0 && fading && !s.harness->Fader()->IsFading()) {
            s.harness->Input().Hold(kCancelAction);
            opened = starts.size();
            closing = 1;
        }
        fading = fading || s.harness->Fader()->IsFading();
    };
    ref_ptr<AVGSaveLoadScreen> screen(new AVGSaveLoadScreen);
    starts.push_back(NowNs());
    screen->Run(1);
    s.harness->onFrame = nullptr;
    double worst = 0;
    for (size_t i = 1; i < opened; ++i)
        worst = std::max(worst, starts[i] - starts[i - 1]);
    *frames = opened;
    return worst;
}

// The first opening of the process is timed apart (ms_first_of_process).
void BM_OpeningFrames(benchmark::State& state)
{
    Stage& s = Get();
    size_t frames = 0;
    static const double first = LongestOpeningFrameNs(s, &frames);
    double longest = 0;
    for (auto _ : state) {
        const double worst = LongestOpeningFrameNs(s, &frames);
        state.SetIterationTime(worst * 1e-9);
        longest += worst;
    }
    const double n = double(state.iterations());
    state.counters["ms_longest"] = longest / n / 1e6;
    state.counters["x_decode"] = longest / n / DecodeTenNs();
    state.counters["frames"] = double(frames);
    state.counters["ms_first_of_process"] = first / 1e6;
}

// The harness's frame with nothing on it, for reading (b).
void BM_EmptyFrame(benchmark::State& state)
{
    Stage& s = Get();
    double total = 0;
    for (auto _ : state) {
        const double start = NowNs();
        s.harness->PumpFrame();
        total += NowNs() - start;
    }
    state.counters["x_memcpy"] = total / double(state.iterations()) / MemcpyFrameNs();
}

} // namespace

BENCHMARK(BM_MemcpyFrame);
BENCHMARK(BM_EmptyFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DecodeTenThumbnails)->UseManualTime();
BENCHMARK(BM_FirstVisibleFrameOfAPage)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SteadyFrameWithAUsedSlotFocused)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OpeningFrames)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
