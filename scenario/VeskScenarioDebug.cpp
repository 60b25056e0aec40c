// The debug wait mode of the scenario player. Stand-ins until it is written.
#include "scenario/VeskScenario.h"

#include "kernel/VeskResult.h"

#include "kernel/IGWindow.h"

HRESULT VeskScenario::DebugWait(IGScDirector*) { return S_OK; }

int32_t VeskScenario::OnDebugCopyData(HWND, UINT, WPARAM, LPARAM, VeskWindowCallbackInfo&)
{
    return 0;
}
