// Stand-ins for the image code in the scenario tests: a published root job
// whose frame picture the player captures, and JPEG and reduction hooks
// whose "JPEG" bytes carry the picture's size and first pixel, so that a
// test can tell what was saved and read back.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "graphics/IGBg.h"
#include "graphics/IGDrawTarget.h"
#include "kernel/IGInterfaceMng.h"
#include "kernel/VeskClassGuids.h"
#include "kernel/VeskInstanceGuids.h"
#include "kernel/VeskRootJob.h"
#include "scenario/ScenarioImageHooks.h"
#include "storage/LittleEndian.h"

inline ref_ptr<IGBg> MakePicture(int32_t w, int32_t h, uint32_t colour) {
  ref_ptr<IGBg> bg;
  CreateInstance(CLSID_VeskBg, &bg);
  bg->Create(w, h, false, false);
  bg->Fill(colour, nullptr);
  return bg;
}

// Publishes a root job with a frame of the given size for the life of the
// object.
class PublishedFrame {
public:
  PublishedFrame(int32_t w, int32_t h, uint32_t colour) : root_(new VeskRootJob()) {
    const SIZE size{w, h};
    root_->Init(&size);
    Fill(colour);
    GetInterfaceMng()->SetInstance(INSTID_RootJob, root_.Get());
  }
  ~PublishedFrame() { GetInterfaceMng()->SetInstance(INSTID_RootJob, nullptr); }
  void Fill(uint32_t colour) { root_->GetCurrentDrawTarget()->GetImage()->Fill(colour, nullptr); }

private:
  ref_ptr<VeskRootJob> root_;
};

// "JPEG" bytes of the fakes: 'F', 'J', width, height, first pixel, options.
class FakeImageHooks {
public:
  FakeImageHooks() : saved_(GetScenarioImageHooks()) {
    ScenarioImageHooks& hooks = GetScenarioImageHooks();
    hooks.saveJpeg = [this](IGBg* picture, const char* options, std::vector<uint8_t>* jpeg) {
      int32_t w = 0, h = 0;
      picture->GetSize(&w, &h);
      lastOptions = options;
      jpeg->assign({'F', 'J'});
      uint8_t word[4];
      for (uint32_t v : {uint32_t(w), uint32_t(h), picture->GetBits()[0]}) {
        PutU32(word, v);
        jpeg->insert(jpeg->end(), word, word + 4);
      }
      return true;
    };
    hooks.loadJpeg = [](const uint8_t* data, uint32_t size, int32_t width, int32_t height) -> ref_ptr<IGBg> {
      if (size < 14 || data[0] != 'F' || data[1] != 'J') return {};
      if (int32_t(GetU32(data + 2)) != width || int32_t(GetU32(data + 6)) != height) return {};
      return MakePicture(width, height, GetU32(data + 10));
    };
    hooks.shrinkImage = [this](IGBg* source, int32_t cx, int32_t cy) {
      ++shrinks;
      return MakePicture(cx, cy, source->GetBits()[0]);
    };
  }
  ~FakeImageHooks() { GetScenarioImageHooks() = saved_; }
  std::string lastOptions;
  int shrinks = 0;

private:
  ScenarioImageHooks saved_;
};
