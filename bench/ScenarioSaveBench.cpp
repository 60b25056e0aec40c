// The cost of the save snapshot and of writing a save, each against a peer
// measured in the same run:
//   PageCapture   CaptureSaveState and CaptureScreen of one page (ten
//                 stands, 500 variables, an 800x600 frame), against memcpy
//                 of the 800x600 frame (goal: at most 2x);
//   WriteSave     WriteSaveData to memory with an 800x600 thumbnail, against
//                 libjpeg encoding the same picture alone at quality 50 with
//                 the fast DCT (goal: at most 1.5x).
// The thumbnail encoder installed for WriteSave is that same libjpeg call,
// so the ratio is what the save adds around the JPEG.
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <jpeglib.h>

#include "graphics/IGBg.h"
#include "graphics/IGDrawTarget.h"
#include "graphics/VeskBg.h"
#include "kernel/IGInterfaceMng.h"
#include "kernel/VeskClassGuids.h"
#include "kernel/VeskGlobals.h"
#include "kernel/VeskInstanceGuids.h"
#include "kernel/VeskRootJob.h"
#include "scenario/ScenarioImageHooks.h"
#include "scenario/VeskScenario.h"
#include "secure/VeskSecureFactoryRows.h"
#include "storage/VeskArchive2.h"
#include "storage/VeskCDBNode.h"
#include "storage/VeskMemStream.h"

struct VeskScenarioTestAccess {
  static void Prepare(VeskScenario& p, IGCDBNode* root) {
    p.m_root = ref_ptr<IGCDBNode>(root);
    p.m_tables = ref_ptr<IGCDBNode>(new VeskCDBNode());
  }
};

namespace {

constexpr int kWidth = 800;
constexpr int kHeight = 600;

std::vector<uint8_t> EncodeJpeg(IGBg* picture, int quality) {
  int32_t w = 0, h = 0;
  picture->GetSize(&w, &h);
  jpeg_compress_struct cinfo;
  jpeg_error_mgr jerr;
  cinfo.err = jpeg_std_error(&jerr);
  jpeg_create_compress(&cinfo);
  unsigned char* out = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&cinfo, &out, &size);
  cinfo.image_width = static_cast<JDIMENSION>(w);
  cinfo.image_height = static_cast<JDIMENSION>(h);
  cinfo.input_components = 4;
  cinfo.in_color_space = JCS_EXT_BGRX;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, quality, TRUE);
  cinfo.dct_method = JDCT_IFAST;
  jpeg_start_compress(&cinfo, TRUE);
  const uint8_t* base = reinterpret_cast<const uint8_t*>(picture->GetBits());
  const int32_t pitch = picture->GetPitch();
  while (cinfo.next_scanline < cinfo.image_height) {
    JSAMPROW row = const_cast<JSAMPROW>(base + static_cast<size_t>(cinfo.next_scanline) * pitch);
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_compress(&cinfo);
  std::vector<uint8_t> bytes(out, out + size);
  jpeg_destroy_compress(&cinfo);
  free(out);
  return bytes;
}

// A player with 500 variables and a page of ten stands, a published frame of
// 800x600 with some content, and the libjpeg thumbnail encoder.
struct Scene {
  ref_ptr<VeskScenario> player{new VeskScenario()};
  ref_ptr<IGCDBNode> root{new VeskCDBNode()};
  ref_ptr<VeskRootJob> rootJob{new VeskRootJob()};

  Scene() {
    root->GetOrCreateString("app/name")->Set("bench");
    root->GetOrCreateLong("global_savedata/init")->Set(1);
    root->GetOrCreateLong("savedata/thumbnail")->Set(1);
    VeskScenarioTestAccess::Prepare(*player, root.Get());
    player->InitLocalVariables();
    player->InitGlobalVariables();
    player->ResetPageState();
    for (int i = 0; i < 500; ++i) player->DefineFlag(("var" + std::to_string(i)).c_str(), true, i, true);
    IGCDBNode* page = player->GetPageNode();
    for (int s = 0; s < 10; ++s) {
      const std::string stand = "plane/stand/" + std::to_string(s) + "/";
      page->GetOrCreateLong((stand + "no").c_str())->Set(s);
      page->GetOrCreateLong((stand + "face").c_str())->Set(s * 3);
      page->GetOrCreateString((stand + "name").c_str())->Set("stand");
      IGCDBDataLongArray* pos = page->GetOrCreateLongArray((stand + "plane_info/pos").c_str());
      pos->Set(s * 80, 0);
      pos->Set(600, 1);
    }
    page->GetOrCreateString("text/text")->Set("A line of text on the page, as the reader sees it.");
    const SIZE size{kWidth, kHeight};
    rootJob->Init(&size);
    IGBg* frame = rootJob->GetCurrentDrawTarget()->GetImage();
    uint32_t* bits = frame->GetBits();
    const int32_t stride = frame->GetPitch() / 4;
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) bits[y * stride + x] = 0xFF000000u | uint32_t(x * 0x10101 + y * 0x301);
    GetInterfaceMng()->SetInstance(INSTID_RootJob, rootJob.Get());
    GetScenarioImageHooks().saveJpeg = [](IGBg* picture, const char*, std::vector<uint8_t>* jpeg) {
      *jpeg = EncodeJpeg(picture, 50);
      return true;
    };
  }
  ~Scene() {
    GetInterfaceMng()->SetInstance(INSTID_RootJob, nullptr);
    GetScenarioImageHooks() = ScenarioImageHooks();
  }
};

