/*
 * Provides the history screen's opening steps. These pump a given number of frames, initialise the
 * screen fader, and add a held sprite effector under the screen job at order 5.
 */
#include "director/HistoryScreenSteps.h"

#include "director/ScreenFade.h"
#include "graphics/IGSceneFader.h"
#include "kernel/IGInterfaceMng.h"
#include "kernel/VeskClassGuids.h"
#include "kernel/VeskJob.h"

void PumpHistoryFrames(int32_t n)
{
    for (int32_t i = 0; i < n; ++i)
        PumpOneFrame();
}

void CaptureHistoryScene()
{
    if (IGSceneFader* fader = GetScreenFader())
        fader->Init();
}

ref_ptr<VeskSpriteEffector> AddHoldingEffector(VeskJob* screen)
{
    ref_ptr<VeskSpriteEffector> effector;
    ref_ptr<IUnknown> made;
    // A failed creation, or an object that is not a VeskSpriteEffector, leaves the pointer empty,
    // and nothing is added.
    if (SUCCEEDED(CreateInstance(CLSID_VeskSpriteEffector, &made)) && made.IsValid())
        effector = ref_ptr<VeskSpriteEffector>(dynamic_cast<VeskSpriteEffector*>(made.Get()));
    if (effector.IsValid()) {
        screen->AddChild(effector.Get(), 5);
        effector->SetEnabled(true);
        effector->SetHold(true);
    }
    return effector;
}
