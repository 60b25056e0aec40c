// Bounds that keep the numbers and counts of a script's effect cells from
// sizing the work of the effects beyond what they can mean: the longest
// time an effect may take, and how many distortions and looping sounds a
// page may hold at once. Used by the effect interpreter and the effect jobs.
#pragma once

#include <algorithm>
#include <cstdint>

#include "sound/VeskSeMng.h"

// The longest time in milliseconds an effect parameter may ask for. A time
// counter counts elapsed milliseconds in 32 bits; a time near the top of
// that range is passed only by a counter about to wrap, so the effect would
// never end. Half the range (about twelve days) is reached long before the
// counter wraps, whatever the step between two frames.
constexpr int32_t kMaxEffectTimeMs = INT32_MAX / 2;

// A time parameter brought into [0, kMaxEffectTimeMs]; a negative time acts
// as 0 (at once) everywhere it is used.
inline int32_t ClampEffectTime(int32_t ms)
{
    return std::clamp(ms, 0, kMaxEffectTimeMs);
}

// Distortions at once. Each one is a layer the size of the screen, redrawn
// whole every frame as a mesh of quads over the layer below; four take
// about one frame's time at 60 frames a second on the software path, and
// more could only distort the distortion again.
constexpr int32_t kMaxDistortions = 4;

// Looping sounds ("se_loop") a page may hold, and looping sounds at once,
// those still fading out after their entry went included (the oldest of
// those give way to a new loop): half the voices the sound effect manager
// mixes, so that one-shot effects and the game's own button sounds still
// find a voice.
constexpr int32_t kMaxContinualLoops = VeskSeMng::kMaxVoices / 2;
