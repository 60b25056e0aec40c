// Start-up shared by the harnesses that run the director's headless stage
// with pictures, sprites and fonts (the game's text window, the save slot,
// the history screens): the storage start-up with the graphics, sprite and
// font factory rows added before the manager is made, a font maker whose
// every font set draws with the fixed-cell font, and the stage itself, made
// once per process and put back to its start before each input.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "director/harness/DirectorHarness.h"
#include "fuzz/FuzzCellFont.h"
#include "fuzz/FuzzEmptyData.h"
#include "fuzz/FuzzStageSize.h"
#include "fuzz/FuzzStorageSetup.h"
#include "game/GameFontSets.h"
#include "graphics/IGBgMng.h"
#include "graphics/VeskBg.h"
#include "kernel/IGCounter.h"
#include "kernel/VeskIfSingleton.h"
#include "kernel/VeskInstanceGuids.h"
#include "kernel/ref_ptr.h"
#include "sprite/FontStyleDesc.h"
#include "sprite/VeskFont.h"
#include "sprite/VeskFontMaker.h"
#include "sprite/VeskSpriteBg.h"

inline int SetUpDirectorForFuzzing() {
  AddGraphicsFactoryRows();
  AddSpriteFactoryRows();
  AddFontFactoryRows();
  return SetUpStorageForFuzzing();
}

class FuzzStage;
// The director start-up, then the stage (below) made.
inline int SetUpStageForFuzzing();

// A font maker published as the first one, with the fixed-cell font behind
// the default text and ruby sets and every game font set. The caller keeps
// it for the input and withdraws it afterwards.
inline ref_ptr<VeskFontMaker> PublishCellFontMaker() {
  ref_ptr<VeskFontMaker> maker(new VeskFontMaker());
  VeskIfSingleton<IGFontMaker>::Set(INSTID_FontMakerFirst, maker.Get());
  ref_ptr<CellFont> font(new CellFont());
  FontStyleDesc plain{};
  ReadFontStyle("<font>", &plain);
  maker->RegisterFont(GUID_DefaultTextFontSet, font.Get(), &plain);
  maker->RegisterFont(GUID_DefaultRubyFontSet, font.Get(), &plain);
  for (const GUID* set : kGameFontSets)
    maker->RegisterFont(*set, font.Get(), &plain);
  return maker;
}

// The headless stage and the cell-font maker, made at start-up (from
// LLVMFuzzerInitialize, so that what they keep is not taken for a leak of
// the first input) and kept for the process: building a stage costs far
// more than most inputs. Between inputs the caller detaches what it added; Begin puts
// the counter back to its start and empties the picture cache, so that an
// input behaves the same whatever ran before it.
class FuzzStage {
public:
    static FuzzStage& Get()
    {
        static FuzzStage* stage = [] {
            auto* made = new FuzzStage();
            // The stage lives until the process ends; only its data folder
            // (below the working folder, an ASCII name) is removed then,
            // without the engine's file layer, which may be gone by then.
            static std::string* folder = new std::string(made->harness->DataFolder());
            std::atexit([] {
                std::error_code ignored;
                std::filesystem::remove_all(*folder, ignored);
            });
            return made;
        }();
        return *stage;
    }

    // Before an input: the counter at its start time, the step given, no
    // cached pictures.
    DirectorHarness& Begin(int32_t stepMs)
    {
        harness->SetStep(stepMs);
        if (IGCounter* counter = VeskIfSingleton<IGCounter>::Get(INSTID_SystemCounter))
            counter->Reset(1000);
        if (IGBgMng* images = VeskIfSingleton<IGBgMng>::Get(INSTID_ImageMng))
            images->ClearCache();
        return *harness;
    }

    // For harnesses that read no data files: the game's data keys point at
    // an empty archive (FuzzEmptyData.h) instead of the stage's folder.
    static void WithoutDataFiles() { PointAtEmptyArchive({"pic", "voice", "music", "scenario", "sound", "se"}); }

    // After an input: whatever is left on the stage goes, and a frame lets
    // queued removals finish.
    void End()
    {
        harness->Root()->DetachAll();
        harness->PumpFrame();
    }

    std::unique_ptr<DirectorHarness> harness{new DirectorHarness(25, kFuzzStageWidth, kFuzzStageHeight)};
    ref_ptr<VeskFontMaker> fonts{PublishCellFontMaker()};

private:
    FuzzStage() { harness->PumpFrame(); }
};

inline int SetUpStageForFuzzing()
{
    SetUpDirectorForFuzzing();
    FuzzStage::Get();
    return 0;
}
