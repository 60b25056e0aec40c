// The sequence command interpreter of the scenario player. Stand-in until
// the player's own commands are written: every command goes to the
// director, as a command the player does not know.
#include "scenario/VeskScenario.h"

#include "kernel/VeskResult.h"

int32_t VeskScenario::ExecSequence(bool checkOnly)
{
    IGScDirector* director = m_director.Get();
    if (director == nullptr)
        return VESK_SC_SEQ_CONTINUE;
    return director->OnSequenceCommand(m_page.Get(), checkOnly);
}
