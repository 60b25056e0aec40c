// For tests of crash safety: runs a body in a child process and kills it
// (SIGKILL) after a given time, as a power cut or a killed program would.
#pragma once

#include <cstdint>
#include <functional>

// Forks; the child runs body (over and over until killed, then never
// returns); the parent kills it after the given microseconds and waits for
// it. True when the child was started and reaped.
bool RunChildAndKill(const std::function<void()>& body, uint32_t microseconds);
