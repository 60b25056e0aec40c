/*
 * Finds the root job a modal window can join and drives a placed window through its open effect,
 * the wait for an answer and its close effect, pumping one frame at a time.
 */
#include "game/ModalWindow.h"

#include "kernel/IGApp.h"
#include "kernel/VeskIfSingleton.h"
#include "kernel/VeskInstanceGuids.h"

VeskRootJob* ModalWindowRoot()
{
    VeskRootJob* root = VeskIfSingleton<VeskRootJob>::Get(INSTID_RootJob);
    if (root == nullptr || GetCurrentApp() == nullptr)
        return nullptr;
    return root;
}

void OpenWaitClose(VeskScWindow* window, const std::function<bool()>& decided)
{
    window->SetEffect("open");
    while (window->IsEffectRunning())
        PumpOneFrame();
    while (!decided())
        PumpOneFrame();
    window->SetEffect("close");
    while (window->IsEffectRunning())
        PumpOneFrame();
    if (window->HasParent())
        window->Detach();
}
