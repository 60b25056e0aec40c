// Script-level results of the scenario player: request handlers, pages,
// menus and sequence commands answer whether the run goes on.
#pragma once

#include <cstdint>

enum VESK_SC_SEQ_RESULT : int32_t {
    // A sequence command met an error it has reported; the run goes on.
    VESK_SC_SEQ_ERROR = 0,
    // Handled; carry on.
    VESK_SC_SEQ_CONTINUE = 1,
    // Leave the current wait or run (a game was loaded, or the script is to
    // be left).
    VESK_SC_SEQ_EXIT = 2,
};
