// The game's one road to the scenario player: every window and screen of
// the game asks GetScenarioPlayer for it.
//
// The application sets the player when it has made it and clears it before
// the player goes; tests set their own. The pointer is not counted: whoever
// sets it keeps the player alive until they clear it.
#pragma once

struct IGScPlayer;

// The current player, or null when there is none.
IGScPlayer* GetScenarioPlayer();

// Names the current player (null: none).
void SetScenarioPlayer(IGScPlayer* player);
