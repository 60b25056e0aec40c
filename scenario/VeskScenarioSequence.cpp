// The sequence command interpreter of the scenario player. Stand-in until
// the commands are written: every command is reported as done.
#include "scenario/VeskScenario.h"

#include "kernel/VeskResult.h"

int32_t VeskScenario::ExecSequence(bool) { return VESK_SC_SEQ_CONTINUE; }
