// Start-up shared by the harnesses that run the director's headless stage
// with pictures, sprites and fonts (the game's text window, the save slot,
// the history screens): the storage start-up with the graphics, sprite and
// font factory rows added before the manager is made, and a font maker
// whose every font set draws with the fixed-cell font.
#pragma once

#include "fuzz/FuzzCellFont.h"
#include "fuzz/FuzzStorageSetup.h"
#include "game/GameFontSets.h"
#include "graphics/VeskBg.h"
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
