// Page state of the scenario player and the hand-over of a page to the
// director. Stand-ins until the page state is written.
#include "scenario/VeskScenario.h"

#include "kernel/VeskResult.h"

HRESULT VeskScenario::ResetPageState() { return S_OK; }
HRESULT VeskScenario::AdvancePage() { return S_OK; }
HRESULT VeskScenario::PreparePage() { return S_OK; }

VESK_SC_SEQ_RESULT VeskScenario::ShowCurrentPage()
{
    if (IGScDirector* director = m_director.Get())
        return director->ShowTextPage();
    return VESK_SC_SEQ_CONTINUE;
}

HRESULT VeskScenario::AgeContinualEffects() { return S_OK; }
HRESULT VeskScenario::ShowPageWithoutText() { return S_OK; }
HRESULT VeskScenario::ResetRunStates() { return S_OK; }