Scene* g_scene = nullptr;

void FrameMemcpy(benchmark::State& state) {
  std::vector<uint32_t> src(kWidth * kHeight, 0x12345678), dst(kWidth * kHeight);
  for (auto _ : state) {
    std::memcpy(dst.data(), src.data(), src.size() * 4);
    benchmark::DoNotOptimize(dst.data());
    benchmark::ClobberMemory();
  }
}

void PageCapture(benchmark::State& state) {
  for (auto _ : state) {
    g_scene->player->CaptureSaveState();
    g_scene->player->CaptureScreen();
  }
}

void JpegAlone(benchmark::State& state) {
  IGBg* frame = g_scene->rootJob->GetCurrentDrawTarget()->GetImage();
  for (auto _ : state) benchmark::DoNotOptimize(EncodeJpeg(frame, 50));
}

void WriteSave(benchmark::State& state) {
  g_scene->player->CaptureSaveState();
  g_scene->player->CaptureThumbnail();
  uint32_t fileBytes = 0;
  for (auto _ : state) {
    ref_ptr<VeskMemStream> out(new VeskMemStream());
    if (FAILED(g_scene->player->WriteSaveData(out.Get(), nullptr))) state.SkipWithError("the save failed");
    fileBytes = out->GetSize();
    benchmark::DoNotOptimize(fileBytes);
  }
  state.counters["file_bytes"] = fileBytes;
}

// Collects the mean time of each benchmark to print the ratios at the end.
class RatioReporter : public benchmark::ConsoleReporter {
public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs)
      if (!run.error_occurred) {
        real_[run.benchmark_name()] = run.GetAdjustedRealTime();
        cpu_[run.benchmark_name()] = run.GetAdjustedCPUTime();
      }
    ConsoleReporter::ReportRuns(runs);
  }
  // Ratios of real time and of CPU time (the latter steadier on a busy
  // machine); -1 when a side did not run.
  void Ratios() const {
    auto ratio = [](const std::map<std::string, double>& t, const char* a, const char* b) {
      auto ia = t.find(a), ib = t.find(b);
      return ia == t.end() || ib == t.end() || ib->second == 0 ? -1.0 : ia->second / ib->second;
    };
    std::printf("PageCapture / FrameMemcpy = %.2f real, %.2f CPU (goal 2)\n", ratio(real_, "PageCapture", "FrameMemcpy"),
                ratio(cpu_, "PageCapture", "FrameMemcpy"));
    std::printf("WriteSave / JpegAlone     = %.2f real, %.2f CPU (goal 1.5)\n", ratio(real_, "WriteSave", "JpegAlone"),
                ratio(cpu_, "WriteSave", "JpegAlone"));
  }

private:
  std::map<std::string, double> real_;
  std::map<std::string, double> cpu_;
};

}  // namespace

BENCHMARK(FrameMemcpy);
BENCHMARK(PageCapture);
BENCHMARK(JpegAlone);
BENCHMARK(WriteSave);

int main(int argc, char** argv) {
  GlobalErrorReporter.enabled = false;
  AddSecureFactoryRows();
  AddStorageFactoryRows();
  AddGraphicsFactoryRows();
  CreateInterfaceMng();
  benchmark::Initialize(&argc, argv);
  int status = 0;
  {
    Scene scene;
    g_scene = &scene;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.Ratios();
    g_scene = nullptr;
  }
  benchmark::Shutdown();
  ReleaseInterfaceMng();
  return status;
}
