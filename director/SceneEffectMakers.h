// Fills the director's makers with the scene classes of this folder: the
// layer, the voice manager, the music level job, the sepia sprite and the
// focus-out blur. The game calls it at start-up; tests that want the real
// classes call it too.
#pragma once

#include "director/DirectorSeams.h"

void InstallSceneEffectMakers(DirectorSeams& seams);
