// Steps both history screens take around their job (the engine's,
// VeskScDirector::OpenHistory, and the game's): frames pumped in counts,
// the picture frozen between pumps, and the sprite effector that holds the
// scene still behind the screen while it is open.
#pragma once

#include <cstdint>

#include "kernel/ref_ptr.h"
#include "sprite/VeskSpriteEffector.h"

class VeskJob;

// n passes of the frame pump.
void PumpHistoryFrames(int32_t n);
// Freezes the picture for the next fade, without pumping; nothing without
// a fader.
void CaptureHistoryScene();
// A sprite effector made through the factory, added to the screen's job at
// priority 5, enabled and holding; null when none can be made.
ref_ptr<VeskSpriteEffector> AddHoldingEffector(VeskJob* screen);
