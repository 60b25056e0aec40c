// The C run time's pseudo-random generator with the Windows rule, so that a
// seed gives the same sequence on every machine. One state for the whole
// process, starting at seed 1 as the run time does.
#pragma once

#define CRT_RAND_MAX 32767

// Next value in 0..CRT_RAND_MAX.
int CrtRand();

// Restarts the sequence from the given seed.
void CrtSrand(unsigned seed);
