// Screen fades: the five plain functions through which every screen change
// that is shown as a transition goes. A caller freezes the picture
// (CaptureScreenForFade), changes the sprites below it, and then runs a
// transition plug-in from the frozen picture to the new one, waiting for it
// (RunScreenFade) or not (StartScreenFade). The director's page flow, the
// title, the game play and the game screens use them. Each lets the game go
// on through the frame pump, so a quit leaves through VeskAppQuitException.
#pragma once

#include "kernel/IGApp.h"  // PumpFramesFor

#include <cstdint>

struct IGFaderPlugin;
struct IGSceneFader;

// The scene fader of the published display, looked up anew; null without
// a display or fader (the fade steps are then skipped, the frames pumped).
IGSceneFader* GetScreenFader();

// One pass of the running application's frame pump (nothing without one).
void PumpOneFrame();

// Pump; freeze the picture; pump.
void CaptureScreenForFade();
// Pump; start the transition for ms; pump; pump while the fader fades.
// The fader keeps the transition; the caller may hand a new object whose
// only reference the fader then holds.
void RunScreenFade(IGFaderPlugin* plugin, int32_t ms);
// Pump; start the transition for ms; pump. Does not wait.
void StartScreenFade(IGFaderPlugin* plugin, int32_t ms);
// Pump; end the running fade at once; pump.
void StopScreenFade();
