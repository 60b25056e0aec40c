// Screenshots of the scenario player. Stand-in until it is written.
#include "scenario/VeskScenario.h"

#include "kernel/VeskResult.h"

void VeskScenario::SaveScreenshot() {}
