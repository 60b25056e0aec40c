/*
 * Carries out the screen fades through the display's scene fader and the running app's frame pump.
 * Every fade step is wrapped in a pump before and after it. RunScreenFade then keeps pumping
 * frames until the fader reports that it is no longer fading.
 */
#include "director/ScreenFade.h"

#include "graphics/IGDisplay.h"
#include "graphics/IGSceneFader.h"
#include "kernel/IGApp.h"
#include "kernel/VeskIfSingleton.h"
#include "kernel/VeskInstanceGuids.h"
#include "kernel/VeskTimeCounter.h"

IGSceneFader* GetScreenFader()
{
    IGDisplay* display = VeskIfSingleton<IGDisplay>::Get(INSTID_Display);
    return display != nullptr ? display->GetSceneFader() : nullptr;
}

void PumpOneFrame()
{
    if (IGApp* app = GetCurrentApp())
        app->PumpFrame();
}

void CaptureScreenForFade()
{
    PumpOneFrame();
    if (IGSceneFader* fader = GetScreenFader())
        fader->Init();
    PumpOneFrame();
}

namespace {
void StartFade(IGFaderPlugin* plugin, int32_t ms)
{
    // Held for the call, so that a new object handed in is released even
    // when no fader takes it.
    ref_ptr<IGFaderPlugin> hold(plugin);
    PumpOneFrame();
    if (IGSceneFader* fader = GetScreenFader())
        fader->Start(plugin, ms);
    PumpOneFrame();
}
} // namespace

void RunScreenFade(IGFaderPlugin* plugin, int32_t ms)
{
    StartFade(plugin, ms);
    // The fader is fetched again on each pass, so the wait ends as soon as it is gone or idle.
    for (;;) {
        IGSceneFader* fader = GetScreenFader();
        if (fader == nullptr || !fader->IsFading())
            break;
        PumpOneFrame();
    }
}

void StartScreenFade(IGFaderPlugin* plugin, int32_t ms)
{
    StartFade(plugin, ms);
}

void StopScreenFade()
{
    PumpOneFrame();
    if (IGSceneFader* fader = GetScreenFader())
        fader->Stop();
    PumpOneFrame();
}
