// The process-wide scenario player pointer.
#include "game/GameScenarioPlayer.h"

namespace {
IGScPlayer* g_scenarioPlayer = nullptr;
}

IGScPlayer* GetScenarioPlayer()
{
    return g_scenarioPlayer;
}

void SetScenarioPlayer(IGScPlayer* player)
{
    g_scenarioPlayer = player;
}
