// The debugger output channel. Engine traces go here; they are shown on
// standard error (as UTF-8) only when VESK_DEBUG_OUTPUT=1, else dropped.
#pragma once

void OutputDebugStringA(const char* text);
