// Start-up shared by the harnesses that run the director's headless stage
// with pictures, sprites and fonts (the game's text window, the save slot,
// the history screens): the storage start-up with the graphics, sprite and
// font factory rows added before the manager is made.
#pragma once

#include "fuzz/FuzzStorageSetup.h"
#include "graphics/VeskBg.h"
#include "sprite/VeskFont.h"
#include "sprite/VeskSpriteBg.h"

inline int SetUpDirectorForFuzzing() {
  AddGraphicsFactoryRows();
  AddSpriteFactoryRows();
  AddFontFactoryRows();
  return SetUpStorageForFuzzing();
}
